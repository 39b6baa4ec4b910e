#include "network/droppedinput.h"

#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"

namespace Network {

namespace {
constexpr int64_t kLogIntervalMs = 1000;
}

void DroppedInput::Drop(const std::string& reason) {
  ++m_count;
  const uint64_t unreported = ++m_unreported;
  const int64_t now = GetTimeMilliseconds();
  int64_t last = m_lastLogMs.load();
  if (now - last < kLogIntervalMs || !m_lastLogMs.compare_exchange_strong(last, now)) return;
  m_unreported -= unreported;
  Log(1, "%s: %llu dropped (%s)", m_what.c_str(), static_cast<unsigned long long>(unreported),
      reason.c_str());
}

}  // namespace Network
