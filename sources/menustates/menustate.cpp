#include "menustates/menustate.h"

#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventlistener.h"

MenuState::MenuState(MenuStateMachine* machine) : m_machine(machine) {}

MenuState::~MenuState() = default;

void MenuState::Pause() {
  m_paused = true;
  if (m_root) m_root->UnregisterListeners();
  for (NQ::EventListenerBase* receiver : m_receivers) receiver->SetInactive(true);
}

void MenuState::Resume() {
  m_paused = false;
  if (m_root && GetEventManager() != nullptr) m_root->RegisterListeners(GetEventManager(), MenuStateMachine::kMenuEventMask);
  for (NQ::EventListenerBase* receiver : m_receivers) receiver->SetInactive(false);
}

Core* MenuState::GetCore() const { return m_machine->GetCore(); }

NQ::EventManager* MenuState::GetEventManager() const { return m_machine->GetEventManager(); }

VoxelProject* MenuState::GetCurrentProject() const {
  return GetCore() != nullptr ? GetCore()->GetCurrentProject() : nullptr;
}

void MenuState::SetGUIRoot(std::unique_ptr<GUIElement> root) { m_root = std::move(root); }
