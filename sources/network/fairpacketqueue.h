#pragma once
// Network::FairPacketQueue: a first-in-first-out queue of packets bounded
// in all and per sender, so that one sender that floods fills only its own
// share and the packets of the others still find room. The sender's key
// is the caller's choice (an address alone, or address and port).
//
// Threads: none of its own and no lock: the owner guards it (the packet
// managers' receive lock).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

#include "network/packet.h"

namespace Network {

class FairPacketQueue {
 public:
  FairPacketQueue(size_t limit, size_t perSender) : m_limit(limit), m_perSender(perSender) {}

  // Whether a packet of `sender` would be taken now: ask before making it.
  bool Admits(uint64_t sender) const;
  // Appends when admitted; false (nothing kept) otherwise.
  bool Push(uint64_t sender, const Packet& packet);
  // The oldest packet, or the empty packet.
  Packet Pop();
  size_t Size() const { return m_packets.size(); }

 private:
  size_t m_limit;
  size_t m_perSender;
  std::deque<std::pair<uint64_t, Packet>> m_packets;
  // Packets queued per sender; senders with none are not kept.
  std::unordered_map<uint64_t, size_t> m_held;
};

}  // namespace Network
