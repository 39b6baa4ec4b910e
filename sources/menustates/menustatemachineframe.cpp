// The menu state machine's per-frame, draw and input hooks. OnTick runs its
// steps in a fixed order: peers' panel mask, the presenter's panels on the
// narrator's display, a project viewer whose project went away, the front
// state's update, the persistent menus' refresh, the views' layout, the
// display's handle, the deferred deletions, the menus-open bit for peers,
// the prompt timer and the podium (shown while a narration plays or is
// paused or a learning module has exercises, with the seek thumbnail under
// a hovered seek bar).
#include <array>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/elementtexture.h"
#include "menustates/menupanelmask.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "interactiveobject/interactivepoint.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using VD = VirtualDisplay;
using R = StateSync::GlobalStateRecord;

// A button whose needsProject is set goes inactive and grey while no project is open. Its state is
// compared with the front state's ID to decide whether the button looks selected.
struct NavigationButton {
  const char* name;
  IState::MenuID state;
  bool needsProject;
};

// The navigation bar's buttons and the states they stand for; "Export"
// stands for none and is left alone.
constexpr NavigationButton kNavigationButtons[] = {
    {"ProjectsButton", IState::kMainMenuState, false},   {"ImageSettingsButton", IState::kProjectBaseState, true},
    {"Export", IState::kNoState, true},                  {"ExitProjectButton", IState::kIdleState, true},
    {"TutorialsButton", IState::kHelpMenuState, false}, {"SettingsButton", IState::kConfigMenuState, false},
};

// The views OnUIPreRender draws whatever the menu's state, in this order,
// and whether their cursors are drawn.
struct AlwaysDrawn {
  int view;
  bool cursor;
};
constexpr AlwaysDrawn kAlwaysDrawn[] = {{VD::kWristMenu, true},  {VD::kLeftRadial, false}, {VD::kRightRadial, false},
                                        {VD::kPrompt, true},     {VD::kToolList, true},    {VD::kViewerPodium, true}};
// Views 0 to 6 are drawn while the menu is open.
constexpr int kLastMenuView = VD::kViewerPodium;

struct MenuColours {
  glm::vec4 white;
  glm::vec4 inactive;
  glm::vec4 offWhite;
};

// The colours are looked up by name on each call and nothing is cached, so the two refresh methods
// that use them each tick pick up whatever the loader holds then.
MenuColours LookUpMenuColours() {
  const GUILoader& loader = GUILoader::GetInstance();
  return {loader.GetColorVariable("White"), loader.GetColorVariable("InactiveLightGray"),
          loader.GetColorVariable("OffWhite")};
}

// Null is accepted so that the result of FindChild can be passed straight in; a layout without
// that child is simply skipped.
void SetElementColour(GUIElement* element, const glm::vec4& colour) {
  if (element != nullptr) element->GetRenderProxy().SetColor(colour);
}

void ShowAndEnable(GUIElement* element, bool on) {
  if (element == nullptr) return;
  element->SetVisible(on);
  element->SetActive(on);
}

// A null root gives null, so calls can be nested: in Find(Find(podium, "VolumeButton"), "Icon") a
// missing button ends as a missing icon, not a crash.
GUIElement* Find(GUIElement* root, const char* name) { return root != nullptr ? root->FindChild(name) : nullptr; }

}  // namespace

void MenuStateMachine::OnTick(float dt, NQ::Camera*) {
  SyncPanelsForPeers();
  MirrorPresenterPanels();
  // The two panel steps above run even with no state on the stack. Nothing below does, including
  // the deferred deletions and the prompt countdown.
  if (m_stack.empty()) return;
  LeaveLostProjectViewer();
  GetFrontState()->Update(dt);
  // The update may have popped the last state.
  if (m_display != nullptr && !m_stack.empty()) {
    // Read after the update, so a project opened or closed by the front state already counts for
    // the navigation bar in this tick.
    const bool hasProject = m_core != nullptr && m_core->GetCurrentProject() != nullptr;
    RefreshPinIcons(m_display->GetIsLocationLocked());
    RefreshGrabControls();
    RefreshSlotIndicators();
    RefreshNavigationBar(hasProject);
    // Layout follows the refreshes so that it works on the visibility, colours and textures they
    // have just set.
    LayoutViews(dt);
    // The podium keeps the display enabled while the menu is closed. RefreshPodium runs further
    // down, so a change it makes to the podium reaches this test on the next tick.
    m_display->SetEnabled(m_menuOpen || m_display->IsViewVisible(VD::kViewerPodium));
  }
  // Entries queued during the tick stay alive until here, when the front state's Update has
  // returned and the layout is done. Deleting them earlier could destroy an object whose own code
  // is still running.
  DeleteDeferred();
  m_detached.clear();
  // However many changes set the flag during a tick, the hidden tools are refreshed once. The flag
  // is cleared after the refresh, so setting it from inside RefreshHiddenTools has no effect.
  if (m_hiddenToolsDirty) {
    RefreshHiddenTools();
    m_hiddenToolsDirty = false;
  }
  SyncMenusOpenBit();
  RefreshToolListItems();
  CountDownPrompt(dt);
  RefreshPodium();
  ShowSeekThumbnail();
}

