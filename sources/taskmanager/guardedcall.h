#pragma once
// Runs engine work on a pool thread or in the frame's update so that an
// exception it throws is logged instead of ending the thread or the frame.
#include <exception>

#include "nqframework/nqbase/nqlog.h"

template <typename F>
void RunGuarded(const char* what, F&& function) {
  try {
    function();
  } catch (const std::exception& e) {
    LOG_ERROR("%s threw an exception: %s", what, e.what());
  } catch (...) {
    LOG_ERROR("%s threw an unknown exception", what);
  }
}
