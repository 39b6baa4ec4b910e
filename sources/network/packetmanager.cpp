#include "network/packetmanager.h"

namespace Network {

PacketManager::PacketManager(size_t queueLimit) : m_queueLimit(queueLimit) {}

void PacketManager::WaitUntilSent() {
  std::unique_lock<std::mutex> lock(m_sendMutex);
  m_drained.wait(lock, [this] { return m_sendQueue.empty() || m_stop.load(); });
}

Packet PacketManager::PopPacket() {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  if (m_receiveQueue.empty()) return Packet();
  Packet packet = m_receiveQueue.front();
  m_receiveQueue.pop_front();
  return packet;
}

void PacketManager::PushPacket(const Packet& packet) {
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_sendQueue.size() >= m_queueLimit) {
      m_dropped.Drop("send queue");
      return;
    }
    m_sendQueue.push_back(packet);
  }
  m_queued.notify_one();
}

uint32_t PacketManager::GetReceivedCount() {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  return static_cast<uint32_t>(m_receiveQueue.size());
}

void PacketManager::QueueReceived(const Packet& packet) {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  QueueReceivedLocked(packet);
}

void PacketManager::QueueReceivedLocked(const Packet& packet) {
  if (m_receiveQueue.size() >= m_queueLimit) {
    m_dropped.Drop("receive queue");
    return;
  }
  m_receiveQueue.push_back(packet);
}

bool PacketManager::HasReceiveRoom() {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  return m_receiveQueue.size() < m_queueLimit;
}

void PacketManager::WakeAll() {
  // Taking the lock orders the flag change before a waiter's next check.
  { std::lock_guard<std::mutex> lock(m_sendMutex); }
  m_queued.notify_all();
  m_drained.notify_all();
}

}  // namespace Network
