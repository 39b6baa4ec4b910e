#pragma once
// MenuStateHost: what a menu state asks of the stack that owns it: the Core
// and the event manager its window and receivers use (either may be null in
// a Core without them), the event category its window is registered under,
// and the stack itself for the states that pop themselves or drive it.
#include <cstdint>

class Core;
class MenuStateMachine;
namespace NQ {
class EventManager;
}

class MenuStateHost {
 public:
  // The event category of the menus' windows: widgets send their actions
  // under it and cursors on the menu view are published under it.
  static constexpr uint64_t kMenuEventMask = 1;

  virtual Core* GetCore() const = 0;
  virtual NQ::EventManager* GetEventManager() const = 0;
  virtual MenuStateMachine* GetStateMachine() = 0;

 protected:
  ~MenuStateHost() = default;
};