void MenuStateMachine::SyncPanelsForPeers() {
  const MultiplayerClient* client = Client();
  if (client != nullptr && client->IsActiveState()) {
    SyncMenuPanelVisibility();
  } else {
    // Outside an active session the sent mask goes back to -1, so a value from one session does
    // not carry over into the next.
    m_panelMaskSent = -1;
  }
}

// A playing narration will mirror its recorded panels the same way.
void MenuStateMachine::MirrorPresenterPanels() {
  const MultiplayerClient* client = Client();
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  if (client == nullptr || world == nullptr || m_narratorDisplay == nullptr) return;
  // Stricter than the IsActiveState test used for sending: a client in the Recording state, for
  // one, does not mirror.
  if (client->GetState() != MultiplayerClient::Connected) return;
  MenuPanelMask::Mirror(*m_narratorDisplay, world->GetField<uint32_t>(R::MenuPanelVisibility));
}

// Runs before the front state's update, so the switch to the main menu is requested before that
// state's code can run without its project. A null m_core counts as having no project.
void MenuStateMachine::LeaveLostProjectViewer() {
  if (!IsProjectViewerState() || (m_core != nullptr && m_core->GetCurrentProject() != nullptr)) return;
  PopToProjectViewer();
  PushState(IState::kMainMenuState);
}

void MenuStateMachine::RefreshPinIcons(bool locked) const {
  const std::array<GUIElement*, 2> pins{Find(m_roots[VD::kNavigationBar], "PinIcon"),
                                        Find(m_roots[VD::kViewerPodium], "PinIcon")};
  // With neither pin in the layout, the colour and texture lookups are skipped; with only one, the
  // loop passes over the other.
  if (pins[0] == nullptr && pins[1] == nullptr) return;
  const MenuColours colours = LookUpMenuColours();
  const NQ::TexturePtr texture = NQ::TextureManager::GetInstance().GetTexture(locked ? "pin_off.pvr" : "pin.pvr", false);
  for (GUIElement* pin : pins) {
    if (pin == nullptr) continue;
    SetElementColour(pin, locked ? colours.white : colours.offWhite);
    SetElementTexture(*pin, texture);
  }
}

// The bar moves the menus only while no podium holds them in place.
void MenuStateMachine::RefreshGrabControls() const {
  // m_display is used unchecked here and in the other refresh and layout helpers; OnTick calls
  // them only after testing it.
  const bool podiumHidden = m_display->IsViewHidden(VD::kViewerPodium);
  ShowAndEnable(Find(m_roots[VD::kNavigationBar], "LockButton"), podiumHidden);
  ShowAndEnable(Find(m_roots[VD::kNavigationBar], "GrabBar"), podiumHidden);
}

void MenuStateMachine::RefreshNavigationBar(bool hasProject) const {
  GUIElement* bar = m_roots[VD::kNavigationBar];
  if (bar == nullptr) return;
  const MenuColours colours = LookUpMenuColours();
  const IState::MenuID front = GetFrontState()->GetID();
  // A button is selected only while the menu view is visible, so with that view hidden none is
  // highlighted, even if its state is in front.
  const bool menuShown = m_display->IsViewVisible(VD::kMenuView);
  for (const NavigationButton& entry : kNavigationButtons) {
    GUIElement* button = bar->FindChild(entry.name);
    if (button == nullptr || entry.state == IState::kNoState) continue;
    // Without a project and with the main menu in front and visible, ProjectsButton is usable and
    // selected, while ImageSettingsButton is neither and its icon turns to the inactive colour.
    const bool usable = hasProject || !entry.needsProject;
    button->SetSelected(usable && menuShown && front == entry.state);
    button->SetActive(usable);
    SetElementColour(button->FindChild("Icon"), usable ? colours.white : colours.inactive);
  }
}

void MenuStateMachine::LayoutViews(float dt) const {
  for (int view = 0; view < kViewCount; ++view) {
    if (GUIElement* root = GetViewRoot(view)) root->Layout(m_display->GetSurface(view), dt, true);
  }
}

