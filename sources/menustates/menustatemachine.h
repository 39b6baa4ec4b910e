#pragma once
// MenuStateMachine: the one object that decides which menu the user sees.
// It keeps a stack of menu states (IState) whose top, the front state, is
// the visible and interactive menu; the states below it are paused. Beside
// the stack it keeps the roots of the persistent menus drawn into the
// other views of the virtual display (navigation bar, tool bars and menus,
// podium, prompt, tool list, wrist and radial menus), the narration menu
// state (the menu a narration or the presenter has open, mirrored paused),
// and it tells the multiplayer client which menu is open.
//
// Stack: every push and pop writes "PushState: " or "PopState: " and the
// stack size before it to standard output. A popped state is deleted at
// the next OnTick, after that tick's front-state update, so a state may pop
// itself from inside its own handlers; IsDeleteComplete tells whether that
// has happened. Reset deletes every state at once. Popping an empty stack
// does nothing; the pop loops stop at the bottom state.
//
// Per frame (menustatemachineframe.cpp): OnTick updates the front state,
// refreshes the persistent menus, lays out the views and deletes what was
// taken off; OnUIPreRender draws the menus into the display's views;
// OnUIRender and OnNonUIRender draw the display and the states' own parts.
//
// Wiring: Core builds the machine with its main display, then hands it the
// narrator's display and calls InjectCore. Until then the machine has no
// event manager, input manager or Core (the accessors answer null) and the
// stack works without them.
//
// Ownership: the machine owns its states, the narration menu state, the
// persistent roots handed to SetPersistentRoot, the prompt trees, the
// radial menus and the seek thumbnail it loads, the wrist menu's channel
// controls, and the GUI elements handed to DeleteLater. The prompt
// callbacks are copies it keeps until the next Show replaces them.
// Core, the displays, the managers and the toolchain are borrowed (the
// toolchain shared); they must outlive the machine.
//
// Thread: render thread only: host calls and the frame loop.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "menustates/podiumplayback.h"
#include "menustates/seekbarmapping.h"
#include "menustates/seekthumbnail.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqrender/screenbuffersizes.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqvr/vrcontroller.h"

#include <glm/mat4x4.hpp>

class ChannelControls;
class Core;
class GUIElement;
class InputManager;
class MultiplayerClient;
class Tool;
class Toolchain;
class VirtualDisplay;
class VoicePrompt;
namespace NQ {
class Camera;
class EventManager;
}  // namespace NQ
namespace StateSync {
class WorldState;
}  // namespace StateSync

