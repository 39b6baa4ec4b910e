#pragma once
// IState: one state of the menu stack (MenuStateMachine): the main menu,
// the project viewer, help, tool selection, the colour switch and the
// other menus, and the root state at the bottom. A state owns the GUI tree
// of its menu (its root, drawn into the virtual display's menu view while
// the state is in front), receives the GUI actions of that tree while it is
// in front, and is told when it is covered, uncovered, updated, drawn and
// removed.
//
// Life: the machine constructs the state with itself as owner, hands it
// its toolchain (SetPayload), puts it on top and runs LoadGUI; then it
// registers the GUI tree's widgets under the menu view's category. While
// the state is in front the machine calls Update once per frame and the
// render hooks. A state covered by a newer one is paused until it is
// uncovered. On a pop the machine takes the tree's widgets, the state's
// key handlers and its event subscriptions away, runs OnExit and deletes
// the state at the next OnTick, never inside one of its own handlers.
//
// The disabled flag: IState derives virtually from the event listener
// base, so a concrete state that also derives from NQ::EventListener for
// the GUI actions (its receiver) shares one inactive flag with it. Pause
// sets it, so a paused state's receiver hears nothing.
//
// Ownership: the machine owns its states; a state borrows the machine.
// Thread: render thread only (GL context current while a GUI is loaded,
// drawn or destroyed).
#include <cstdint>
#include <memory>
#include <string>

#include "nqframework/nqgui/nqeventlistener.h"

class Core;
class GUIElement;
class InputManager;
class MenuStateMachine;
class Toolchain;
class VoxelProject;
namespace NQ {
class Camera;
class EventManager;
}  // namespace NQ

class IState : public virtual NQ::EventListenerBase {
 public:
  // The one-byte type ids by which the machine, the navigation bar, peers
  // and narrations tell which menu is open; fixed. No state answers
  // kNoState: the navigation bar marks a button of no state with it.
  enum MenuID : uint8_t {
    kIdleState = 0,  // the root state (and mesh review)
    kMainMenuState = 1,
    kConfigMenuState = 2,
    kProjectBaseState = 3,  // the dense-voxel action menu
    kColorSwitchState = 4,
    kTransferFunctionState = 5,
    kHelpMenuState = 6,
    kProjectViewerState = 7,
    kToolSelectionState = 8,
    kNoState = 9,
    kMultipleChoiceState = 10,
    kSurveyState = 11,
  };

  // `owner` (the stack) owns the state and outlives it.
  explicit IState(MenuStateMachine* owner);
  // Deletes the GUI tree and lets go of the toolchain.
  ~IState() override;
  IState(const IState&) = delete;
  IState& operator=(const IState&) = delete;

  // Builds the state's menu and subscribes its receiver; run once, right
  // after the state became the front state.
  virtual void LoadGUI() = 0;
  // Just before the state leaves the stack.
  virtual void OnExit() {}
  // Once per frame while the state is in front; `dt` in seconds.
  virtual void Update(float dt) { (void)dt; }
  // Mutes the receiver, takes the GUI tree's widgets off the event manager
  // and disables the state's key handlers; Resume undoes it (the tree under
  // the menu view's category).
  virtual void Pause();
  virtual void Resume();
  // While in front, after the machine drew the menus into their views.
  virtual void OnUIPreRender() {}
  virtual void OnUIRender(NQ::Camera* camera) { (void)camera; }
  // Asked of the topmost state above the root that wants it.
  virtual void OnNonUIRender(NQ::Camera* camera) { (void)camera; }
  virtual bool WantsNonUIRender() const { return false; }
  // The state's own way out of its menu; the machine never calls it.
  virtual void Close() {}
  virtual bool ShowsMenuPanel() const { return false; }
  // A host's action, handed through the machine unchanged.
  virtual void OnAction(const std::string& action) { (void)action; }
  virtual MenuID GetID() const { return kIdleState; }
  virtual void SetPayload(std::shared_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }
  virtual void RefreshToolList() {}

  bool IsPaused() const { return IsInactive(); }
  // Null for a state without a menu.
  GUIElement* GetGUIRoot() const { return m_root.get(); }
  MenuStateMachine* GetStateMachine() const { return m_owner; }
  const std::shared_ptr<Toolchain>& GetPayload() const { return m_toolchain; }
  // The owner's services; null where the owner has none.
  Core* GetCore() const;
  NQ::EventManager* GetEventManager() const;
  InputManager* GetInputManager() const;
  // The Core's current volume project; null without one.
  VoxelProject* GetCurrentProject() const;

 protected:
  void SetGUIRoot(std::unique_ptr<GUIElement> root);

 private:
  MenuStateMachine* m_owner;
  std::unique_ptr<GUIElement> m_root;
  std::shared_ptr<Toolchain> m_toolchain;
};
