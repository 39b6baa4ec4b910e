/*
 * Shows five tabs through one content area by moving the selected tab's list into the window and
 * parking the others in their own roots. LoadGUI comes first, because the other methods look
 * widgets up under the root it sets. A GUI action enters through OnEvent, is looked up in
 * m_actions and runs a handler that may store a setting, open a prompt or switch the tab.
 * SwitchToTab sets m_currentTab and calls RefreshGUI, which swaps the lists and refills m_actions
 * to match. Failed saves are noticed by comparing ConfigManager's failure count before and after
 * the work.
 */
#include "menustates/configmenustate.h"

#include <array>
#include <cstdio>
#include <utility>

#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The receiver names its file and event line so in an unknown-event report.
constexpr const char* kConfigMenuSourceFile = "menustates/configmenustate";
constexpr int kConfigMenuEventLine = 1803;

// Names the button and its label in the window, with the label's two texts. The button names
// double as the action names in BindCommonActions, so renaming one means changing both places and
// the window's file.
struct ConfigTabButton {
  const char* button;
  const char* label;
  const char* plain;
  const char* selected;
};

// By tab id.
constexpr std::array<ConfigTabButton, ConfigMenuState::kTabCount> kConfigTabButtons{{
    {"button_generalTab", "GeneralLabel", "General", "<b>General</b>"},
    {"button_octreeTab", "OctreeLabel", "Rendering", "<b>Rendering</b>"},
    {"button_captureTab", "VideoLabel", "Video", "<b>Video</b>"},
    {"button_audioTab", "AudioLabel", "Audio", "<b>Audio</b>"},
    {"button_controllerTab", "ControllerLabel", "Controller", "<b>Controller</b>"},
}};
// The order in which the tab bar resets its buttons.
constexpr std::array<int, ConfigMenuState::kTabCount> kConfigTabResetOrder{1, 2, 3, 0, 4};

// Indexed by tab id, like kConfigTabButtons and the array of roots in LoadGUI. A reordering has to
// be made in all of them, or a button opens another tab's list.
constexpr const char* kConfigTabFiles[ConfigMenuState::kTabCount] = {
    "ConfigMenu_General.xml", "ConfigMenu_Octree.xml", "ConfigMenu_VideoCapture.xml", "ConfigMenu_Audio.xml",
    "ConfigMenu_Controller.xml"};

// Value labels use the text engine's font list entry 4.
constexpr int kConfigValueFontIndex = 4;
// The list shown scrolls freely: the smallest normal float as its snap.
constexpr float kConfigListSnapPoints = 1.1754944e-38f;

// Takes null so that callers can pass the result of FindChild straight on.
void PaintWithColorVariable(GUIElement* element, const char* variable) {
  if (element != nullptr) element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(variable));
}

}  // namespace

ConfigMenuState::ConfigMenuState(MenuStateMachine* machine) : IState(machine) {}

// The templates and tab roots go with their unique pointers; the receiver
// leaves the event manager in its base's destructor.
ConfigMenuState::~ConfigMenuState() {
  // The handlers capture this, so they are dropped here while the other members still exist.
  m_actions.Clear();
  m_resolutions.clear();
}

// The highlight below is fixed to General while RefreshGUI shows m_currentTab. The two agree
// because m_currentTab starts as kGeneralTab and is not set here.
void ConfigMenuState::LoadGUI() {
  if (NQ::EventManager* events = GetEventManager()) {
    events->Subscribe<NQ::BasicEvents::GUIAction>(this, NQ::kAllEventCategories);
  }
  GUILoader& loader = GUILoader::GetInstance();
  std::unique_ptr<GUIElement> root = loader.LoadDOC("ConfigMenu.xml");
  if (root == nullptr) return;
  SetGUIRoot(std::move(root));
  std::array<std::unique_ptr<GUIElement>*, kTabCount> tabs{&m_generalTab, &m_renderingTab, &m_videoTab, &m_audioTab,
                                                            &m_controllerTab};
  for (int tab = 0; tab < kTabCount; ++tab) *tabs[static_cast<size_t>(tab)] = loader.LoadDOC(kConfigTabFiles[tab]);
  m_inputItemTemplate = loader.LoadDOC("AudioInputListItem.xml");
  m_outputItemTemplate = loader.LoadDOC("AudioOutputListItem.xml");
  ResetTabButtons(true);
  GUIElement* general = GetGUIRoot()->FindChild(kConfigTabButtons[kGeneralTab].button);
  PaintWithColorVariable(general, "Background");
  if (general != nullptr) {
    if (auto* label = dynamic_cast<Label*>(general->FindChild(kConfigTabButtons[kGeneralTab].label))) {
      label->SetText(kConfigTabButtons[kGeneralTab].selected);
    }
  }
  RefreshGUI();
}