void MenuStateMachine::DeleteDeferred() {
  // Entries go one at a time from the back. m_deleteComplete is raised only if something was
  // removed, and is not lowered here.
  while (!m_deferred.empty()) {
    m_deferred.pop_back();
    m_deleteComplete = true;
  }
}

void MenuStateMachine::SyncMenusOpenBit() {
  MultiplayerClient* client = Client();
  if (client == nullptr || client->GetState() != MultiplayerClient::Connected || client->GetUserId() < 0) return;
  const uint32_t mask = m_core->GetWorldState()->GetField<uint32_t>(R::AreMenusOpen);
  // Each user owns one bit of the 32-bit mask, chosen by id modulo 32. For id 5 and a mask of 32,
  // shifting by 5 leaves 1, so the menu is recorded as open. Id 37 maps to the same bit.
  const bool open = ((mask >> (static_cast<uint32_t>(client->GetUserId()) % 32)) & 1u) != 0;
  // Sending only on a difference keeps the tick from repeating the same value, and still reports a
  // menu that was opened before the client connected.
  if (open != m_menuOpen) client->UpdateAreMenusOpen(mask, m_menuOpen);
}

// Zero or less means no countdown is running, so the prompt is hidden once, on the tick that
// crosses zero. From 0.5 with a dt of 0.2 the timer goes 0.3, 0.1, -0.1, and the third tick hides
// it.
void MenuStateMachine::CountDownPrompt(float dt) {
  if (m_promptTimer <= 0.0f) return;
  m_promptTimer -= dt;
  if (m_promptTimer <= 0.0f && m_display != nullptr) m_display->SetViewVisible(VD::kPrompt, false);
}

// The podium stands while a narration plays or is paused, or a learning
// module has exercises; then its play and volume buttons follow playback.
void MenuStateMachine::RefreshPodium() {
  if (m_display == nullptr) return;
  const bool narrating = m_playback->IsNarrating();
  const bool exercises = m_playback->HasExercises();
  m_display->SetViewVisible(VD::kViewerPodium, narrating || exercises);
  if (!narrating && !exercises) return;
  GUIElement* podium = m_roots[VD::kViewerPodium];
  const float gain = ConfigManager::GetFloatVariable("globalAudioGain");
  // The slider is set from the configuration each tick, so a gain changed elsewhere shows up here.
  // The cast gives null for a missing element or one that is not a slider.
  if (auto* volume = dynamic_cast<Slider*>(Find(podium, "VolumeSlider"))) volume->SetValue(gain);
  const int state = m_playback->NarrationState();
  if (GUIElement* play = Find(podium, "PlayPauseButton")) {
    // With exercises but no narration playing or paused, the button is inactive and its icon keeps
    // its last picture.
    const bool playable = state == PodiumPlayback::kNarrationPlaying || state == PodiumPlayback::kNarrationPaused;
    play->SetActive(playable);
    GUIElement* icon = play->FindChild("Icon");
    if (playable && icon != nullptr) {
      // The picture shows what a press would do, not the current state: paused shows play, playing
      // shows pause.
      const char* picture = state == PodiumPlayback::kNarrationPaused ? "play_icon_white.pvr" : "pause_icon_white.pvr";
      SetElementTexture(*icon, NQ::TextureManager::GetInstance().GetTexture(picture, false));
    }
  }
  if (GUIElement* volumeIcon = Find(Find(podium, "VolumeButton"), "Icon")) {
    SetElementTexture(*volumeIcon, NQ::TextureManager::GetInstance().GetTexture(gain == 0.0f ? "mute.pvr" : "sound.pvr", false));
  }
  if (state == PodiumPlayback::kNarrationPlaying) UpdateCurrentPresentationTime();
}

// Text and cursor must be drawn between Bind and UnBind to land on this view's surface, with the
// cursor last so that it lies on top. Both early exits come before Bind, so the pair stays
// balanced.
void MenuStateMachine::DrawView(int view, bool withCursor) const {
  GUIElement* root = GetViewRoot(view);
  if (root == nullptr || !m_display->IsViewVisible(view)) return;
  m_display->Bind(view);
  root->Draw(m_display->GetProjectionMatrix(view), true);
  TextEngine::GetInstance().Render();
  if (withCursor) m_display->DrawCursor(view);
  m_display->UnBind();
}

