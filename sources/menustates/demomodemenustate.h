#pragma once
// DemoModeMenuState: the root state (type id 0) at the bottom of every menu
// stack. It has no menu and no actions and never pops itself; it gives the
// machine a front state while no menu is shown. Closing it brings the
// in-VR display back in front of the viewer, except in demo mode (setting
// "demoMode"), where the display stays where it was put.
//
// Thread: render thread only.
#include "menustates/istate.h"

class DemoModeMenuState : public IState {
 public:
  explicit DemoModeMenuState(MenuStateMachine* machine);

  // Empties the stack of `machine` and pushes the root state: at start-up,
  // and whenever the open projects are closed or replaced. Nothing for a
  // null machine (a Core without menus).
  static void ResetStack(MenuStateMachine* machine);
  // The same, then the state of `over` pushed on the root (the main menu
  // after the projects closed, the project viewer when a card opens its
  // projects); only the root when no state class is registered for it.
  static void ResetStack(MenuStateMachine* machine, MenuID over);

  void LoadGUI() override {}
  void Close() override;
  MenuID GetID() const override { return kIdleState; }
};