// The pointer stays owned by the state. Null stands for an id outside 0 to 4 as well as for a tab
// whose root is not loaded.
GUIElement* ConfigMenuState::TabRoot(int tab) const {
  const std::array<GUIElement*, kTabCount> roots{m_generalTab.get(), m_renderingTab.get(), m_videoTab.get(),
                                                  m_audioTab.get(), m_controllerTab.get()};
  return tab >= 0 && tab < kTabCount ? roots[static_cast<size_t>(tab)] : nullptr;
}

// Update passes false on every call, which leaves the bold text of the selected label alone;
// SwitchToTab passes true because the selection is about to change.
void ConfigMenuState::ResetTabButtons(bool labels) {
  GUIElement* root = GetGUIRoot();
  if (root == nullptr) return;
  for (int tab : kConfigTabResetOrder) {
    PaintWithColorVariable(root->FindChild(kConfigTabButtons[static_cast<size_t>(tab)].button), "Transparent");
  }
  if (!labels) return;
  for (const ConfigTabButton& entry : kConfigTabButtons) {
    if (auto* label = dynamic_cast<Label*>(root->FindChild(entry.label))) label->SetText(entry.plain);
  }
}

// The shown list goes back into the tab root it came from, so every tab
// root keeps its list between showings.
void ConfigMenuState::RefreshGUI() {
  // A tab button's handler gets here from inside m_actions.Dispatch, so the table is emptied and
  // refilled while one of its own handlers is still running.
  m_actions.Clear();
  GUIElement* root = GetGUIRoot();
  GUIElement* content = root != nullptr ? root->FindChild("TabContent") : nullptr;
  GUIElement* tabRoot = TabRoot(m_currentTab);
  if (content == nullptr || tabRoot == nullptr) return;
  // Unregistering happens while the old list is still in the content area, and registering waits
  // until the new one is in place.
  content->UnregisterListeners();
  if (std::unique_ptr<GUIElement> shown = content->RemoveChildByName("ScrollingList")) {
    // m_currentTab already names the new tab, so the owner is recognised by its gap: the loaded
    // root without a ScrollingList. Going from General to Video, General's root has the gap and
    // gets its list back before Video's is taken out. This relies on one list being out at a time.
    // If no root has a gap, the list is destroyed with shown at the end of this block.
    for (int tab = 0; tab < kTabCount; ++tab) {
      GUIElement* owner = TabRoot(tab);
      if (owner != nullptr && owner->FindChild("ScrollingList") == nullptr) {
        owner->AddChild(std::move(shown));
        break;
      }
    }
  }
  // When the same tab is refreshed, the list just handed back is taken out again here.
  if (std::unique_ptr<GUIElement> list = tabRoot->RemoveChildByName("ScrollingList")) content->AddChild(std::move(list));
  if (m_currentTab == kGeneralTab) RefreshAvatarSection();
  if (m_currentTab == kAudioTab) m_inputListDirty = m_outputListDirty = true;
  if (NQ::EventManager* events = GetEventManager()) content->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
  if (auto* list = dynamic_cast<ScrollWindow*>(root->FindChild("ScrollingList"))) {
    list->SetItemSpacing(kConfigListSnapPoints);
  }
  BindCommonActions();
  switch (m_currentTab) {
    case kGeneralTab:
      RefreshGeneralTab();
      break;
    case kRenderingTab:
      RefreshRenderingTab();
      break;
    case kVideoTab:
      RefreshVideoTab();
      break;
    case kAudioTab:
      RefreshAudioTab();
      break;
    // Just kControllerTab arrives here, since any other id has a null TabRoot and has returned
    // above.
    default:
      RefreshControllerTab();
      break;
  }
}

