#pragma once
// TCPMessageAssembler: joins the chunks of the TCP side channel into whole
// messages (u64 dataSize, these 8 bytes included, then the state record).
// The size is taken only from eight whole bytes, however the stream was cut;
// a size of 0 is the keep-alive and carries nothing; a size of 1 to 7 (which
// would never consume its own size field) or above the limit is a broken
// stream: Add answers false and the caller ends the connection. Memory held
// follows what arrived (a growing buffer, at most twice that), never what a
// size field promises, and stays within the limit; a completed message is
// handed on without a copy.
//
// Threads: one thread at a time (the client's frame loop, the server
// thread).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TCPMessageAssembler {
 public:
  static constexpr uint64_t kDefaultMessageLimit = 64ull << 20;

  explicit TCPMessageAssembler(uint64_t messageLimit = kDefaultMessageLimit)
      : m_limit(messageLimit) {}

  // Feeds one chunk; `onMessage` receives each completed message's record
  // bytes (after the 8-byte size). False when the stream is broken; what
  // was buffered is then dropped.
  bool Add(const uint8_t* bytes, size_t size,
           const std::function<void(const uint8_t* record, size_t size)>& onMessage);
  void Reset();
  size_t BufferedBytes() const { return m_buffer.size(); }

 private:
  uint64_t m_limit;
  std::vector<uint8_t> m_buffer;
  uint64_t m_messageSize = 0;  // 0 until the size field is complete
};
