#pragma once
// DroppedInput: counts what a receiver throws away (malformed datagrams,
// packets beyond a queue's bound) and logs the reason as a warning at most
// once per second, with the count since the last line, so that a flood of
// hostile input cannot flood the log. While a From scope names the peer
// whose input the thread is reading, the line says which peer sent it.
//
// Threads: any; the count and the time of the last line are atomics; the
// peer in force is the calling thread's own.
#include <atomic>
#include <cstdint>
#include <string>

namespace Network {

class DroppedInput {
 public:
  // Puts `peer` (such as "IP: 10.0.0.1 Port: 5001") in force on this
  // thread for the scope's lifetime: a line then ends with "from <peer>",
  // unless its reason names the peer already. The one before is in force
  // again afterwards.
  class From {
   public:
    explicit From(std::string peer);
    ~From();
    From(const From&) = delete;
    From& operator=(const From&) = delete;

   private:
    std::string m_peer;
    const std::string* m_previous;
  };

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