void ConfigMenuState::BindCommonActions() {
  Bind("close_menu", [this](const Event&) {
    if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) display->SetViewVisible(0, false);
  });
  Bind("button_generalTab", [this](const Event&) { SwitchToTab(kGeneralTab); });
  Bind("button_octreeTab", [this](const Event& event) {
    // The argument "refresh" asks for the Rendering tab to be read again without pulling the user
    // to it: with Audio shown it does nothing, with Rendering shown it reloads the widgets.
    if (event.argument == "refresh" && m_currentTab != kRenderingTab) return;
    SwitchToTab(kRenderingTab);
  });
  Bind("button_captureTab", [this](const Event&) { SwitchToTab(kVideoTab); });
  Bind("button_audioTab", [this](const Event&) { SwitchToTab(kAudioTab); });
  Bind("button_controllerTab", [this](const Event&) { SwitchToTab(kControllerTab); });
}

// The id indexes kConfigTabButtons unchecked, so it must be 0 to 4. Choosing the tab already shown
// is allowed and reads its settings again.
void ConfigMenuState::SwitchToTab(int tab) {
  ResetTabButtons(true);
  const ConfigTabButton& entry = kConfigTabButtons[static_cast<size_t>(tab)];
  GUIElement* button = GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(entry.button) : nullptr;
  PaintWithColorVariable(button, "Background");
  if (button != nullptr) {
    if (auto* label = dynamic_cast<Label*>(button->FindChild(entry.label))) label->SetText(entry.selected);
  }
  // Must precede RefreshGUI, which picks the list, the widgets to fill and the actions to bind
  // from it.
  m_currentTab = tab;
  RefreshGUI();
}

void ConfigMenuState::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // Taken before the dispatch so that a failed save in any setter the handler calls shows up as a
  // changed count, without the handler reporting it.
  const uint64_t failedSaves = ConfigManager::GetFailedSaveCount();
  m_actions.Dispatch(event, kConfigMenuSourceFile, kConfigMenuEventLine);
  TellIfNotSaved(failedSaves);
}

bool ConfigMenuState::TellIfNotSaved(uint64_t failedSavesBefore) {
  if (ConfigManager::GetFailedSaveCount() == failedSavesBefore) return false;
  GetStateMachine()->ShowPrompt(kChangeNotSavedText, MenuStateMachine::kSettingsNotSavedSeconds);
  return true;
}

void ConfigMenuState::Update(float dt) {
  ResetTabButtons(false);
  if (GetGUIRoot() == nullptr) return;
  PaintWithColorVariable(GetGUIRoot()->FindChild(kConfigTabButtons[static_cast<size_t>(m_currentTab)].button),
                         "Background");
  if (m_currentTab == kGeneralTab) UpdateGeneralTab();
  if (m_currentTab != kAudioTab) return;
  // Time adds up only while Audio is shown. With frames of 0.016 s the check runs on the 13th, at
  // 0.208 s. Setting the timer to zero, not subtracting the interval, makes one long frame cause
  // one check instead of several.
  m_deviceCheckTimer += dt;
  if (m_deviceCheckTimer < kDeviceCheckSeconds) return;
  m_deviceCheckTimer = 0.0f;
  CheckDevices();
}

void ConfigMenuState::BindResetPrompt(const std::string& action, const std::string& tabName,
                                      std::function<void()> reset) {
  Bind(action, [this, tabName, reset](const Event&) {
    // The machine keeps prompt answers after this menu may be gone.
    auto restore = [this, alive = std::weak_ptr<int>(m_lifetime), tabName, reset] {
      // Tested before anything touches this. The closure holds a weak pointer because a shared one
      // would keep the token alive and the test could never succeed.
      if (alive.expired()) return;
      // A fresh count is needed because the answer comes later than the event that opened the
      // prompt.
      const uint64_t failedSaves = ConfigManager::GetFailedSaveCount();
      reset();
      // Refreshes whichever tab is current when the answer comes, so the widgets show the restored
      // values.
      RefreshGUI();
      if (TellIfNotSaved(failedSaves)) return;
      GetStateMachine()->ShowPrompt("<b>" + tabName + "</b> settings restored to defaults.", kResetMessageSeconds);
    };
    GetStateMachine()->ShowPrompt("This will change all <b>" + tabName + "</b> settings back to their defaults.",
                                  "Reset to defaults?", "Cancel", "Reset", "", [] {}, restore, nullptr, nullptr);
  });
}