void MenuStateMachine::OnUIPreRender() {
  if (m_stack.empty() || m_display == nullptr) return;
  // A locked tool menu keeps the menu views drawn even after the menu itself is closed.
  const bool toolMenuLocked = m_display->IsViewLocked(VD::kRightToolMenu) || m_display->IsViewLocked(VD::kLeftToolMenu);
  if (m_menuOpen || toolMenuLocked) {
    // m_menusShown still holds the previous call's result here, so the fade is triggered only on
    // the first frame the menus appear. Updating it before this test would stop the fade from ever
    // starting.
    if (!m_menusShown) m_display->TrigerFadeOut();
    for (int view = VD::kMenuView; view <= kLastMenuView; ++view) DrawView(view, true);
  }
  m_menusShown = m_menuOpen || toolMenuLocked;
  for (const AlwaysDrawn& entry : kAlwaysDrawn) DrawView(entry.view, entry.cursor);
  if (IState* front = GetFrontState()) front->OnUIPreRender();
  if (m_menuOpen) SendMenuTransform();
}

// Peers and recordings place the presenter's mirrored menu where the
// presenter's display handle is.
void MenuStateMachine::SendMenuTransform() const {
  MultiplayerClient* client = Client();
  const InteractivePointPtr& handle = m_display->GetHandleObject();
  if (client == nullptr || handle == nullptr) return;
  // The check for a negative id keeps a client without a valid id from matching a presenter id
  // that is negative too. Recording needs no id at all.
  const bool presenting = client->GetState() == MultiplayerClient::Connected && client->GetUserId() >= 0 &&
                          client->GetUserId() == PresenterUserId();
  if (client->GetState() == MultiplayerClient::Recording || presenting) {
    client->UpdateNarrationMenuTransform(handle->GetWorldTransform());
  }
}

void MenuStateMachine::OnUIRender(NQ::Camera* camera) {
  if (m_stack.empty()) return;
  if (m_display != nullptr) {
    if (m_menuOpen) {
      m_display->Draw(camera, true, false);
    } else if (m_display->HasHandleMenu()) {
      m_display->Draw(camera, false, false);
    }
  }
  GetFrontState()->OnUIRender(camera);
}

void MenuStateMachine::OnNonUIRender(NQ::Camera* camera) {
  // Searches from the top of the stack down, and the first state that wants the call is the only
  // one to get it. With three states, index 2 is asked, then 1; the bottom state is never asked.
  // Counting i down to 1 also keeps an empty stack from wrapping the unsigned index.
  for (size_t i = m_stack.size(); i > 1; --i) {
    IState& state = *m_stack[i - 1];
    if (!state.WantsNonUIRender()) continue;
    state.OnNonUIRender(camera);
    return;
  }
}

void MenuStateMachine::OnAction(const std::string& action) {
  if (IState* front = GetFrontState()) front->OnAction(action);
  if (m_events == nullptr) return;
  // After the front state has handled the action, a release of cursor 0 goes to all event
  // categories. It is sent even when there is no front state.
  NQ::BasicEvents::GUICursorButton release;
  release.pressed = false;
  release.cursor = 0;
  m_events->Publish(release, NQ::kAllEventCategories);
}

void MenuStateMachine::OnMenuButton() {
  if (!m_menuButtonEnabled) return;
  if (m_display != nullptr) {
    m_display->ResetPosition(false, false);
    m_display->SetViewVisible(VD::kToolList, false);
  }
  m_menuOpen = !m_menuOpen;
  if (m_display != nullptr) m_display->ResetPosition(false, false);
  if (IsGivenState(IState::kIdleState)) {
    PushState(IState::kMainMenuState);
  } else if (IsGivenState(IState::kProjectViewerState)) {
    PushState(IState::kProjectBaseState);
  }
  MultiplayerClient* client = Client();
  if (client != nullptr && client->IsActiveState()) {
    // Sent at once, without waiting for the next tick's SyncMenusOpenBit, and with the new value
    // of m_menuOpen, so it has to come after the flip.
    client->UpdateAreMenusOpen(m_core->GetWorldState()->GetField<uint32_t>(R::AreMenusOpen), m_menuOpen);
  }
}

// Demo mode is off while the menu button works and on again after it, each
// change saved and announced to the host.
void MenuStateMachine::OnMenuButtonOverrideDemo() {
  // Kept in a local because the configuration reads false by the time it is restored. If demo mode
  // was already off, neither write happens and it stays off; if OnMenuButton returns early, it is
  // still restored.
  const bool demo = ConfigManager::GetBoolVariable("demoMode");
  if (demo) ConfigManager::SetBoolVariable("demoMode", false);
  OnMenuButton();
  if (demo) ConfigManager::SetBoolVariable("demoMode", true);
}
