#pragma once
// InputManager: hands the desktop's key, mouse-button and scroll events to
// the handlers that menus, menu states and projects registered for a key
// code. Mouse buttons dispatch under their button number, scroll steps
// under kScrollKeyCode. Fractional wheel movement is summed until it makes
// a whole step.
//
// Core owns it and subscribes its three listener bases to its event
// manager right after building it (SubscribeTo); the bases unsubscribe
// themselves when it is destroyed.
//
// A dispatch first collects the handlers that react, then calls them, so a
// handler may register or remove handlers (its own included) while it
// runs; removed handlers are destroyed once the dispatch is over. A handler
// must not destroy the manager.
//
// Thread: render thread.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class InputHandler;
namespace NQ {
class EventManager;
}

class InputManager : public NQ::EventListener<NQ::BasicEvents::OnKeyEvent>,
                     public NQ::EventListener<NQ::BasicEvents::OnMouseButtonEvent>,
                     public NQ::EventListener<NQ::BasicEvents::OnScrollEvent> {
 public:
  static constexpr int32_t kScrollKeyCode = 79;

  InputManager() = default;
  ~InputManager() override;
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  void SubscribeTo(NQ::EventManager& events);

  // Takes ownership of `handler` and lists it last under `keyCode`. The
  // handler's own action mask decides what it reacts to; `mask` is what
  // the registrant meant and is not stored.
  void RegisterHandler(int32_t keyCode, int32_t mask, InputHandler* handler);
  // Pauses or resumes every handler of `owner`.
  void SetOwnerHandlersEnabled(const void* owner, bool enabled);
  // Destroys every handler of `owner` (a closing menu).
  void RemoveOwnerHandlers(const void* owner);
  size_t GetHandlerCount(int32_t keyCode) const;

  void OnEvent(const NQ::BasicEvents::OnKeyEvent& event) override;
  void OnEvent(const NQ::BasicEvents::OnMouseButtonEvent& event) override;
  void OnEvent(const NQ::BasicEvents::OnScrollEvent& event) override;

  // Calls the handlers of `keyCode` that react to `action`.
  void Dispatch(int32_t keyCode, int32_t action);

 private:
  // Calls the scroll handlers whose mask is exactly `step`.
  void DispatchScroll(int32_t step);
  template <class Select>
  void Run(int32_t keyCode, Select select);
  void DeleteRemoved();

  std::map<int32_t, std::vector<InputHandler*>> m_handlers;
  std::vector<InputHandler*> m_selected;
  // Removed while a dispatch ran: destroyed when it ends.
  std::vector<InputHandler*> m_removed;
  int m_dispatchDepth = 0;
  float m_scrollAccumulator = 0.0f;
};
