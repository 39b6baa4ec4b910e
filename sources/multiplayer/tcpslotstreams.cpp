/*
 * Keeps one assembler per connection number, created by its first chunk. A broken stream stays in
 * the map as cut off, so Add reports the break just once, until Forget or Reset removes it.
 */
#include "multiplayer/tcpslotstreams.h"

#include <algorithm>

bool TCPSlotStreams::Add(const Network::Packet& chunk, const OnMessage& onMessage) {
  Stream& stream = m_streams.try_emplace(chunk.GetConnection(), m_limit).first->second;
  if (stream.cutOff) return true;
  if (stream.message.Add(chunk.GetData(), chunk.GetSize(), onMessage)) return true;
  stream.cutOff = true;
  return false;
}

size_t TCPSlotStreams::Forget(const Network::TCPSocket::HeldConnections& held) {
  size_t unfinished = 0;
  for (auto it = m_streams.begin(); it != m_streams.end();) {
    const uint32_t number = it->first;
    // Numbers from `held.next` up are too new for `held` to judge. With next 5 and numbers {2, 4},
    // stream 3 has ended and 5 stays.
    const bool ended = number < held.next &&
                       std::find(held.numbers.begin(), held.numbers.end(), number) == held.numbers.end();
    if (!ended) {
      ++it;
      continue;
    }
    if (it->second.message.BufferedBytes() > 0) ++unfinished;
    it = m_streams.erase(it);
  }
  return unfinished;
}

size_t TCPSlotStreams::BufferedBytes() const {
  size_t bytes = 0;
  for (const auto& [number, stream] : m_streams) bytes += stream.message.BufferedBytes();
  return bytes;
}
