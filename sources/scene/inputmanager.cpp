/*
 * Routes key, mouse-button and scroll events to the handlers listed under a key code. Events end
 * in Run, which picks the enabled handlers that react and calls them in the order they were
 * registered. Removal moves a handler from the per-key lists to a removed list, and deletion waits
 * until the dispatch depth is back at zero, so a running handler can remove itself.
 */
#include "scene/inputmanager.h"

#include <algorithm>

#include "nqframework/nqgui/nqeventmanager.h"
#include "scene/inputhandler.h"

namespace {
constexpr int32_t kKeyActions = InputHandler::Press | InputHandler::Release | InputHandler::Repeat;

// Key masks may be combined: 5 reacts to press (1) and repeat (4). A scroll mask must be one step
// alone: 24 (8 and 16 together) reacts to neither.
bool Reacts(int32_t mask, int32_t action) {
  if ((mask & action & kKeyActions) != 0) return true;
  return (mask == InputHandler::ScrollUp || mask == InputHandler::ScrollDown) && mask == action;
}
}  // namespace

InputManager::~InputManager() {
  for (auto& [keyCode, handlers] : m_handlers) {
    for (InputHandler* handler : handlers) delete handler;
  }
  DeleteRemoved();
}

void InputManager::SubscribeTo(NQ::EventManager& events) {
  events.Subscribe<NQ::BasicEvents::OnKeyEvent>(this, NQ::kAllEventCategories);
  events.Subscribe<NQ::BasicEvents::OnMouseButtonEvent>(this, NQ::kAllEventCategories);
  events.Subscribe<NQ::BasicEvents::OnScrollEvent>(this, NQ::kAllEventCategories);
}

// Register a handler once only: the entries of the lists are deleted one by one.
void InputManager::RegisterHandler(int32_t keyCode, int32_t, InputHandler* handler) {
  if (handler != nullptr) m_handlers[keyCode].push_back(handler);
}

void InputManager::SetOwnerHandlersEnabled(const void* owner, bool enabled) {
  for (auto& [keyCode, handlers] : m_handlers) {
    for (InputHandler* handler : handlers) {
      if (handler->GetOwner() == owner) handler->SetEnabled(enabled);
    }
  }
}

void InputManager::RemoveOwnerHandlers(const void* owner) {
  for (auto& [keyCode, handlers] : m_handlers) {
    // A partition, not std::remove_if: the tail must still hold the removed pointers for deletion,
    // and the handlers that stay must keep their order.
    auto removed = std::stable_partition(handlers.begin(), handlers.end(),
                                         [owner](const InputHandler* h) { return h->GetOwner() != owner; });
    m_removed.insert(m_removed.end(), removed, handlers.end());
    handlers.erase(removed, handlers.end());
  }
  if (m_dispatchDepth == 0) DeleteRemoved();
}

size_t InputManager::GetHandlerCount(int32_t keyCode) const {
  auto found = m_handlers.find(keyCode);
  return found == m_handlers.end() ? 0 : found->second.size();
}

void InputManager::OnEvent(const NQ::BasicEvents::OnKeyEvent& event) { Dispatch(event.key, event.action); }

void InputManager::OnEvent(const NQ::BasicEvents::OnMouseButtonEvent& event) { Dispatch(event.button, event.action); }

void InputManager::OnEvent(const NQ::BasicEvents::OnScrollEvent& event) {
  // Three deltas of 0.4 sum to 1.2 and give one step up; the extra 0.2 is dropped. The sum is
  // cleared before the handlers run, so a scroll event raised by one of them starts from zero.
  m_scrollAccumulator += event.delta;
  if (m_scrollAccumulator >= 1.0f) {
    m_scrollAccumulator = 0.0f;
    DispatchScroll(InputHandler::ScrollUp);
  }
  if (m_scrollAccumulator <= -1.0f) {
    m_scrollAccumulator = 0.0f;
    DispatchScroll(InputHandler::ScrollDown);
  }
}

void InputManager::Dispatch(int32_t keyCode, int32_t action) {
  Run(keyCode, [action](const InputHandler& handler) { return Reacts(handler.GetActionMask(), action); });
}

void InputManager::DispatchScroll(int32_t step) {
  Run(kScrollKeyCode, [step](const InputHandler& handler) { return handler.GetActionMask() == step; });
}

template <class Select>
void InputManager::Run(int32_t keyCode, Select select) {
  auto found = m_handlers.find(keyCode);
  if (found == m_handlers.end()) return;
  // A handler may dispatch again (a synthetic key): each run keeps its own
  // selection.
  std::vector<InputHandler*> selected;
  // Reuses the buffer of an earlier run; a nested run finds m_selected empty.
  selected.swap(m_selected);
  for (InputHandler* handler : found->second) {
    if (handler->GetEnabled() && select(*handler)) selected.push_back(handler);
  }
  ++m_dispatchDepth;
  for (InputHandler* handler : selected) {
    // Removed by an earlier handler of this run: not called any more.
    if (std::find(m_removed.begin(), m_removed.end(), handler) != m_removed.end()) continue;
    handler->Handle();
  }
  --m_dispatchDepth;
  selected.clear();
  m_selected.swap(selected);
  if (m_dispatchDepth == 0) DeleteRemoved();
}

void InputManager::DeleteRemoved() {
  for (InputHandler* handler : m_removed) delete handler;
  m_removed.clear();
}
