#pragma once
// WebUtils::TransferDeadline: the overall limit of a transfer that sets no
// fixed deadline of its own. Besides the idle limit (no byte for so long), a
// transfer must keep a pace: it may run for the grace plus the time the
// bytes it has moved so far (sent and received) need at the minimum rate.
// A steady transfer of any size therefore runs to its end, while a peer
// that drips is stopped about the grace after the transfer began. What
// counts is what has arrived, never the length a reply declares: a lying
// Content-Length buys no time.
//
// A plain value; the thread that runs the transfer asks it.
#include <cstdint>
#include <string>

#include "online/connectionsettings.h"

namespace WebUtils {

class TransferDeadline {
 public:
  // Beginning now, with the settings' grace (m_deadline) and minimum rate;
  // a grace of 0 sets no limit.
  explicit TransferDeadline(const ConnectionSettings& settings);
  TransferDeadline(uint32_t graceSeconds, uint64_t minimumBytesPerSecond, int64_t startMs);

  // True once the transfer, having moved `bytes` by `nowMs`
  // (GetTimeMilliseconds), has run longer than they allow.
  bool IsPassed(uint64_t bytes, int64_t nowMs) const;
  bool IsPassedNow(uint64_t bytes) const;
  // The rule for the log: "300 s plus 16 KiB/s".
  std::string Describe() const;

 private:
  uint32_t m_graceSeconds;
  uint64_t m_minimumBytesPerSecond;
  int64_t m_startMs;
};

}  // namespace WebUtils
