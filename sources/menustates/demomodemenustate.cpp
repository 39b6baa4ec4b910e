#include "menustates/demomodemenustate.h"

#include "configsettings/configmanager.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"

DemoModeMenuState::DemoModeMenuState(MenuStateMachine* machine) : IState(machine) {}

void DemoModeMenuState::Close() {
  if (ConfigManager::GetBoolVariable("demoMode")) return;
  if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) display->ResetPosition(false, false);
}

void DemoModeMenuState::ResetStack(MenuStateMachine* machine) {
  if (machine == nullptr) return;
  machine->Reset();
  machine->PushState<DemoModeMenuState>();
}

void DemoModeMenuState::ResetStack(MenuStateMachine* machine, MenuID over) {
  if (machine == nullptr) return;
  ResetStack(machine);
  machine->PushState(over);
}
