#pragma once
// MenuStateMachine: the stack of menu states. Only the front state is
// updated and hears its window's cursor; the states below it are paused.
// The idle state (DemoModeMenuState) lies at the bottom after every Reset,
// under the menus pushed later.
//
// Pushing logs "PushState: " with the new depth, pauses the front state,
// runs the new state's LoadGUI, registers its window's widgets under
// kMenuEventMask and tells the room's peers the new front state's type id.
// Popping logs "PopState: " with the depth before the pop and resumes the
// state below. Popped states, and the states Reset empties the stack of,
// are deleted by the next OnTick (or the destructor), so a state may pop
// itself, or reset the stack, from inside its own handlers.
//
// Ownership: the machine owns its states. Core, the event manager and the
// virtual display are borrowed and must outlive the machine (any may be
// null in a Core without them).
//
// Thread: render thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "menustates/menustate.h"
#include "menustates/menustatehost.h"

class Core;
class VirtualDisplay;
namespace NQ {
class EventManager;
}

class MenuStateMachine final : public MenuStateHost {
 public:
  MenuStateMachine(Core* core, NQ::EventManager* events, VirtualDisplay* display);
  ~MenuStateMachine();
  MenuStateMachine(const MenuStateMachine&) = delete;
  MenuStateMachine& operator=(const MenuStateMachine&) = delete;

  // A new state of class T (constructed with this machine) on top; returns
  // it, owned by the machine.
  template <class T>
  T* PushState() {
    auto state = std::make_unique<T>(this);
    T* pushed = state.get();
    Push(std::move(state));
    return pushed;
  }
  // Takes the front state off (nothing on an empty stack).
  void PopState();
  // Empties the stack.
  void Reset();
  // The frame's step: the front state's Update, then the deletion of the
  // states taken off since the last tick.
  void OnTick(float dt);

  // The tool list was closed (a click beside it, or its view hidden). The
  // tool list's own state joins here once the persistent menus exist.
  void ToolListClosed() {}

  MenuState* GetFrontState() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
  size_t GetDepth() const { return m_stack.size(); }
  // Whether the front state has type `id`; false on an empty stack.
  bool IsGivenState(int id) const;
  bool IsProjectBaseState() const { return IsGivenState(MenuState::kProjectBaseState); }
  // Exactly one state on the stack.
  bool IsBaseState() const { return m_stack.size() == 1; }

  Core* GetCore() const override { return m_core; }
  NQ::EventManager* GetEventManager() const override { return m_events; }
  VirtualDisplay* GetVirtualDisplay() const { return m_display; }

 private:
  // Its states reach the machine through their host.
  MenuStateMachine* GetStateMachine() override { return this; }
  void Push(std::unique_ptr<MenuState> state);
  void TellPeers(const MenuState& front) const;

  Core* m_core;
  NQ::EventManager* m_events;
  VirtualDisplay* m_display;
  std::vector<std::unique_ptr<MenuState>> m_stack;
  std::vector<std::unique_ptr<MenuState>> m_removed;
};
