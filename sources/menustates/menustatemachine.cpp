/*
 * Runs the menu stack's pushes and pops, the mirrored narration menu, the persistent view roots
 * and the messages that tell peers what is open. Push and pop share one pattern: pause or resume
 * the neighbour, attach or detach the state, then report the new front. Removal from the screen
 * and deletion are separate steps, because a state or widget is often removed from inside its own
 * handler; popped states, detached widgets and retired narration states therefore wait in lists of
 * their own. Core, events, input and display may each be null, and most steps check for that.
 */
#include "menustates/menustatemachine.h"

#include <iostream>

#include "core.h"
#include "glfwcallbacks/enginekeys.h"
#include "menustates/channelcontrols.h"
#include "menustates/corepodiumplayback.h"
#include "menustates/menupanelmask.h"
#include "menustates/menustatefactory.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "presentations/presentationmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/inputhandler.h"
#include "scene/inputmanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

static_assert(MenuStateMachine::kMenuKeyLeft == EngineKey::LeftControl);
static_assert(MenuStateMachine::kMenuKeyRight == EngineKey::RightControl);
// The root arrays are sized with this class's count but indexed with the display's view numbers,
// so the two must agree.
static_assert(MenuStateMachine::kViewCount == VirtualDisplay::kViewCount);

namespace {

// The menus' receivers name their file in an unknown-event report.
constexpr const char* kSourceFile = "sources/menustates/menustatemachine";
// What peers see of a closed project.
constexpr const char* kNoProjectName = "\n";
// The narration block builds the states of these ids paused; others end it.
constexpr int kFirstMirroredId = IState::kMainMenuState;
// The test for a mirrored menu is a plain range check, so an id placed between these two is
// mirrored as well.
constexpr int kLastMirroredId = IState::kHelpMenuState;

}  // namespace

MenuStateMachine::MenuStateMachine(VirtualDisplay* display)
    : m_display(display), m_seekThumbnail(std::make_unique<SeekThumbnail>()) {
  RegisterPromptActions();
  RegisterPersistentActions();
  RegisterPodiumActions();
  // The action tables are filled above this return, so a machine without a GL context still
  // answers the persistent menus' actions.
  if (!HasCurrentGLContext()) return;
  if (std::unique_ptr<GUIElement> ticks = GUILoader::GetInstance().LoadDOC("SceneChangeTickMark.xml")) {
    m_tickTemplate = ticks->RemoveChildByName("tick_mark");
  }
  m_radialMenus[0] = GUILoader::GetInstance().LoadDOC("RadialMenu.xml");
  // When the layout fails to load there is nothing to clone, and both radial roots below stay
  // null.
  if (m_radialMenus[0]) m_radialMenus[1] = m_radialMenus[0]->Clone();
  m_roots[VirtualDisplay::kLeftRadial] = m_radialMenus[0].get();
  m_roots[VirtualDisplay::kRightRadial] = m_radialMenus[1].get();
}

MenuStateMachine::~MenuStateMachine() {
  // Slots are emptied in place, bottom first, so the depth does not change while the states leave,
  // and GetFrontState answers the top state until its own turn comes.
  for (StatePtr& state : m_stack) {
    Detach(*state);
    state->OnExit();
    state.reset();
  }
  m_stack.clear();
  m_deferred.clear();
  if (m_narrationState) Detach(*m_narrationState);
  m_narrationState.reset();
  // A retired narration state whose task has not completed yet is deleted here. The completion may
  // still run later; it then finds the holder empty and does nothing.
  for (const std::weak_ptr<StatePtr>& retiring : m_retiring) {
    if (RetiringState held = retiring.lock()) held->reset();
  }
  if (m_input != nullptr) m_input->RemoveOwnerHandlers(this);
}

// The Core is dereferenced here and must not be null; InjectServices is the entry that takes null
// services.
void MenuStateMachine::InjectCore(Core* core) {
  InjectServices(core, core->GetEventManager(), core->GetInputManager());
}

