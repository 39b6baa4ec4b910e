/*
 * Routes each refusal warning to the calling thread's counter, or to the log when none is set.
 */
#include "statesync/itemrefusals.h"

#include <cstdarg>
#include <cstdio>

#include "network/droppedinput.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

thread_local Network::DroppedInput* t_counter = nullptr;

}  // namespace

ItemRefusals::Scope::Scope(Network::DroppedInput* counter) : m_previous(t_counter) {
  t_counter = counter;
}

ItemRefusals::Scope::~Scope() { t_counter = m_previous; }

void ItemRefusals::Refuse(const char* format, ...) {
  char warning[256];
  va_list args;
  va_start(args, format);
  // A longer warning is cut to 255 characters and a terminating zero.
  std::vsnprintf(warning, sizeof warning, format, args);
  va_end(args);
  if (t_counter) {
    t_counter->Drop(warning);
    return;
  }
  LOG_WARNING("%s", warning);
}
