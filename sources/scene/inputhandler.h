#pragma once
// InputHandler: one reaction to a desktop key, mouse button or scroll step,
// handed to InputManager::RegisterHandler, which owns it from then on.
//
// The action mask says which actions it reacts to: 1 press, 2 release,
// 4 repeat; the scroll key code's handlers use exactly 8 (a step up) or 16
// (a step down). The owner identifies the registrant (a menu, a menu state,
// a project) so that its handlers can be paused or removed together.
//
// Thread: render thread.
#include <cstdint>
#include <functional>
#include <utility>

class InputHandler {
 public:
  enum Action : int32_t { Press = 1, Release = 2, Repeat = 4, ScrollUp = 8, ScrollDown = 16 };

  InputHandler(const void* owner, int32_t actionMask) : m_owner(owner), m_actionMask(actionMask) {}
  virtual ~InputHandler() = default;
  InputHandler(const InputHandler&) = delete;
  InputHandler& operator=(const InputHandler&) = delete;

  virtual void Handle() = 0;

  int32_t GetActionMask() const { return m_actionMask; }
  const void* GetOwner() const { return m_owner; }
  // A disabled handler is passed over by the dispatch.
  bool GetEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }

 private:
  const void* m_owner;
  int32_t m_actionMask;
  bool m_enabled = true;
};

// The usual handler: calls a function.
class FunctionInputHandler : public InputHandler {
 public:
  FunctionInputHandler(const void* owner, int32_t actionMask, std::function<void()> function)
      : InputHandler(owner, actionMask), m_function(std::move(function)) {}
  void Handle() override {
    if (m_function) m_function();
  }

 private:
  std::function<void()> m_function;
};
