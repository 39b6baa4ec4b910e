/*
 * Runs a two-phase loop over each chunk: collect the size field, then the rest of the message,
 * with both kept in one buffer between calls. A chunk may end anywhere or hold several messages.
 */
#include "multiplayer/tcpmessageassembler.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kSizeBytes = 8;
}

void TCPMessageAssembler::Reset() {
  m_buffer.clear();
  m_messageSize = 0;
}

bool TCPMessageAssembler::Add(
    const uint8_t* bytes, size_t size,
    const std::function<void(const uint8_t* record, size_t size)>& onMessage) {
  size_t pos = 0;
  while (pos < size) {
    if (m_messageSize == 0) {
      const size_t take = std::min(kSizeBytes - m_buffer.size(), size - pos);
      m_buffer.insert(m_buffer.end(), bytes + pos, bytes + pos + take);
      pos += take;
      if (m_buffer.size() < kSizeBytes) break;
      uint64_t announced = 0;
      std::memcpy(&announced, m_buffer.data(), kSizeBytes);
      if (announced == 0) {
        m_buffer.clear();  // keep-alive
        continue;
      }
      if (announced < kSizeBytes || announced > m_limit) {
        Reset();
        return false;
      }
      // Nothing is set aside for what is only announced: the buffer grows
      // with what arrives.
      m_messageSize = announced;
    }
    // A size of 12 leaves 4 bytes to take after the field. A size of 8 takes none and completes at
    // once with an empty record.
    const size_t take = static_cast<size_t>(
        std::min<uint64_t>(m_messageSize - m_buffer.size(), size - pos));
    m_buffer.insert(m_buffer.end(), bytes + pos, bytes + pos + take);
    pos += take;
    if (m_buffer.size() == m_messageSize) {
      // State is reset before the callback runs; the record pointer is valid only during that
      // call.
      const std::vector<uint8_t> message = std::move(m_buffer);
      Reset();
      onMessage(message.data() + kSizeBytes, message.size() - kSizeBytes);
    }
  }
  return true;
}
