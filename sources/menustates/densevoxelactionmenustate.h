#pragma once
// DenseVoxelActionMenuState: the menu (type id 3, the project's base state)
// that controls how the current volume project is drawn and played. Its
// window is "VolumeActionMenu.xml": frames and playback (a frame slider
// and an alternate frame slider with their labels, play, loop, previous,
// next, swap and the playback-rate slider), the switch between the two
// projects of an open pair with their library thumbnails and the project
// name, the time-series and segmentation tabs, the three shader preset
// buttons, and the ways out (close the project's menus, help, colour
// switch, the tablet, hide the menu).
//
// Every widget sends a GUI action whose name selects a handler; the names
// are bound when the window loads, in a fixed order (GetActionNames). A
// name without a handler is reported as "Unknown event: <name>" with this
// file's name and line. Handlers that change what the menu shows ask for a
// rebuild; the next Update runs one RefreshControls however many asked.
//
// RefreshControls also builds the slider panel ("SliderBox"), the
// render-mode row ("CheckBoxPanel"), the mask boxes and, while the render
// uses a colour map, the lookup-table list ("LUTPanel").
//
// The menu follows the Core's current project: when another one became
// current elsewhere (the keyboard, a card), the next action or frame gives
// the frame sliders its range and rebuilds the window. Without a current
// project when pushed the state builds no window, binds no action and all
// its operations do nothing; while the Core has none later, its actions
// and updates do nothing either.
//
// Paused under another menu, the state keeps hearing GUI actions of the
// wrist menu's category (32), so a project switch published there
// reaches it; Resume rebuilds the whole window at the next Update. As the
// machine's mirror of a narration's menu it is paused silent.
//
// Ownership: the state owns its window, the templates it loads and the
// engine's services; services set instead are borrowed.
// Thread: render thread only (GL context current).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <json/json.h>

#include "foundation/voxels/renderschemes/renderslider.h"

#include "menustates/actionmenuservices.h"
#include "menustates/coreactionmenuservices.h"
#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqtexture/nqtexture.h"

class CheckBox;
class DoubleSlider;
class GUIElement;
class SchemeRender;
class Slider;

// Records the current world state again into the key frame at the current
// time, when key frames are active and one is there.
class DenseVoxelActionMenuState;
void RefreshWorldStateKeyFrame(DenseVoxelActionMenuState& menu);

class DenseVoxelActionMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  // The categories the receiver hears while paused: the wrist menu's (in
  // front it hears all, NQ::kAllEventCategories).
  static constexpr uint64_t kPausedActionCategories = 32;
  static constexpr int kShaderPresetButtons = 3;

  // Loads the divider, palette item, slider, double slider and channel
  // controls templates.
  explicit DenseVoxelActionMenuState(MenuStateMachine* machine);
  ~DenseVoxelActionMenuState() override;
  using IState::GetEventManager;

  void LoadGUI() override;
  void Update(float dt) override;
  void Pause() override;
  void Resume() override;
  bool ShowsMenuPanel() const override { return true; }
  MenuID GetID() const override { return kProjectBaseState; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  // Rebuilds the window's contents from the current project.
  void RefreshControls();
  // Frame labels and sliders, play and loop boxes, the rate label and
  // slider (densevoxelactionmenuframes.cpp).
  void RefreshMovieControls();
  void RefreshShaderPresets();
  // "<b>Frame:</b> %d " and "<b>Alt.:</b> %d "; with `moveSlider` the
  // slider follows.
  void SetFrameLabel(int frame, bool moveSlider);
  void SetAltFrameLabel(int frame, bool moveSlider);
  // The library thumbnail of the main project (or the attached one when
  // `second`); "defaultProjectThumbnail.pvr" when the entry has none or it
  // does not decode (densevoxelactionmenupanels.cpp).
  NQ::TexturePtr LoadProjectThumbnail(bool second) const;
  // Shows the slider panel whose "Title" reads `title` alone, with its
  // histogram, and hides views 1 to 13 of the display while `on`; views
  // come back as they were when it ends.
  void IsolateSlider(const std::string& title, bool on);

  // The slider panel of `render` (densevoxelactionmenusliders.cpp): its
  // float and vec2 sliders and, for two or more channels, the channel
  // selector with the per-channel sliders. The caller places it. Empties
  // the value labels of the previous panel first.
  std::unique_ptr<GUIElement> BuildSliderPanel(SchemeRender& render);
  // One slider row placed at `top` (layout units): "slider_action",
  // "slider_action_inverted" (shows minimum + maximum - value) or
  // "double_slider_action".
  std::unique_ptr<GUIElement> CreateSlider(const FloatSlider& slider, float top);
  std::unique_ptr<GUIElement> CreateInvertedSlider(const FloatSlider& slider, float top);
  std::unique_ptr<GUIElement> CreateDoubleSlider(const Vec2Slider& slider, float top);
  // One thumb step moves the normalised value by one native intensity (a
  // thousandth for samples wider than 16 bits and floats).
  void SetDoubleSliderSteps(DoubleSlider& widget, const Vec2Slider& slider) const;
  // Recolours the channel buttons for the channel control state.
  void RefreshChannelButtons();
  // Switch one channel's (0 to 3) brightness or threshold back on and show
  // the restored value.
  void RefreshChannelBrightness(int channel);
  void RefreshChannelThreshold(int channel);
  // The label a slider's value is shown in, by slider name (a double
  // slider's name + "Min" or "Max"); null when the panel has none.
  GUIElement* GetSliderValueLabel(const std::string& name) const;

  // Replaces the services (not owned); null puts the state's own back.
  void SetServices(ActionMenuServices* services);
  // The bound action names in binding order; empty without a window.
  const std::vector<std::string>& GetActionNames() const { return m_actionNames; }
  // The project the menu acts on; null without one.
  VoxelProject* GetProject() const { return m_project; }
  bool IsShowingTimeSeries() const { return m_showTimeSeries; }
  bool IsRefreshRequested() const { return m_refreshRequested; }
  // The next Update rebuilds the controls (one rebuild however many ask).
  void RequestRefresh() { m_refreshRequested = true; }
  // Seconds since the slider panel last sent the render settings to peers.
  float GetSinceSliderUpdate() const { return m_sinceSliderUpdate; }
  // The templates the window's panels are built from; null when a file
  // was missing.
  GUIElement* GetCheckBoxTemplate() const { return m_checkBoxTemplate.get(); }
  GUIElement* GetDividerTemplate() const { return m_dividerTemplate.get(); }
  GUIElement* GetSliderTemplate() const { return m_sliderTemplate.get(); }
  GUIElement* GetDoubleSliderTemplate() const { return m_doubleSliderTemplate.get(); }
  GUIElement* GetChannelControlsTemplate() const { return m_channelControlsTemplate.get(); }
  GUIElement* GetPaletteItemTemplate() const { return m_paletteItemTemplate.get(); }

 private:
  using Event = NQ::BasicEvents::GUIAction;
  using Handler = void (DenseVoxelActionMenuState::*)(const Event&);
  struct Binding {
    const char* action;
    Handler handler;
  };
  static const std::vector<Binding>& Bindings();

  GUIElement* Element(const std::string& name) const;
  void BindActions();
  void SetUpFrameWidgets();
  void RememberPanelColors();
  // Step 6 of RefreshControls and step 4 of Update
  // (densevoxelactionmenupanels.cpp).
  void RefreshTabsAndMaskData();
  void RefreshThumbnails();
  void ColorTabButtons();
  void ColorThumbnailBackgrounds(bool attachedCurrent);
  void MakeProjectCurrent(bool attached, const Event& event);
  void SaveEditedMaskBlocks(bool frameChanges);
  // Takes the Core's current project when it is another than the menu's
  // (a switch made elsewhere, a project replaced): the frame sliders get
  // its range and the window is rebuilt. False without a current project.
  bool FollowCurrentProject();
  // Slider panel (densevoxelactionmenusliders.cpp).
  void RefreshSliderPanel();
  std::unique_ptr<GUIElement> LoadSliderLayout(const char* file, const FloatSlider& slider, float top,
                                               const char* action);
  void FillSliderHistogram(GUIElement& slider, const glm::mat4& colors, const glm::vec4* channelMask,
                           bool attachSchemes);
  int ProjectDataType() const;
  void AddChannelControls(GUIElement& root, SchemeRender& render, float top);
  void CheckChannelBoxes(GUIElement& controls, SchemeRender& render);
  void ShowChannelValue(GUIElement& element, SchemeRender& render, const std::string& name, int state);
  void ShowChannelBounds(GUIElement& element, SchemeRender& render, const Vec2Slider& slider, int state);
  void ShowDoubleSliderBounds(const Vec2Slider& slider, glm::vec2 value, bool shortForm);
  // A double slider's bound in the source's intensities (a float source
  // outside 0 to 1, a signed or rescaled one in its units:
  // ProjectIO::SampleMapping), of the channel the controls are on.
  std::string BoundText(float value, bool shortForm) const;
  void LabelChannelButtons(GUIElement& root);
  // Slider actions (densevoxelactionmenuslideractions.cpp).
  SchemeRender* CurrentRender() const;
  void SendRenderToPeers();
  void OpenSliderAction(const Event& event);
  void CloseSliderAction(const Event& event, bool refreshStatistics);
  CheckBox* ChannelBox(int channelNumber) const;
  void TellChannelControls(int channel, bool off);
  void KeepChannelBoxInStep(SchemeRender& render, int s, float value);
  void OnSliderAction(const Event& event);
  void OnInvertedSliderAction(const Event& event);
  void OnDoubleSliderAction(const Event& event);
  void OnWristSliderAction(const Event& event);
  void OnChannelCheckBox(const Event& event);
  void OnChannelSelect(const Event& event);
  void OnSliderStep(const Event& event);
  void OnDoubleSliderStep(const Event& event);
  void OnAutoWindow(const Event& event);
  void OnAutoThreshold(const Event& event);
  // Render-mode row (densevoxelactionmenurendermodes.cpp).
  // The box shows `icon` (a texture name), faded while greyed.
  std::unique_ptr<GUIElement> MakeRenderModeBox(const std::string& name, const std::string& text,
                                                const std::string& argument, const std::string& icon, float place,
                                                bool greyed) const;
  void AddRenderModeDivider(GUIElement& row, float place) const;
  void BuildRenderModeRow();
  void RefreshRenderModeButtons();
  void OnRenderModeBox(const Event& event);
  void SendRenderModeToPeers();
  // Mask display boxes (densevoxelactionmenumasks.cpp).
  void SetMaskBox(const char* name, bool checked) const;
  void RefreshMaskBoxes();
  void RefreshMaskColorsBox();
  void OnShowMaskPreview(const Event& event);
  void OnShowMaskFlag(const Event& event);
  void OnThresholdedMasks(const Event& event);
  // Lookup tables and saving (densevoxelactionmenuluts.cpp).
  void RefreshLookupTables();
  void FillLookupTableList();
  void CheckOnlyPalette(const std::string& name);
  void SendPaletteToPeers(const std::string& name);
  void OnPalette(const Event& event);
  void OnSaveSettings(const Event& event);
  void SaveVisualisationSettings();
  // Saves the project's settings and says how that went; true when saved.
  static bool SaveProjectSettings(MenuStateMachine& machine, VoxelProject& project);

  // Navigation (densevoxelactionmenustate.cpp).
  void OnClose(const Event& event);
  void OnHideMenu(const Event& event);
  void OnHelp(const Event& event);
  void OnColorSwitch(const Event& event);
  void OnTransferFunction(const Event& event);
  void OnRequestRefresh(const Event& event);
  void OnShowTablet(const Event& event);
  // Frames and playback (densevoxelactionmenuframes.cpp).
  void OnLoop(const Event& event);
  void OnUseAltFrame(const Event& event);
  void OnPlayMovie(const Event& event);
  void OnPreviousFrame(const Event& event);
  void OnNextFrame(const Event& event);
  void OnFrameHz(const Event& event);
  void OnFrameSlider(const Event& event);
  void OnAltFrameSlider(const Event& event);
  void OnProjectSelection(const Event& event);
  // Pair, tabs and presets (densevoxelactionmenupanels.cpp).
  void OnShowTimeSeries(const Event& event);
  void OnShowSegmentation(const Event& event);
  void OnFirstProject(const Event& event);
  void OnSecondProject(const Event& event);
  void OnShaderPreset(const Event& event);

  VoxelProject* m_project = nullptr;
  GUIElement* m_frameLabel = nullptr;
  Slider* m_frameSlider = nullptr;
  GUIElement* m_altFrameLabel = nullptr;
  Slider* m_altFrameSlider = nullptr;
  std::unique_ptr<GUIElement> m_checkBoxTemplate;
  std::unique_ptr<GUIElement> m_dividerTemplate;
  std::unique_ptr<GUIElement> m_sliderTemplate;
  std::unique_ptr<GUIElement> m_doubleSliderTemplate;
  std::unique_ptr<GUIElement> m_channelControlsTemplate;
  std::unique_ptr<GUIElement> m_paletteItemTemplate;
  std::map<std::string, GUIElement*> m_sliderValueLabels;
  // Compact JSON for the render sent to peers.
  Json::StreamWriterBuilder m_compactJson;
  ActionTable<Event> m_actions;
  std::vector<std::string> m_actionNames;
  bool m_refreshRequested = false;
  bool m_frameSliderDragging = false;
  bool m_showTimeSeries = false;
  // As RenderProxy::SetColor takes them (sRGB), read when the window
  // loaded; the focus mode puts them back.
  glm::vec4 m_backgroundColor{0.0f};
  glm::vec4 m_sliderPanelColor{0.0f};
  glm::vec4 m_sliderBoxColor{0.0f};
  float m_sinceSliderUpdate = 0.0f;
  CoreActionMenuServices m_engineServices;
  ActionMenuServices* m_services = &m_engineServices;
  // Expires with the menu: a prompt answer that arrives later knows.
  std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