void MenuStateMachine::InjectServices(Core* core, NQ::EventManager* events, InputManager* input) {
  m_core = core;
  m_events = events;
  m_input = input;
  if (m_input != nullptr) {
    // Both handlers are filed under this machine as owner, which is how the destructor finds and
    // removes them.
    for (int32_t key : {kMenuKeyLeft, kMenuKeyRight}) {
      m_input->RegisterHandler(key, InputHandler::Release,
                               new FunctionInputHandler(this, InputHandler::Release,
                                                        [this] { OnMenuButtonOverrideDemo(); }));
    }
  }
  if (m_events != nullptr) {
    // The masks are sums of the category constants. 0x802 is 2 + 2048, the navigation bar and the
    // podium; 0xF9A holds every persistent category but 32, the wrist menu, whose events go to the
    // channel controls. Category 1, the front state's, is in none of them.
    m_events->Subscribe<NQ::BasicEvents::GUIAction>(this, kPersistentActionMask);
    m_events->Subscribe<NQ::BasicEvents::GUIPress>(this, kPersistentPressMask);
    m_events->Subscribe<NQ::BasicEvents::GUIHover>(this, kPersistentHoverMask);
  }
  m_channelControls = std::make_unique<ChannelControls>(core, events);
  // The podium follows a new Core unless a playback was set in its place.
  const bool ownPlayback = m_playback == &m_idlePlayback || m_playback == m_corePlayback.get();
  // This assignment deletes the old Core playback, which m_playback may still point to. The
  // comparison above has to come first, and the call below then points m_playback at a live object
  // again.
  m_corePlayback = core != nullptr ? std::make_unique<CorePodiumPlayback>(core) : nullptr;
  if (ownPlayback) SetPodiumPlayback(nullptr);
}

void MenuStateMachine::SetPodiumPlayback(PodiumPlayback* playback) {
  if (playback == nullptr) playback = m_corePlayback ? m_corePlayback.get() : &m_idlePlayback;
  m_playback = playback;
}

void MenuStateMachine::UpdateScreenSize(const NQ::ScreenBufferSizes& sizes) {
  if (m_display != nullptr) m_display->SetScreenSize(sizes);
}

IState* MenuStateMachine::PushState(IState::MenuID id) {
  StatePtr state = MenuStateFactory::Make(id, this);
  return state ? Push(std::move(state)) : nullptr;
}

// The order matters. The payload is set before LoadGUI so that the state can use the toolchain
// while building its window. The old front is paused before the push, since afterwards
// GetFrontState answers the new state. Listeners are registered after LoadGUI, because the root
// does not exist earlier.
IState* MenuStateMachine::Push(StatePtr state) {
  state->SetPayload(m_toolchain);
  std::cout << "PushState: " << m_stack.size() << std::endl;
  if (IState* front = GetFrontState()) front->Pause();
  m_stack.push_back(std::move(state));
  // This refers to the state itself, not to its slot, so it stays valid if LoadGUI pushes another
  // state and the vector reallocates.
  IState& pushed = *m_stack.back();
  pushed.LoadGUI();
  if (GUIElement* root = pushed.GetGUIRoot(); root != nullptr && m_events != nullptr) {
    root->RegisterListeners(m_events, kMenuEventMask);
  }
  SyncMenuStateToPeers();
  return &pushed;
}

// Needs the state alive, so callers run it before they delete or hand over the state. Afterwards
// no widget event, key or subscription reaches a state that is only waiting for deletion.
void MenuStateMachine::Detach(IState& state) {
  if (GUIElement* root = state.GetGUIRoot()) root->UnregisterListeners();
  if (m_input != nullptr) m_input->RemoveOwnerHandlers(&state);
  if (m_events != nullptr) m_events->RemoveListener(&state);
}

void MenuStateMachine::PopState() {
  if (m_stack.empty()) {
    LOG_WARNING("PopState on an empty menu stack");
    return;
  }
  std::cout << "PopState: " << m_stack.size() << std::endl;
  IState& leaving = *m_stack.back();
  Detach(leaving);
  leaving.OnExit();
  // Moving the pointer leaves the object where it is, so a handler that popped its own state can
  // still return through it.
  m_deferred.push_back(std::move(m_stack.back()));
  m_stack.pop_back();
  m_deleteComplete = false;
  // Runs after pop_back, when GetFrontState answers the state underneath. After the last pop there
  // is no front: nothing resumes and peers are told nothing.
  if (IState* front = GetFrontState()) front->Resume();
  SyncMenuStateToPeers();
}

