/*
 * Keeps a menu state's window and its receivers muted or live together, and answers its questions
 * about the Core, the event manager and the stack by asking the host each time. Nothing of the
 * host's services is cached here, so a state sees a Core injected after its construction.
 */
#include "menustates/menustate.h"

#include "core.h"
#include "menustates/menustatehost.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventlistener.h"

MenuState::MenuState(MenuStateHost* host) : m_host(host) {}

MenuState::~MenuState() = default;

void MenuState::Pause() {
  m_paused = true;
  if (m_root) m_root->UnregisterListeners();
  for (NQ::EventListenerBase* receiver : m_receivers) receiver->SetInactive(true);
}

void MenuState::Resume() {
  m_paused = false;
  // Without an event manager the window stays unregistered, but the receivers below are still
  // unmuted.
  if (m_root && GetEventManager() != nullptr) m_root->RegisterListeners(GetEventManager(), MenuStateHost::kMenuEventMask);
  for (NQ::EventListenerBase* receiver : m_receivers) receiver->SetInactive(false);
}

MenuStateMachine* MenuState::GetStateMachine() const { return m_host->GetStateMachine(); }

Core* MenuState::GetCore() const { return m_host->GetCore(); }

NQ::EventManager* MenuState::GetEventManager() const { return m_host->GetEventManager(); }

VoxelProject* MenuState::GetCurrentProject() const {
  return GetCore() != nullptr ? GetCore()->GetCurrentProject() : nullptr;
}

void MenuState::SetGUIRoot(std::unique_ptr<GUIElement> root) { m_root = std::move(root); }