void ConfigMenuState::ResetSettings(const std::vector<const char*>& names) {
  for (const char* name : names) ConfigManager::ResetVariable(name);
}

void ConfigMenuState::BindCheckBoxSettings(const std::vector<std::pair<const char*, const char*>>& actionsAndSettings) {
  for (const auto& [action, setting] : actionsAndSettings) {
    // Copied so that the handler does not depend on how long the caller's text lives.
    const std::string name = setting;
    Bind(action, [name](const Event& event) { ConfigManager::SetBoolVariable(name.c_str(), event.state); });
  }
}

// The format must hold exactly one conversion for a double. The scale affects the label alone:
// with scale 100 and "%.0f", a value of 0.5 is stored as 0.5 and shown as 50.
ConfigMenuState::Handler ConfigMenuState::SliderHandler(const char* setting, const std::string& slider,
                                                        const std::string& label, const char* format, float scale,
                                                        std::function<void(float)> stored) {
  const std::string name = setting;
  const std::string pattern = format;
  return [this, name, slider, label, pattern, scale, stored](const Event& event) {
    if (!event.inProgress) {
      ConfigManager::SetFloatVariable(name.c_str(), event.value);
      // Runs after the setter, so the callback can already read the new value from the settings.
      if (stored) stored(event.value);
    }
    char text[64];
    std::snprintf(text, sizeof(text), pattern.c_str(), static_cast<double>(event.value * scale));
    SetValueText(label, text);
    SetSliderValue(slider, event.value);
  };
}

// Searches from the window's root, so widgets in lists parked in their tab roots are not found and
// the setters below leave them unchanged.
GUIElement* ConfigMenuState::Find(const std::string& name) const {
  return GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(name) : nullptr;
}

void ConfigMenuState::SetChecked(const std::string& box, bool checked) const {
  // The cast gives null both for a missing element and for one of another type, so either is
  // skipped.
  if (auto* found = dynamic_cast<CheckBox*>(Find(box))) found->SetChecked(checked);
}

void ConfigMenuState::SetText(const std::string& label, const std::string& text) const {
  if (auto* found = dynamic_cast<Label*>(Find(label))) found->SetText(text);
}

void ConfigMenuState::SetValueText(const std::string& label, const std::string& text) const {
  if (auto* found = dynamic_cast<Label*>(Find(label))) {
    found->SetText(text);
    found->SetFontIndex(kConfigValueFontIndex);
  }
}

void ConfigMenuState::SetSliderValue(const std::string& slider, float value) const {
  if (auto* found = dynamic_cast<Slider*>(Find(slider))) found->SetValue(value);
}

AudioScene* ConfigMenuState::Audio() const {
  // Comes before the Core is asked, so a replaced scene works without a Core too.
  if (m_audioOverride != nullptr) return m_audioOverride;
  return GetCore() != nullptr ? GetCore()->GetAudioScene() : nullptr;
}

RoomManager* ConfigMenuState::Room() const { return GetCore() != nullptr ? GetCore()->GetRoom() : nullptr; }

MultiplayerClient* ConfigMenuState::Client() const {
  return GetCore() != nullptr ? GetCore()->GetMultiplayerClient() : nullptr;
}

StateSync::WorldState* ConfigMenuState::World() const {
  return GetCore() != nullptr ? GetCore()->GetWorldState() : nullptr;
}

// A missing client counts as Offline, which lets callers compare the number without a null check.
int ConfigMenuState::ClientState() const {
  const MultiplayerClient* client = Client();
  return client != nullptr ? static_cast<int>(client->GetState()) : static_cast<int>(MultiplayerClient::Offline);
}

// The query is tested first because calling an empty std::function throws; with none set the
// answer is false.
bool ConfigMenuState::CaptureRunning() const { return m_captureRunning && m_captureRunning(); }