// With ids 0, 7, 1 from the bottom up, a target of 7 takes one pop and a target of 0 takes two. An
// id that is not on the stack empties it down to the bottom state, whatever that is.
void MenuStateMachine::PopUntil(IState::MenuID id) {
  while (m_stack.size() > 1 && !IsGivenState(id)) PopState();
}

void MenuStateMachine::PopToProjectViewer() {
  const bool hasProject = m_core != nullptr && m_core->GetCurrentProject() != nullptr;
  PopUntil(hasProject ? IState::kProjectViewerState : IState::kIdleState);
}

// Unlike PopState this deletes each state on the spot, so it must not be called from a handler of
// a state on the stack. The states underneath are not resumed and peers are not told.
void MenuStateMachine::Reset() {
  while (!m_stack.empty()) {
    IState& leaving = *m_stack.back();
    Detach(leaving);
    leaving.OnExit();
    m_stack.pop_back();
  }
}

bool MenuStateMachine::IsGivenState(IState::MenuID id) const {
  const IState* front = GetFrontState();
  return front != nullptr && front->GetID() == id;
}

void MenuStateMachine::SetIsMenuOpen(bool open, bool resetPosition) {
  if (m_display != nullptr) {
    if (resetPosition) m_display->ResetPosition(false, false);
    m_display->SetViewVisible(VirtualDisplay::kToolList, false);
  }
  m_menuOpen = open;
}

void MenuStateMachine::SetPersistentRoot(int view, std::unique_ptr<GUIElement> root) {
  if (!ValidView(view) || view == VirtualDisplay::kMenuView) return;
  // The raw pointer is read before the move empties root. The next line deletes the replaced tree
  // at once, so a caller that may be inside one of its events must first move it out, as
  // ReloadWristMenu does.
  m_roots[view] = root.get();
  m_ownedRoots[view] = std::move(root);
}

GUIElement* MenuStateMachine::GetViewRoot(int view) const {
  if (!ValidView(view)) return nullptr;
  // Once a tool has set a root for a hand, the machine's own radial layout is not used for it
  // again: an expired root answers null. The pointer returned is not kept alive by this call, so
  // use it at once.
  if (const int hand = view - VirtualDisplay::kLeftRadial; (hand == 0 || hand == 1) && m_hasToolRadialRoot[hand])
    return m_toolRadialRoots[hand].lock().get();
  if (view != VirtualDisplay::kMenuView) return m_roots[view];
  const IState* front = GetFrontState();
  return front != nullptr ? front->GetGUIRoot() : nullptr;
}

void MenuStateMachine::SetRadialMenuRoot(std::weak_ptr<GUIElement> root, bool second) {
  const int hand = second ? 1 : 0;
  m_toolRadialRoots[hand] = std::move(root);
  m_hasToolRadialRoot[hand] = true;
}

GUIElement* MenuStateMachine::GetToolMenuRoot(bool right) const {
  return m_roots[right ? VirtualDisplay::kRightToolMenu : VirtualDisplay::kLeftToolMenu];
}

GUIElement* MenuStateMachine::GetPromptRoot() const { return m_roots[VirtualDisplay::kPrompt]; }

void MenuStateMachine::ReloadWristMenu(int channelCount, bool attachedProject) {
  constexpr int kWristChannels = 4;
  constexpr float kWidthPerChannel = 0.25f;
  constexpr int view = VirtualDisplay::kWristMenu;
  // The old tree is silenced, dropped from the view and queued for deletion in that order, so
  // nothing draws or reaches it while it waits.
  if (GUIElement* previous = m_roots[view]) previous->UnregisterListeners();
  m_roots[view] = nullptr;
  DeleteLater(std::move(m_ownedRoots[view]));
  std::unique_ptr<GUIElement> root;
  if (channelCount >= 2 && !attachedProject) root = GUILoader::GetInstance().LoadDOC("WristMenu.xml");
  if (m_display != nullptr) {
    m_display->SetViewVisible(view, root != nullptr);
    if (root) m_display->ChangeWristMenuWidthHeight(static_cast<float>(channelCount) * kWidthPerChannel);
  }
  if (root) {
    root->RemoveChildByName("CheckboxList_1");
    // Boxes are numbered from 0, so three channels lose Checkbox3 and Label3, two lose those of 2
    // and 3, and four or more keep them all.
    for (int channel = channelCount; channel < kWristChannels; ++channel) {
      root->RemoveChildByName("Checkbox" + std::to_string(channel));
      root->RemoveChildByName("Label" + std::to_string(channel));
    }
    if (m_events != nullptr) root->RegisterListeners(m_events, ChannelControls::kWristEventMask);
  }
  // Taken before the move below empties root. It is null when no wrist menu is shown, and the
  // channel controls then let go of the old tree.
  GUIElement* shown = root.get();
  SetPersistentRoot(view, std::move(root));
  if (m_channelControls) m_channelControls->SetRoot(shown);
}

