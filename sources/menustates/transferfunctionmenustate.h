#pragma once
// TransferFunctionMenuState: the menu (type id 5) in which the user edits
// the transfer function of the current volume project
// ("TransferFunctionMenu.xml"): opacity points dragged over the data
// histogram ("TransferFunctionHistogram", action "dragHistogram"), colour
// points on a multi-anchor slider ("ColorSlider", one clone of
// "MultiSliderAnchorTemplate.xml" per point), a colour menu with a hue
// slider and a saturation-value field whose picked colour is read back
// from the menu view, and a preset menu of named functions
// (TransferFunctionPresets, one button of "PresetMenuButtonTemplate.xml"
// per name, six a page). The main panel, the colour menu and the preset
// menu take turns in one tree.
//
// Every edit changes the project's function at once (the volume draws
// with it whenever the transfer palette is current), then refreshes the
// editor's shader inputs and, under the sharing rule, tells the room
// (UpdateTransferFunction). While the pointer holds a histogram drag the
// function is locked, so a peer's update cannot replace the points under
// the user's hand, and only the histogram and the colour slider stay on
// screen (drag focus; views 1 and 4 of the menu display are hidden).
//
// Without a current project when constructed the state has no function:
// it builds no window and hears no action; Close still pops it.
// Elements taken out of the tree (slider anchors, preset buttons) wait for
// the next Update, never inside the handler that let them go, and are
// deleted there.
//
// Thread: render thread only, with the GL context current (the editor
// writes its shaders' uniforms and reads a pixel of the menu view).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "menustates/transferfunctionpresets.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class GUIElement;
class TransferFunction;

class TransferFunctionMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  // Vertical distance of two preset buttons, layout units.
  static constexpr float kPresetPitch = 0.17f;
  // Inset of the picker cursor from the picker's edges, layout units.
  static constexpr float kPickerInset = 0.02f;
  // The narration player's states the sharing rule asks about.
  static constexpr int kNarrationRecording = 1;
  static constexpr int kNarrationPlaying = 2;
  static constexpr int kNarrationPaused = 3;

  // The key-frame recorder puts the current world state into the key frame
  // that covers the current time of the world-state track, when key frames
  // are on (the Core's key-frame manager). The narration state answers the
  // narration player's state (0 idle, 1 recording, 2 playing, 3 paused;
  // 0 without a player). Tests replace either to watch the menu.
  using KeyFrameRecorder = std::function<void()>;
  using NarrationStateSource = std::function<int()>;

  // Loads both templates and takes the current project's function, if any.
  explicit TransferFunctionMenuState(MenuStateMachine* owner);
  // Unlocks the function and ends the drag focus (which shows every panel
  // and views 1 and 4 again) when the state has a function.
  ~TransferFunctionMenuState() override;
  // The menu's manager (the receiver's is the one it last joined, and it
  // leaves it on destruction).
  using IState::GetEventManager;

  void LoadGUI() override;
  // Takes detached elements out of the tree (and deletes them) and, while
  // the histogram is still being computed, picks it up once it exists.
  void Update(float dt) override;
  // Releases the templates and pops the state.
  void Close() override;
  bool ShowsMenuPanel() const override { return true; }
  MenuID GetID() const override { return kTransferFunctionState; }
  // The event's value and value2 are the pointer position in layout units
  // (a slider's value for sliders), inProgress is the pressed flag. An
  // action the editor does not know is ignored without a message.
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  void SetKeyFrameRecorder(KeyFrameRecorder recorder) { m_recordKeyFrame = std::move(recorder); }
  void SetNarrationStateSource(NarrationStateSource source) { m_narrationState = std::move(source); }

  // The opacity edit of a histogram event at (u, v) of the histogram's unit
  // square: grab, move, add or (in remove mode, on release) remove a point.
  void EditOpacity(float u, float v, bool pressed);
  void SetDragFocus(bool focus);
  void AddSliderAnchor(const glm::vec3& color, float value);
  // One slider anchor per colour point of the function, in index order.
  void RebuildColorSlider();
  void OpenColorMenu(bool open, bool edit);
  // Reads the menu view's pixel under `position` (layout units of the
  // menu's root) as the picked colour.
  void PickColor(glm::vec2 position);
  // Run after every change of the function; `share` asks to tell the room.
  void UpdateTransferFunction(bool share);
  void ShowPresetPage(int page);
  void AddPresetButton(const std::string& name, float offset);
  void OpenPresetMenu(bool open);
  // False when the preset holds a value that is not a number: nothing
  // changed then.
  bool ApplyPreset(const std::string& name, bool fromDefaults);
  bool SavePreset(const std::string& name);

  // Null without a current project at construction.
  TransferFunction* GetTransferFunction() const { return m_transferFunction; }
  bool IsRemoveMode() const { return m_removeMode; }
  bool IsWaitingForHistogram() const { return m_waitingForHistogram; }
  int GetColorAnchorCount() const { return m_colorAnchorCount; }
  int GetPresetPage() const { return m_presetPage; }
  const std::string& GetCurrentPreset() const { return m_currentPreset; }
  glm::vec3 GetPickedColor() const { return m_pickedColor; }
  const std::vector<glm::vec4>& GetColorTable() const { return m_colorTable; }
  const TransferFunctionPresets& GetPresets() const { return m_presets; }
  size_t GetDetachedElementCount() const { return m_detached.size(); }

 private:
  void FillActions();
  void OnExit(const NQ::BasicEvents::GUIAction& event);
  void OnDragHistogram(const NQ::BasicEvents::GUIAction& event);
  void OnDragColor(const NQ::BasicEvents::GUIAction& event);
  void OnRemoveOpacityAnchor(const NQ::BasicEvents::GUIAction& event);
  void OnSlideHue(const NQ::BasicEvents::GUIAction& event);
  void OnAddColor(const NQ::BasicEvents::GUIAction& event);
  void OnEditColor(const NQ::BasicEvents::GUIAction& event);
  void OnRemoveColor(const NQ::BasicEvents::GUIAction& event);
  void OnColorSliderChange(const NQ::BasicEvents::GUIAction& event);
  void OnApplyPreset(const NQ::BasicEvents::GUIAction& event);
  void OnApplyDefaultPreset(const NQ::BasicEvents::GUIAction& event);
  void OnClearPreset(const NQ::BasicEvents::GUIAction& event);
  void OnPreviousPresetPage(const NQ::BasicEvents::GUIAction& event);
  void OnNextPresetPage(const NQ::BasicEvents::GUIAction& event);

  // Null without a window or without that element.
  GUIElement* Element(const std::string& name) const;
  // The slider's anchor element named with `index`.
  GUIElement* SliderAnchorElement(int index) const;
  void Detach(GUIElement* element);
  void ShowRemoveLabel();
  // Shows the preset options, and lets their buttons take input, exactly
  // while a preset is current.
  void ShowPresetOptions();
  void LoadHistogram();
  void WriteHistogram(const std::vector<glm::vec4>& bins);
  void ShareWithRoom(bool share);
  void SetPickedColor(const glm::vec3& color);
  void ApplyToFunction(const TransferFunctionPresets::Preset& preset);

  std::unique_ptr<GUIElement> m_anchorTemplate;
  std::unique_ptr<GUIElement> m_presetButtonTemplate;
  TransferFunction* m_transferFunction = nullptr;
  bool m_removeMode = false;
  bool m_dragging = false;
  bool m_waitingForHistogram = false;
  int m_editColorIndex = 0;
  int m_colorAnchorCount = 0;
  int m_presetPage = 0;
  glm::vec3 m_pickedColor{0.0f};
  TransferFunctionPresets m_presets;
  std::string m_currentPreset;
  std::vector<glm::vec4> m_colorTable;
  std::vector<GUIElement*> m_detached;
  KeyFrameRecorder m_recordKeyFrame;
  NarrationStateSource m_narrationState;
  ActionTable<NQ::BasicEvents::GUIAction> m_actions;
};
