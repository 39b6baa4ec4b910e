/*
 * Keeps the queue and the per-sender counts in step: Push raises a count, Pop lowers it, and
 * Admits checks both limits.
 */
#include "network/fairpacketqueue.h"

namespace Network {

bool FairPacketQueue::Admits(uint64_t sender) const {
  if (m_packets.size() >= m_limit) return false;
  const auto held = m_held.find(sender);
  return held == m_held.end() || held->second < m_perSender;
}

bool FairPacketQueue::Push(uint64_t sender, const Packet& packet) {
  if (!Admits(sender)) return false;
  m_packets.emplace_back(sender, packet);
  ++m_held[sender];
  return true;
}

Packet FairPacketQueue::Pop() {
  if (m_packets.empty()) return Packet();
  auto [sender, packet] = std::move(m_packets.front());
  m_packets.pop_front();
  const auto held = m_held.find(sender);
  // Erasing at zero keeps the map from growing with senders that have nothing queued.
  if (held != m_held.end() && --held->second == 0) m_held.erase(held);
  return packet;
}

}  // namespace Network
