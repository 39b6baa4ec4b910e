#include "menustates/menustatemachine.h"

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqbase/nqlog.h"

MenuStateMachine::MenuStateMachine(Core* core, NQ::EventManager* events, VirtualDisplay* display)
    : m_core(core), m_events(events), m_display(display) {}

// The states' windows and receivers go before the borrowed services do.
MenuStateMachine::~MenuStateMachine() {
  Reset();
  m_removed.clear();
}

void MenuStateMachine::Push(std::unique_ptr<MenuState> state) {
  Log(0, "PushState: %d", static_cast<int>(m_stack.size() + 1));
  if (MenuState* front = GetFrontState()) front->Pause();
  m_stack.push_back(std::move(state));
  MenuState& pushed = *m_stack.back();
  pushed.LoadGUI();
  if (GUIElement* root = pushed.GetGUIRoot(); root != nullptr && m_events != nullptr) {
    root->RegisterListeners(m_events, kMenuEventMask);
  }
  TellPeers(pushed);
}

void MenuStateMachine::PopState() {
  if (m_stack.empty()) return;
  Log(0, "PopState: %d", static_cast<int>(m_stack.size()));
  m_stack.back()->Pause();
  m_removed.push_back(std::move(m_stack.back()));
  m_stack.pop_back();
  if (MenuState* front = GetFrontState()) front->Resume();
}

void MenuStateMachine::Reset() {
  while (!m_stack.empty()) {
    m_stack.back()->Pause();
    m_removed.push_back(std::move(m_stack.back()));
    m_stack.pop_back();
  }
}

void MenuStateMachine::OnTick(float dt) {
  if (MenuState* front = GetFrontState()) front->Update(dt);
  m_removed.clear();
}

bool MenuStateMachine::IsGivenState(int id) const {
  const MenuState* front = GetFrontState();
  return front != nullptr && front->GetTypeId() == id;
}

// The room shows every participant which menu the presenter has open, and
// a narration recording replays it.
void MenuStateMachine::TellPeers(const MenuState& front) const {
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) client->UpdateNarrationMenuState(static_cast<uint16_t>(front.GetTypeId()));
}