void MenuStateMachine::DeleteLater(std::unique_ptr<GUIElement> element) {
  if (element) m_detached.push_back(std::move(element));
}

MultiplayerClient* MenuStateMachine::Client() const {
  return m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
}

int MenuStateMachine::PresenterUserId() const {
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  return world != nullptr ? world->GetPresenterUserId() : StateSync::WorldState::kNoPresenter;
}

void MenuStateMachine::SyncMenuStateToPeers() {
  MultiplayerClient* client = Client();
  const IState* front = GetFrontState();
  if (client == nullptr || front == nullptr) return;
  const uint16_t id = front->GetID();
  if (client->GetState() == MultiplayerClient::Recording) {
    // The bare id leaves the high byte 0, so a recording names user 0 as the owner.
    client->UpdateNarrationMenuState(id);
    client->UpdateAreMenusOpen(0, m_menuOpen);
  } else if (client->GetState() == MultiplayerClient::Connected) {
    const int32_t user = client->GetUserId();
    // Only the presenter reports. User 3 with state 4 sends 3 * 256 + 4 = 772, which
    // UpdateNarrationMenuState splits again into 3 and 4.
    if (user >= 0 && user == PresenterUserId()) client->UpdateNarrationMenuState(static_cast<uint16_t>(user * 256 + id));
  }
}

void MenuStateMachine::SyncMenuPanelVisibility() {
  MultiplayerClient* client = Client();
  if (client == nullptr || m_display == nullptr) return;
  const auto mask = static_cast<int32_t>(MenuPanelMask::Build(*m_display, m_menuOpen));
  // The last sent mask starts at 0, so panels that are all closed at first send nothing. Without a
  // client the function returned earlier, so an unsent mask is not remembered as sent.
  if (mask == m_panelMaskSent) return;
  client->UpdateMenuPanelVisibility(static_cast<uint32_t>(mask));
  m_panelMaskSent = mask;
}

// An owner beyond the record's user tables counts as none: nothing of it is
// mirrored.
void MenuStateMachine::UpdateNarrationMenuState(uint16_t ownerAndState) {
  const int32_t byte = ownerAndState >> 8;
  const bool validOwner = byte < StateSync::GlobalStateRecord::kUserSlots;
  const int32_t owner = validOwner ? byte : kNoNarrationOwner;
  const auto id = static_cast<IState::MenuID>(validOwner ? ownerAndState & 0xFF : IState::kIdleState);
  const bool hasMenu = id != IState::kIdleState && id != IState::kProjectViewerState;
  // m_narrationDirty still holds the previous call's answer here. The tool names are cleared when
  // the owner changes or when a menu appears after none was shown, not on each repeated update.
  if (owner != m_narrationOwner || (hasMenu && !m_narrationDirty)) {
    SetNarratorToolNames("", "");
    m_narrationOwner = owner;
  }
  m_narrationDirty = hasMenu;
  m_narrationMenuShown = hasMenu;
  // The same id again keeps the mirrored state and only refreshes it. With no state yet, idle
  // needs no work.
  const bool rebuild = m_narrationState ? m_narrationState->GetID() != id : id != IState::kIdleState;
  if (!rebuild) {
    RefreshNarratedImageMenu();
    return;
  }
  if (id >= kFirstMirroredId && id <= kLastMirroredId) {
    RebuildNarrationMenuState(id);
  } else {
    RetireNarrationMenuState();
  }
}