class MenuStateMachine final : public NQ::EventListener<NQ::BasicEvents::GUIAction>,
                               public NQ::EventListener<NQ::BasicEvents::GUIPress>,
                               public NQ::EventListener<NQ::BasicEvents::GUIHover> {
 public:
  static constexpr int kViewCount = 14;
  // The event category of the front state's menu (view 0): its widgets
  // send their actions under it and cursors on the menu view publish
  // under it.
  static constexpr uint64_t kMenuEventMask = 1;
  // The categories of the persistent menus' actions, presses and hovers.
  static constexpr uint64_t kPersistentActionMask = 0xF9A;
  static constexpr uint64_t kPersistentPressMask = 0x802;
  static constexpr uint64_t kPersistentHoverMask = 0x800;
  // The event category of each persistent menu.
  static constexpr uint64_t kNavigationBarCategory = 2;
  static constexpr uint64_t kRightToolMenuCategory = 8;
  static constexpr uint64_t kLeftToolMenuCategory = 16;
  static constexpr uint64_t kWristMenuCategory = 32;
  static constexpr uint64_t kPromptCategory = 128;
  static constexpr uint64_t kRightToolBarCategory = 256;
  static constexpr uint64_t kLeftToolBarCategory = 512;
  static constexpr uint64_t kToolListCategory = 1024;
  static constexpr uint64_t kPodiumCategory = 2048;
  // UpdateCurrentPresentationTime's time that stands for the player's.
  static constexpr float kPlayerTime = -2147483648.0f;
  // The narrator's unregistered copies of the hands' bars and menus.
  static constexpr size_t kNarratorRightToolBar = 0;
  static constexpr size_t kNarratorLeftToolBar = 1;
  static constexpr size_t kNarratorRightToolMenu = 2;
  static constexpr size_t kNarratorLeftToolMenu = 3;
  // The engine key codes of the two control keys, which work the menu
  // button on the desktop (on release).
  static constexpr int32_t kMenuKeyLeft = 36;
  static constexpr int32_t kMenuKeyRight = 37;

  // Loads the radial menu (twice), the seek thumbnail and the tick mark
  // template, and makes the thumbnail's framebuffer, when a GL context is
  // current; without one the machine has none of them.
  explicit MenuStateMachine(VirtualDisplay* display);
  // Every state on the stack, bottom first, leaves as on a pop (without
  // the console line) and is deleted; then the deferred ones.
  ~MenuStateMachine() override;
  MenuStateMachine(const MenuStateMachine&) = delete;
  MenuStateMachine& operator=(const MenuStateMachine&) = delete;

  // Takes Core's event and input managers, registers the menu keys,
  // subscribes the persistent menus' receivers and makes the wrist menu's
  // channel controls.
  void InjectCore(Core* core);
  // The same with the services given one by one (any may be null).
  void InjectServices(Core* core, NQ::EventManager* events, InputManager* input);
  // The toolchain every new state gets as its payload; a toolchain (not
  // null) also rebuilds the persistent menus (ReloadToolbar) with the
  // machine's event manager.
  void SetToolchain(std::shared_ptr<Toolchain> toolchain);
  const std::shared_ptr<Toolchain>& GetToolchain() const { return m_toolchain; }
  // Stores the narrator's display and makes the two remote hands it shows
  // radial markers for ("left", hand 0; "right", hand 1, the right-hand
  // flag set), replacing earlier ones; answers the right hand.
  NQ::VR::IControllerPtr SetNarratorVirtualDisplay(VirtualDisplay* display);
  VirtualDisplay* GetNarratorVirtualDisplay() const { return m_narratorDisplay; }
  // Window and framebuffer sizes, for the main display.
  void UpdateScreenSize(const NQ::ScreenBufferSizes& sizes);

  // A new state of class T (constructed with this machine) on top; returns
  // it, owned by the machine.
  template <class T>
  T* PushState() {
    auto state = std::make_unique<T>(this);
    T* pushed = state.get();
    Push(std::move(state));
    return pushed;
  }
  // The state of the class registered for `id` (MenuStateFactory) on top;
  // null, and nothing pushed, for an id without one.
  IState* PushState(IState::MenuID id);
  // Takes the front state off; a warning and nothing else on an empty
  // stack.
  void PopState();
  // Pops to the project viewer (id 7) while a project is current, else to
  // the root (id 0); stops at the bottom state.
  void PopToProjectViewer();
  // Empties the stack, deleting every state at once.
  void Reset();

  // Null on an empty stack.
  IState* GetFrontState() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
  size_t GetDepth() const { return m_stack.size(); }
  // Whether the front state has type `id`; false on an empty stack.
  bool IsGivenState(IState::MenuID id) const;
  bool IsProjectBaseState() const { return IsGivenState(IState::kProjectBaseState); }
  bool IsProjectViewerState() const { return IsGivenState(IState::kProjectViewerState); }
  // Exactly one state on the stack.
  bool IsBaseState() const { return m_stack.size() == 1; }
  // False from a pop until the next OnTick deleted the popped states.
  bool IsDeleteComplete() const { return m_deleteComplete; }

  bool IsMenuOpen() const { return m_menuOpen; }
  // With `resetPosition` the display comes back in front of the viewer
  // first; the tool list closes either way.
  void SetIsMenuOpen(bool open, bool resetPosition = true);
  void SetMenuButtonEnabled(bool enabled) { m_menuButtonEnabled = enabled; }
  bool IsMenuButtonEnabled() const { return m_menuButtonEnabled; }
  void SetAreHiddenToolsDirty(bool dirty) { m_hiddenToolsDirty = dirty; }
  // Seconds before the prompt view hides by itself; negative for none.
  void SetPromptTimer(float seconds) { m_promptTimer = seconds; }
  float GetPromptTimer() const { return m_promptTimer; }

  // The root drawn into `view` (1 to 13; view 0 shows the front state's),
  // owned by the machine from now on; the one it replaces is deleted.
  void SetPersistentRoot(int view, std::unique_ptr<GUIElement> root);
  // Null for a view without a root; view 0 answers the front state's.
  GUIElement* GetViewRoot(int view) const;
  // Shows `root` in the second hand's radial view when `second`, else the
  // first's, for as long as its owner keeps it: a tool's menu that goes
  // first leaves the view empty, and a tool that outlives the machine has
  // nothing to take back. Replaces the machine's own radial layout.
  void SetRadialMenuRoot(std::weak_ptr<GUIElement> root, bool second);
  GUIElement* GetToolMenuRoot(bool right) const;
  GUIElement* GetPromptRoot() const;
  // Rebuilds the wrist menu (view 9, category 32) from "WristMenu.xml" with
  // the boxes of `channelCount` channels, its width a quarter per channel;
  // one channel, or an attached project, hides view 9 and leaves no wrist
  // menu. The replaced tree goes at the next OnTick.
  void ReloadWristMenu(int channelCount, bool attachedProject);
  // Rebuilds the menus that follow the opened projects: the wrist menu for
  // `channelCount` channels of the main project (none beside an attached
  // project), the project menus of the tracing, transform, ROI and
  // surface-correction tools of both hands (a missing one is skipped), and
  // each hand's current tool shown again.
  void ReloadProjectDependentMenus(int channelCount);
  // The wrist menu's channel controls; null before InjectCore.
  ChannelControls* GetWristMenu() const { return m_channelControls.get(); }
  // Deleted at the next OnTick (an element detached inside its own event).
  void DeleteLater(std::unique_ptr<GUIElement> element);

  // The prompt slot on view 7 (menustatemachineprompts.cpp): one modal
  // prompt at a time. Every Show is refused (false, nothing changed) while
  // view 7 is visible, when the layout cannot be loaded and without a GL
  // context; otherwise the layout's tree becomes the prompt root,
  // registered under the prompt view's event group, the view is shown and
  // placed anew in front of the viewer, and the answer is true. The tree it
  // replaces is deleted at the next OnTick, so a Show from inside one of
  // its events is safe. An option button hides view 7 and queues a copy of
  // its callback with TaskManager::RunOnMainThread: callbacks never run
  // inside the GUI event, and a Show from inside one succeeds.
  using PromptCallback = std::function<void()>;
  using SetterCallback = std::function<void(const NQ::BasicEvents::GUIAction&)>;
  // Half heights of the prompt view.
  static constexpr float kPromptHeight = 0.175f;
  static constexpr float kIconPromptHeight = 0.2625f;
  static constexpr float kNoticeHeight = 0.06f;
  static constexpr float kSetterPromptHeight = 0.2625f;
  static constexpr float kVoicePromptHeight = 0.14f;
  // Kinds of UpdateSetterPromptParameter.
  static constexpr int kSetterSliderValue = 0;
  static constexpr int kSetterPosition = 1;
  static constexpr int kSetterUniformColour = 2;
  static constexpr int kSetterProxyColour = 3;
  // "Prompt.xml": a button per set callback (decline left, accept right),
  // the third one only with callback 3, and the icon beside the message
  // when one is given.
  bool ShowPrompt(const std::string& message, const std::string& title, const std::string& option1Text,
                  const std::string& option2Text, const std::string& option3Text, const PromptCallback& option1,
                  const PromptCallback& option2, const PromptCallback& option3, NQ::TexturePtr icon);
  // A notice: the title alone, hidden once `seconds` have passed (never for
  // 0 or less). The option callbacks keep what they were.
  bool ShowPrompt(const std::string& title, float seconds);
  // The notice that visualisation settings could not be saved, shown for
  // kSettingsNotSavedSeconds: longer than a confirmation, as nothing was.
  static constexpr const char* kSettingsNotSavedText =
      "The settings could not be saved:<n>the project's metadata cannot be written.";
  static constexpr float kSettingsNotSavedSeconds = 4.0f;
  // Saves the visualisation settings of the main and the attached project.
  // When one cannot be written, shows kSettingsNotSavedText and answers
  // false: callers that were to close or replace the projects keep them
  // open, so the unsaved settings are not lost with them.
  bool SaveOpenedProjectsSettings();
  // A layout of the caller's (under the GUI root) whose controls send
  // "prompt_setter" to `action`; "promptOption1" accepts, "promptOption2"
  // cancels.
  bool ShowSetterPrompt(const std::string& layout, const PromptCallback& accept, const PromptCallback& cancel,
                        const SetterCallback& action);
  // "VoicePrompt.xml", which the voice prompt fills and drives.
  bool ShowVoicePrompt(const std::string& prompt, const std::string& option1Text, const std::string& option2Text,
                       const PromptCallback& option1, const PromptCallback& option2);
  // The named label of the prompt tree gets the text; nothing without one.
  void UpdateSetterPromptLabels(const std::pair<std::string, std::string>& label);
  // The named element of the prompt tree: kind 0 a slider's value
  // (values[0]), 1 a draggable's position (values[0..1]), 2 the material's
  // vec3 "u_color" (values[0..2]), 3 the proxy's colour, RGBA in sRGB
  // (values[0..3]). Another kind, an unknown name or fewer values than the
  // kind reads change nothing.
  void UpdateSetterPromptParameter(const std::pair<std::string, std::vector<float>>& parameter, int kind);
  // The dialog that "promptRecord" and "prompt_remove_voice_text" reach
  // (not owned; null: those actions do nothing).
  void SetVoicePrompt(VoicePrompt* prompt) { m_voicePrompt = prompt; }

  // The persistent menus (menustatemachinetools.cpp). ReloadToolbar
  // replaces the navigation bar, both tool bars, the prompt page, the tool
  // list, both tool menus and the podium by fresh trees of their layouts,
  // each registered with `events` (when not null) under its category,
  // loads the narrator's copies (unregistered) and fills the tool list
  // from the toolchain's tools. Nothing without a GL context. The replaced
  // trees go at the next OnTick.
  void ReloadToolbar(NQ::EventManager* events);
  // Equips the named tool on the right (true) or left hand and shows it:
  // the tool bar marks its slot (selected while the hand's tool menu is
  // open, its indicator while closed), the tool menu shows its name, icon
  // and menu (its description when it has no menu handler). The replaced
  // menu content goes at the next OnTick. A name the tool selector does
  // not know is logged as a warning and changes nothing.
  void SetTool(bool right, const std::string& name);
  // Silences the menu handler of the tool the hand holds now.
  void DeactivateToolMenu(bool right);
  // The tool list was closed (a click beside it, or its view hidden): the
  // drop-down buttons of both tool bars are no longer selected.
  void ToolListClosed();
  // Every frame for each tool list item: the hands' markers hidden, the
  // icon grey while the tool is hidden and accented for the hand the list
  // is open for, the item pressable while visible.
  void RefreshToolListItem(GUIElement& item) const;
  // The list's items equip the right (true) or left hand.
  void SetToolListHand(bool primary);
  // The narrator's copy of an item: markers for the narrator's tools.
  void RefreshNarratorToolListItem(GUIElement& item) const;
  void SetNarratorToolNames(const std::string& right, const std::string& left);
  // Null before the first ReloadToolbar.
  GUIElement* GetNarratorCopy(size_t index) const { return m_narratorCopies[index].get(); }

  // The viewer podium (menustatemachinepodium.cpp). ReloadViewerPodium
  // lays the seek bar out for what plays now (segments, tick marks, title,
  // total time); ReloadSeekableUIElements enables and tints the controls
  // that apply to it; UpdateCurrentPresentationTime shows a time
  // (kPlayerTime: the player's) and, when `moveSeekBar`, puts the bar
  // there; `currentItem` -1 stands for the presentation's current one.
  void ReloadViewerPodium();
  void ReloadSeekableUIElements();
  void UpdateCurrentPresentationTime(float seconds = kPlayerTime, bool moveSeekBar = true, int currentItem = -1);
  void UpdatePlaybackSpeed();
  // (item, seconds) of a seek bar position, and back (SeekBarMapping).
  std::pair<int, float> SeekPositionToTime(float position) const;
  float TimeToSeekPosition(float seconds) const;
  // What plays (not owned). Null: the Core's players once a Core is
  // injected, before that the idle view, where nothing plays.
  void SetPodiumPlayback(PodiumPlayback* playback);
  const std::vector<SeekBarMapping::Segment>& GetSceneList() const { return m_sceneList; }
  bool IsSeekHovered() const { return m_seekHovered; }
  float GetSeekPosition() const { return m_seekPosition; }

  Core* GetCore() const { return m_core; }
  NQ::EventManager* GetEventManager() const { return m_events; }
  InputManager* GetInputManager() const { return m_input; }
  VirtualDisplay* GetVirtualDisplay() const { return m_display; }
  SeekThumbnail* GetSeekThumbnail() const { return m_seekThumbnail.get(); }

  // Peers and narration recordings learn the front state's id (after every
  // push and pop).
  void SyncMenuStateToPeers();
  // Sends the menu panel mask (MenuPanelMask) when it changed.
  void SyncMenuPanelVisibility();
  // The menu that a recorded narration or the presenter has open: owner
  // user id in the high byte, type id in the low byte. Ids 1 to 6 build
  // that state paused (its receiver and keys silent); others let the last
  // one go at the task manager's next completion.
  void UpdateNarrationMenuState(uint16_t ownerAndState);
  IState* GetNarrationMenuState() const { return m_narrationState.get(); }
  // The owner UpdateNarrationMenuState last took (kNoNarrationOwner for
  // none) and whether that owner has a menu to mirror (neither no menu nor
  // the project viewer).
  static constexpr int32_t kNoNarrationOwner = -1;
  int32_t GetNarrationOwner() const { return m_narrationOwner; }
  bool IsNarrationMenuShown() const { return m_narrationMenuShown; }
  // The shared project settings arrived: the mirrored image menu refreshes
  // its controls at the next UpdateNarrationMenuState.
  void SetShouldRegenerateNarratorMenu() { m_regenerateNarratorMenu = true; }

  // The narrator's display (menustatemachinenarrator.cpp). The pre-render
  // places it where the owner's menu stands (vanishingly small the first
  // frame it is shown), draws the owner's rays into the geometry renderer,
  // shows the owner's tools and renders views 0 to 5 and 8 from the owner's
  // menu; nothing while this user is the owner. A key-frame video leaves
  // the rays out unless "RenderToolsForScreenshot" is on. The render draws
  // it into the eye of `camera`, then each remote user's open radial menus
  // (the room's peers, and a playing narration's narrator in slot 0) as
  // markers at the pose the hand had when the menu opened.
  void OnNarratorUIPreRender();
  void OnNarratorUIRender(NQ::Camera* camera);
  // The narrator's copy of the right (true) or left tool menu shows the
  // owner's tool of that hand; a name the tool selector does not know
  // leaves the copy as it was.
  void RefreshNarratorToolMenu(bool right);
  // The pose a user's radial menu opened at, as the markers show it.
  const glm::mat4& GetCachedRadialPose(int user, bool right) const;
  // Closing the opened project from the menus: peers are told, and unless
  // in a room the stack goes back to the root and the main menu.
  void CloseProject();
  // Stops a narration that plays or is paused and a playing presentation.
  void StopPlayback();
  // Tells the room that no project is open: no opened or attached project,
  // and no shader, colour or palette state. Requires the Core's client.
  void TellPeersNoProject();

  // The frame's hooks (menustatemachineframe.cpp); `camera` of OnTick is
  // not read.
  void OnTick(float dt, NQ::Camera* camera = nullptr);
  void OnUIPreRender();
  void OnUIRender(NQ::Camera* camera);
  void OnNonUIRender(NQ::Camera* camera);
  // A host's action for the front state, then one cursor release to every
  // category, so that a pressed widget fires.
  void OnAction(const std::string& action);
  // Opens or closes the menus (and pushes the menu the front state leads
  // to); nothing while the menu button is disabled.
  void OnMenuButton();
  // The same, also in demo mode.
  void OnMenuButtonOverrideDemo();

  // The persistent menus' handlers fill these; an action not in them is
  // reported as unknown.
  ActionTable<NQ::BasicEvents::GUIAction>& GetPersistentActions() { return m_persistentActions; }
  ActionTable<NQ::BasicEvents::GUIPress>& GetPersistentPresses() { return m_persistentPresses; }
  ActionTable<NQ::BasicEvents::GUIHover>& GetPersistentHovers() { return m_persistentHovers; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  void OnEvent(const NQ::BasicEvents::GUIPress& event) override;
  void OnEvent(const NQ::BasicEvents::GUIHover& event) override;

 private:
  using StatePtr = std::unique_ptr<IState>;
  // Holds a narration menu state between its release and the completion
  // that deletes it; emptied by whichever comes first, that completion or
  // the machine's destructor.
  using RetiringState = std::shared_ptr<StatePtr>;

  static bool ValidView(int view) { return view >= 0 && view < kViewCount; }
  IState* Push(StatePtr state);
  // Takes a leaving state's widgets, key handlers and subscriptions away.
  void Detach(IState& state);
  // Pops until the front state has `id` or only one state is left.
  void PopUntil(IState::MenuID id);
  void RebuildNarrationMenuState(IState::MenuID id);
  void RetireNarrationMenuState();
  // Core's client; null without a Core.
  MultiplayerClient* Client() const;
  int PresenterUserId() const;

  // OnTick's steps (menustatemachineframe.cpp).
  void SyncPanelsForPeers();
  void MirrorPresenterPanels();
  void LeaveLostProjectViewer();
  void RefreshPinIcons(bool locked) const;
  void RefreshGrabControls() const;
  void RefreshNavigationBar(bool hasProject) const;
  void LayoutViews(float dt) const;
  void DeleteDeferred();
  void SyncMenusOpenBit();
  void CountDownPrompt(float dt);
  void RefreshPodium();
  void RefreshSlotIndicators() const;
  void RefreshHiddenTools();
  void RefreshToolListItems() const;
  // The persistent menus' steps (menustatemachinetools.cpp).
  std::unique_ptr<GUIElement> LoadPersistentMenu(const char* layout, NQ::EventManager* events, uint64_t category);
  void ReplacePersistentRoot(int view, std::unique_ptr<GUIElement> root);
  void BuildToolList();
  std::unique_ptr<GUIElement> MakeToolListItem(const GUIElement& itemTemplate, const Tool& tool, size_t index,
                                               int row, int column) const;
  void ShowToolOnBar(bool right, const Tool& tool);
  void ShowToolMenu(bool right, Tool& tool);
  // Deletes (later) the menus in a hand's tool panel; the handlers holding
  // one of them let go first.
  void ClearToolMenuContent(GUIElement& content);
  void ForgetToolMenu(const GUIElement* root) const;
  GUIElement* ToolListContainer() const;
  GUIElement* ToolBar(bool right) const;
  // The navigation bar's and tool bars' actions
  // (menustatemachinenavigation.cpp).
  void RegisterPersistentActions();
  void OpenOrToggle(IState::MenuID id);
  void OpenImageSettings();
  void PressToolSlot(bool right, size_t slot);
  void OpenToolList(bool right, size_t slot);
  void ChooseFromToolList(bool right, const std::string& tool);
  void ToggleToolMenuLock(bool right);
  void ToggleLocationLock();
  void AskToExitProject();
  void SaveAndExit();
  void GrabMenus(const NQ::BasicEvents::GUIPress& press);
  // The podium's actions and hover (menustatemachinepodium.cpp).
  void RegisterPodiumActions();
  void PodiumNext();
  void PodiumPrevious();
  void PodiumPlayPause();
  void PodiumClose();
  void ToggleMute();
  void ChangeVolume(const NQ::BasicEvents::GUIAction& action);
  void SkipSeconds(float seconds);
  void Seek(const NQ::BasicEvents::GUIAction& action);
  void HoverSeekBar(const NQ::BasicEvents::GUIHover& hover);
  void SetSeekBarThickness(float points) const;
  // While the seek bar is hovered during playback: the picture of the
  // hovered time above the bar, rendered again every frame.
  void ShowSeekThumbnail();
  NQ::TexturePtr SceneNamePicture(int item) const;
  void LayOutSeekBar();
  void ColourTickMarks(int currentItem) const;
  GUIElement* PodiumPart(const char* name) const;
  // OnUIPreRender's draw of one view into its surface.
  void DrawView(int view, bool withCursor) const;
  void SendMenuTransform() const;
  // The narrator's steps (menustatemachinenarrator.cpp).
  void PlaceNarratorDisplay(const StateSync::WorldState& world);
  void DrawOwnerRay(const StateSync::WorldState& world, bool right);
  void FollowOwnerToolNames(const StateSync::WorldState& world);
  void RebuildRootlessNarrationState();
  void DrawNarratorViews() const;
  void DrawNarratorView(int view, GUIElement* root) const;
  void DrawRemoteRadialMenus(const StateSync::WorldState& world, NQ::Camera* camera, int user);
  void RefreshNarratedImageMenu();
  // The prompt slot's steps (menustatemachineprompts.cpp).
  void RegisterPromptActions();
  GUIElement* OpenPrompt(const std::string& layout);
  void ShowPromptView(float height);
  void AnswerPrompt(size_t option);

  Core* m_core = nullptr;
  NQ::EventManager* m_events = nullptr;
  InputManager* m_input = nullptr;
  VirtualDisplay* m_display;
  VirtualDisplay* m_narratorDisplay = nullptr;
  std::shared_ptr<Toolchain> m_toolchain;

  std::vector<StatePtr> m_stack;
  std::vector<StatePtr> m_deferred;
  std::vector<std::unique_ptr<GUIElement>> m_detached;
  // What each view draws; view 0's slot stays empty (the front state's).
  std::array<GUIElement*, kViewCount> m_roots{};
  std::array<std::unique_ptr<GUIElement>, kViewCount> m_ownedRoots;
  std::array<std::unique_ptr<GUIElement>, 2> m_radialMenus;
  // The tools' radial roots once set, indexed as m_radialMenus.
  std::array<std::weak_ptr<GUIElement>, 2> m_toolRadialRoots;
  std::array<bool, 2> m_hasToolRadialRoot{};
  std::unique_ptr<SeekThumbnail> m_seekThumbnail;
  std::unique_ptr<ChannelControls> m_channelControls;

  StatePtr m_narrationState;
  std::vector<std::weak_ptr<StatePtr>> m_retiring;

  ActionTable<NQ::BasicEvents::GUIAction> m_persistentActions;
  ActionTable<NQ::BasicEvents::GUIPress> m_persistentPresses;
  ActionTable<NQ::BasicEvents::GUIHover> m_persistentHovers;

  int32_t m_panelMaskSent = 0;
  bool m_menuOpen = false;
  bool m_menuButtonEnabled = true;
  bool m_deleteComplete = true;
  bool m_hiddenToolsDirty = false;
  bool m_menusShown = false;
  float m_promptTimer = -1.0f;
  std::array<PromptCallback, 3> m_promptCallbacks;
  SetterCallback m_setterCallback;
  VoicePrompt* m_voicePrompt = nullptr;

  std::array<std::unique_ptr<GUIElement>, 4> m_narratorCopies;
  std::string m_narratorRightTool;
  std::string m_narratorLeftTool;
  int32_t m_narrationOwner = kNoNarrationOwner;
  bool m_narrationMenuShown = false;
  bool m_narrationShownAtPreRender = false;
  bool m_narrationDirty = false;
  bool m_regenerateNarratorMenu = false;
  std::shared_ptr<NQ::VR::FakeController> m_remoteLeftHand;
  std::shared_ptr<NQ::VR::FakeController> m_remoteRightHand;
  // Per hand (left, right) and user: the pose the radial menu opened at,
  // and last frame's open bits.
  std::array<std::array<glm::mat4, 32>, 2> m_radialPoses{};
  std::array<uint32_t, 2> m_radialOpenSeen{};
  std::unique_ptr<GUIElement> m_tickTemplate;
  PodiumPlayback m_idlePlayback;
  std::unique_ptr<PodiumPlayback> m_corePlayback;
  PodiumPlayback* m_playback = &m_idlePlayback;
  std::vector<SeekBarMapping::Segment> m_sceneList;
  bool m_seekHovered = false;
  int32_t m_seekHoverCursor = 0;
  float m_seekPosition = 0.0f;
  float m_rememberedGain = 0.0f;
  bool m_pausedBySeek = false;
};
