#pragma once
// DemoModeMenuState: the idle state at the bottom of an emptied menu stack
// when no project menu is shown. It has no window and no actions and never
// pops itself; it gives the machine a front state (type id 0). Closing it
// brings the in-VR display back in front of the viewer, except in demo
// mode (setting "demoMode"), where the display stays where it was put.
//
// Thread: render thread only.
#include "menustates/menustate.h"

class DemoModeMenuState : public MenuState {
 public:
  explicit DemoModeMenuState(MenuStateMachine* machine);

  // Empties the stack of `machine` and pushes the idle state: at start-up,
  // and whenever the open projects are closed or replaced. Nothing for a
  // null machine (a Core without menus).
  static void ResetStack(MenuStateMachine* machine);

  void Close() override;
  MenuID GetTypeId() const override { return kIdleState; }
};