void MenuStateMachine::RebuildNarrationMenuState(IState::MenuID id) {
  if (m_narrationState) Detach(*m_narrationState);
  // The new state is constructed before the assignment deletes the old one, so both exist for a
  // moment. An id without a maker leaves no narration state.
  m_narrationState = MenuStateFactory::Make(id, this);
  if (!m_narrationState) return;
  m_narrationState->LoadGUI();
  if (GUIElement* root = m_narrationState->GetGUIRoot(); root != nullptr && m_events != nullptr) {
    root->RegisterListeners(m_events, kMenuEventMask);
  }
  // Pausing comes last, so that it also covers the listeners registered just above.
  m_narrationState->Pause();
}

// The state may be the one whose handler is running: it goes at the task
// manager's next completion, holding nothing of the machine meanwhile.
void MenuStateMachine::RetireNarrationMenuState() {
  if (!m_narrationState) return;
  Detach(*m_narrationState);
  // Drops the entries whose task is gone, so the list does not grow with every retired menu.
  std::erase_if(m_retiring, [](const std::weak_ptr<StatePtr>& retiring) { return retiring.expired(); });
  auto held = std::make_shared<StatePtr>(std::move(m_narrationState));
  // The list keeps a weak pointer only; the completion owns the holder, so the holder goes away
  // with its task.
  m_retiring.push_back(held);
  auto* task = new TaskManager::Task([] {});
  task->SetCompletion([held] { held->reset(); });
  TaskManager::GetInstance().AddTask(task);
}

void MenuStateMachine::TellPeersNoProject() {
  MultiplayerClient* client = Client();
  client->UpdateOpenedProject(kNoProjectName);
  client->UpdateAttachedProject(kNoProjectName);
  client->UpdateShaderUniforms("");
  client->UpdateAttachedShaderUniforms("");
  client->UpdateShaderVariant(-1);
  client->UpdateAttachedShaderVariant(-1);
  client->UpdateColorMatrix(glm::ivec4(-1));
  client->UpdateAttachedColorMatrix(glm::ivec4(-1));
  client->UpdateColorPalette(-1);
  client->UpdateNewColorPalette("");
  client->UpdateAttachedColorPalette(-1);
  client->UpdateNewAttachedColorPalette("");
}

// A narration or presentation playing over the project would go on
// replaying into the menus once it is closed.
void MenuStateMachine::StopPlayback() {
  if (m_core == nullptr) return;
  if (NarrationPlayer* narration = m_core->GetNarrationPlayer()) {
    const int state = narration->GetState();
    if (state == NarrationPlayer::Playing || state == NarrationPlayer::Paused) narration->StopPlaying();
  }
  PresentationManager* presentations = m_core->GetPresentationManager();
  if (presentations != nullptr && presentations->GetState() == PresentationManager::Playing) {
    presentations->StopPlaying(false);
  }
}

void MenuStateMachine::CloseProject() {
  if (GUIElement* wrist = m_roots[VirtualDisplay::kWristMenu]) wrist->UnregisterListeners();
  StopPlayback();
  const MultiplayerClient* client = Client();
  if (client != nullptr && client->IsActiveState()) {
    TellPeersNoProject();
    // In a room closing ends here, with the peers told and the stack untouched. A client that is
    // active but not connected, such as a recording one, goes on to close the project's menus
    // itself.
    if (client->GetState() == MultiplayerClient::Connected) return;
  }
  if (VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr) project->SetPlayState(false, true);
  // Popping first puts the main menu directly above the root instead of on top of the closed
  // project's states.
  PopUntil(IState::kIdleState);
  PushState(IState::kMainMenuState);
  if (m_display != nullptr) m_display->SetViewVisible(VirtualDisplay::kMenuView, true);
}

// The line number goes into the unknown-event report, so each of the three overloads names its own
// place.
void MenuStateMachine::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  m_persistentActions.Dispatch(event, kSourceFile, __LINE__);
}

void MenuStateMachine::OnEvent(const NQ::BasicEvents::GUIPress& event) {
  m_persistentPresses.Dispatch(event, kSourceFile, __LINE__);
}

void MenuStateMachine::OnEvent(const NQ::BasicEvents::GUIHover& event) {
  m_persistentHovers.Dispatch(event, kSourceFile, __LINE__);
}
