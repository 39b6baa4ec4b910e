/*
 * Carries what the menu states share: the GUI tree, pausing, and access to services. Pause and
 * Resume are mirror images over the inactive flag, the tree's listeners and the key handlers, so a
 * change to one needs its match in the other. Services are asked of the owner at each call, which
 * requires a non-null owner.
 */
#include "menustates/istate.h"

#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "scene/inputmanager.h"

IState::IState(MenuStateMachine* owner) : m_owner(owner) {}

IState::~IState() = default;

void IState::Pause() {
  SetInactive(true);
  if (m_root) m_root->UnregisterListeners();
  if (InputManager* input = GetInputManager()) input->SetOwnerHandlersEnabled(this, false);
}

void IState::Resume() {
  SetInactive(false);
  // Without a tree or an event manager only this step is skipped; the flag and the key handlers
  // are still restored.
  if (m_root && GetEventManager() != nullptr) m_root->RegisterListeners(GetEventManager(), MenuStateMachine::kMenuEventMask);
  if (InputManager* input = GetInputManager()) input->SetOwnerHandlersEnabled(this, true);
}

Core* IState::GetCore() const { return m_owner->GetCore(); }

NQ::EventManager* IState::GetEventManager() const { return m_owner->GetEventManager(); }

InputManager* IState::GetInputManager() const { return m_owner->GetInputManager(); }

VoxelProject* IState::GetCurrentProject() const {
  return GetCore() != nullptr ? GetCore()->GetCurrentProject() : nullptr;
}

void IState::SetGUIRoot(std::unique_ptr<GUIElement> root) { m_root = std::move(root); }
