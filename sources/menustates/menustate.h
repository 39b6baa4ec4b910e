#pragma once
// MenuState: one state of the menu stack (MenuStateMachine). A state may own
// the GUI tree of its window (its root, shown on the virtual display's menu
// view while the state is in front) and event receivers of its own.
//
// Life: the machine constructs the state, pushes it and runs LoadGUI; while
// the state is in front the machine calls Update once per frame. A state
// covered by a newer one is paused: its GUI hears no cursor and its
// receivers are muted until it is resumed. The machine deletes popped
// states after the frame's update, never inside one of their handlers.
//
// Thread: render thread only (GL context current while a GUI is loaded,
// drawn or destroyed).
#include <memory>
#include <vector>

class Core;
class GUIElement;
class MenuStateHost;
class MenuStateMachine;
class VoxelProject;
namespace NQ {
class EventListenerBase;
class EventManager;
}  // namespace NQ

class MenuState {
 public:
  // The type ids that peers, narrations and IsGivenState see; fixed.
  enum MenuID : int {
    kIdleState = 0,
    kMainMenuState = 1,
    kProjectBaseState = 3,
    kColorSwitchState = 4,
  };

  // `host` (the stack, MenuStateMachine) owns the state and outlives it.
  explicit MenuState(MenuStateHost* host);
  virtual ~MenuState();
  MenuState(const MenuState&) = delete;
  MenuState& operator=(const MenuState&) = delete;

  // Builds the state's window and subscribes its receivers; run once, right
  // after the push.
  virtual void LoadGUI() {}
  // Once per frame while the state is in front; `dt` in seconds.
  virtual void Update(float dt) { (void)dt; }
  // Mutes the GUI's widgets and the state's receivers (and the reverse).
  virtual void Pause();
  virtual void Resume();
  // The user asked the state to close (a controller's menu button).
  virtual void Close() {}
  virtual MenuID GetTypeId() const = 0;

  bool IsPaused() const { return m_paused; }
  // Null for a state without a window.
  GUIElement* GetGUIRoot() const { return m_root.get(); }
  MenuStateMachine* GetStateMachine() const;
  Core* GetCore() const;
  NQ::EventManager* GetEventManager() const;
  // The Core's current volume project; null without one.
  VoxelProject* GetCurrentProject() const;

 protected:
  void SetGUIRoot(std::unique_ptr<GUIElement> root);
  // A receiver that Pause mutes and Resume unmutes; not owned.
  void AddReceiver(NQ::EventListenerBase* receiver) { m_receivers.push_back(receiver); }

 private:
  MenuStateHost* m_host;
  std::unique_ptr<GUIElement> m_root;
  std::vector<NQ::EventListenerBase*> m_receivers;
  bool m_paused = false;
};
