/*
 * Rethrows a kept exception to sort it by type, and swallows whatever logging throws, since
 * leaving a noexcept function would terminate the program.
 */
#include "taskmanager/guardedcall.h"

#include "nqframework/nqbase/nqlog.h"

void LogFailure(const char* what, const std::exception_ptr& failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    try {
      LOG_ERROR("%s threw an exception: %s", what, e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      LOG_ERROR("%s threw an unknown exception", what);
    } catch (...) {
    }
  }
}
