#include "nqframework/nqbase/nqclock.h"

#include <chrono>

namespace {

// steady_clock counts in integer nanoseconds; converting with duration_cast
// divides without the intermediate product that could overflow.
template <typename Unit>
int64_t SteadyTime() {
  return std::chrono::duration_cast<Unit>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int64_t GetTimeMilliseconds() { return SteadyTime<std::chrono::milliseconds>(); }

int64_t GetTimeMicroseconds() { return SteadyTime<std::chrono::microseconds>(); }
