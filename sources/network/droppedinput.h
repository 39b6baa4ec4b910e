#pragma once
// DroppedInput: counts what a receiver throws away (malformed datagrams,
// packets beyond a queue's bound) and logs the reason as a warning at most
// once per second, with the count since the last line, so that a flood of
// hostile input cannot flood the log.
//
// Threads: any; the count and the time of the last line are atomics.
#include <atomic>
#include <cstdint>
#include <string>

namespace Network {

class DroppedInput {
 public:
  explicit DroppedInput(std::string what) : m_what(std::move(what)) {}
  // One more dropped item; `reason` goes into the log line when one is due.
  void Drop(const std::string& reason);
  uint64_t GetCount() const { return m_count.load(); }

 private:
  std::string m_what;
  std::atomic<uint64_t> m_count{0};
  std::atomic<uint64_t> m_unreported{0};
  std::atomic<int64_t> m_lastLogMs{INT64_MIN / 2};
};

}  // namespace Network
