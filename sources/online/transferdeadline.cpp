#include "online/transferdeadline.h"

#include <algorithm>

#include "nqframework/nqbase/nqclock.h"

namespace WebUtils {

TransferDeadline::TransferDeadline(const ConnectionSettings& settings)
    : TransferDeadline(settings.m_deadline, settings.m_minimumBytesPerSecond, GetTimeMilliseconds()) {}

TransferDeadline::TransferDeadline(uint32_t graceSeconds, uint64_t minimumBytesPerSecond, int64_t startMs)
    : m_graceSeconds(graceSeconds), m_minimumBytesPerSecond(std::max<uint64_t>(minimumBytesPerSecond, 1)),
      m_startMs(startMs) {}

bool TransferDeadline::IsPassed(uint64_t bytes, int64_t nowMs) const {
  if (m_graceSeconds == 0) return false;
  const uint64_t allowedMs = 1000ull * m_graceSeconds + bytes / m_minimumBytesPerSecond * 1000 +
                             bytes % m_minimumBytesPerSecond * 1000 / m_minimumBytesPerSecond;
  return nowMs > m_startMs && static_cast<uint64_t>(nowMs - m_startMs) > allowedMs;
}

bool TransferDeadline::IsPassedNow(uint64_t bytes) const { return IsPassed(bytes, GetTimeMilliseconds()); }

std::string TransferDeadline::Describe() const {
  const bool inKiB = m_minimumBytesPerSecond % 1024 == 0;
  return std::to_string(m_graceSeconds) + " s plus " +
         std::to_string(inKiB ? m_minimumBytesPerSecond / 1024 : m_minimumBytesPerSecond) +
         (inKiB ? " KiB/s" : " bytes/s");
}

}  // namespace WebUtils
