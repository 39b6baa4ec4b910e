#pragma once
// Runs engine work on a pool thread or in the frame's update so that an
// exception it throws is logged instead of ending the thread or the frame.
#include <exception>

// Logs what `failure` holds as thrown by `what`. Never throws: when memory
// has run out the line may be lost, the caller goes on.
void LogFailure(const char* what, const std::exception_ptr& failure) noexcept;

template <typename F>
void RunGuarded(const char* what, F&& function) noexcept {
  try {
    function();
  } catch (...) {
    LogFailure(what, std::current_exception());
  }
}
