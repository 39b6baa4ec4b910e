#pragma once
// ConfigMenuState: the settings menu (type id 2). Its window
// ("ConfigMenu.xml") has a tab bar of five tabs, General, Rendering,
// Video, Audio and Controller, and one content area ("TabContent") that
// shows the list ("ScrollingList") of the selected tab, read from that
// tab's own file. Only the shown tab's actions are bound; an action of
// another tab is reported as an unknown event and ignored.
//
// Every change is stored at once: the setting's typed setter, which saves
// "config.xml" and calls the host's variable-changed callback, so the menu
// never saves when it closes. A change (or a reset) whose save fails is
// held in memory and kept for the next save, and the menu says so with
// kChangeNotSavedText. Slider handlers store only on release and update
// their value label while dragging. Four tabs (not Audio) offer a reset of
// their own settings to the defaults behind a prompt.
//
// Services come from the machine's Core and are looked up when used; a
// missing one (no room, no client, no audio) makes its widgets store their
// settings only. The audio scene can be replaced (UseAudioScene), so a host
// or a test with its own devices drives the Audio tab. Releasing the volume
// slider calls the host's volume callback (Core::SetVolumeCallback).
//
// Ownership: the window is the state's GUI root; the five tab roots and the
// two item templates are the state's own. The list of the shown tab lives
// in "TabContent" and goes back to its tab root when another tab is shown.
//
// The implementation is split by tab: configmenustate.cpp (life, tab bar,
// prompts, dispatch), configmenustategeneral.cpp, configmenustaterendering.cpp,
// configmenustatevideo.cpp, configmenustateaudio.cpp and
// configmenustatecontroller.cpp.
//
// Thread: render thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menustates/actiontable.h"
#include "menustates/configmenurules.h"
#include "menustates/istate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class AudioScene;
class VoxelProject;
class GUIElement;
class MultiplayerClient;
class RoomManager;
namespace StateSync {
class WorldState;
}

class ConfigMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  enum Tab : int32_t { kGeneralTab = 0, kRenderingTab = 1, kVideoTab = 2, kAudioTab = 3, kControllerTab = 4 };
  static constexpr int kTabCount = 5;
  // How often the Audio tab looks for changed devices, in seconds.
  static constexpr float kDeviceCheckSeconds = 0.2f;
  // How long the message after a reset stays, in seconds.
  static constexpr float kResetMessageSeconds = 1.0f;
  // Shown for MenuStateMachine::kSettingsNotSavedSeconds after an action
  // or a reset one of whose saves failed.
  static constexpr const char* kChangeNotSavedText =
      "The change could not be saved:<n>the settings file cannot be written.";

  explicit ConfigMenuState(MenuStateMachine* machine);
  ~ConfigMenuState() override;
  using IState::GetEventManager;

  // Loads the window, the five tab lists and the two device item
  // templates, selects General and shows it.
  void LoadGUI() override;
  // Keeps the selected tab's button highlighted; on General follows the
  // shared cut distance and the microphone meter, on Audio checks the
  // devices every kDeviceCheckSeconds.
  void Update(float dt) override;
  bool ShowsMenuPanel() const override { return true; }
  MenuID GetID() const override { return kConfigMenuState; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  // Shows the current tab's list, reads its settings into its widgets and
  // binds the common and that tab's actions (the others unbound).
  void RefreshGUI();
  // Every tab button transparent; with `labels` also every label plain.
  void ResetTabButtons(bool labels);
  // The Video tab's mode, resolution and frame rate labels, and the
  // resolution choices of the stored mode.
  void RefreshCaptureLabels();
  // The Audio tab's device lists and level bars; nothing on another tab.
  void RebuildInputDeviceList();
  void RebuildOutputDeviceList();
  void UpdateInputLevelBars();

  int32_t GetCurrentTab() const { return m_currentTab; }
  const std::vector<CaptureResolution>& GetResolutions() const { return m_resolutions; }
  // The audio scene the Audio and General tabs use instead of the Core's
  // (not owned; null goes back to the Core's).
  void UseAudioScene(AudioScene* scene) { m_audioOverride = scene; }
  // Whether a key-frame capture runs (which freezes the capture settings);
  // false while the engine has no key-frame manager.
  void SetCaptureRunningQuery(std::function<bool()> query) { m_captureRunning = std::move(query); }

 private:
  using Event = NQ::BasicEvents::GUIAction;
  using Handler = ActionTable<Event>::Handler;

  // configmenustate.cpp
  GUIElement* TabRoot(int tab) const;
  void SwitchToTab(int tab);
  void BindCommonActions();
  void Bind(const std::string& action, Handler handler) { m_actions.Set(action, std::move(handler)); }
  // Binds `action` to the reset prompt of a tab; `reset` resets the tab's
  // settings before the menu refreshes and shows `tabName`'s message.
  void BindResetPrompt(const std::string& action, const std::string& tabName, std::function<void()> reset);
  // Shows kChangeNotSavedText when a save has failed since
  // ConfigManager::GetFailedSaveCount answered `failedSavesBefore`, and
  // answers whether one has.
  bool TellIfNotSaved(uint64_t failedSavesBefore);
  // `names` back to their defaults, in order.
  static void ResetSettings(const std::vector<const char*>& names);
  // Binds check boxes whose action names equal their settings.
  void BindCheckBoxSettings(const std::vector<std::pair<const char*, const char*>>& actionsAndSettings);
  // Sets the named check box, label or slider under the GUI root or the
  // shown tab; nothing when it lacks.
  void SetChecked(const std::string& box, bool checked) const;
  void SetText(const std::string& label, const std::string& text) const;
  void SetValueText(const std::string& label, const std::string& text) const;
  void SetSliderValue(const std::string& slider, float value) const;
  GUIElement* Find(const std::string& name) const;
  // A slider handler: stores `setting` on release (then runs `stored`),
  // and on every event writes `label` with `format` of `scale` x value and
  // moves `slider`.
  Handler SliderHandler(const char* setting, const std::string& slider, const std::string& label, const char* format,
                        float scale, std::function<void(float)> stored);
  void BindSlider(const std::string& action, const char* setting, const std::string& slider,
                  const std::string& label, const char* format, float scale, std::function<void(float)> stored) {
    Bind(action, SliderHandler(setting, slider, label, format, scale, std::move(stored)));
  }
  // Core's services; null where there is none.
  AudioScene* Audio() const;
  RoomManager* Room() const;
  MultiplayerClient* Client() const;
  StateSync::WorldState* World() const;
  int ClientState() const;
  // In a room (client state 2) the room's values are the world state's.
  bool SharesRoom() const;
  bool CaptureRunning() const;

  // configmenustategeneral.cpp
  void RefreshAvatarSection();
  void RefreshGeneralTab();
  void UpdateGeneralTab();
  float SharedCutDistance() const;
  bool FollowsSharedCutDistance() const;
  void OnShowScaleBar(const Event& event);
  void OnColorBlind(const Event& event, VoxelProject* project);
  void OnDifferenceShader(const Event& event);
  void OnExhibitMode(const Event& event);
  void ResetGeneralTab();

  // configmenustaterendering.cpp
  void RefreshRenderingTab();
  void RefreshDepthHint() const;
  void RefreshTableLabels() const;
  int SharedSkyboxId() const;
  bool SharedKeepTVandFloor() const;
  void SendSkybox(int id, bool keepTVandFloor) const;
  void OnSkyboxStep(bool next);
  void OnGreenScreen(const Event& event);
  void OnKeepTVandFloor(const Event& event);
  void OnFoveationStep(bool next);
  void OnFoveationQualityStep(bool next);
  void OnInterpolateVoxels(const Event& event);
  bool RefusedInMirrorMode(const char* warning) const;
  void OnTableStep(bool next);
  void OnChairStep(bool add);
  void ShowChairs(int count) const;
  void SendChairCount() const;

  // configmenustatevideo.cpp
  void RefreshVideoTab();
  void OnCaptureModeStep(bool up);
  void OnResolutionStep(bool up);
  void OnFrameRateStep(bool up);
  void OnDataQuality(const Event& event);
  void OnNumericResolution(const Event& event);

  // configmenustateaudio.cpp
  void RefreshAudioTab();
  void CheckDevices();
  // Rebuilds one device list: microphones when `input`.
  void RebuildDeviceList(bool input);
  void OnSelectDevice(const Event& event, bool input);
  void OnGlobalVolume(const Event& event);

  // configmenustatecontroller.cpp
  void RefreshControllerTab();
  void OnSwitchHand();

  std::vector<CaptureResolution> m_resolutions;
  ActionTable<Event> m_actions;
  int32_t m_currentTab = kGeneralTab;
  std::unique_ptr<GUIElement> m_generalTab;
  std::unique_ptr<GUIElement> m_renderingTab;
  std::unique_ptr<GUIElement> m_videoTab;
  std::unique_ptr<GUIElement> m_audioTab;
  std::unique_ptr<GUIElement> m_controllerTab;
  std::unique_ptr<GUIElement> m_inputItemTemplate;
  std::unique_ptr<GUIElement> m_outputItemTemplate;
  bool m_inputListDirty = false;
  bool m_outputListDirty = false;
  float m_deviceCheckTimer = 0.0f;
  int32_t m_inputDeviceCount = 0;
  std::string m_inputDeviceName;
  int32_t m_outputDeviceCount = 0;
  std::string m_outputDeviceName;
  AudioScene* m_audioOverride = nullptr;
  std::function<bool()> m_captureRunning;
  // Expires with the menu: a prompt answer queued for a menu that is gone
  // does nothing.
  std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
