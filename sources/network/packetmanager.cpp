/*
 * Moves packets through two bounded queues, each under its own mutex: senders push and a
 * subclass's worker takes from the front, while received packets go the other way to the owner.
 * Each queue keeps a running byte total beside its deque, and the two must change under the same
 * lock, since admission is judged from both. A packet that does not fit is dropped and reported
 * instead of blocking the caller.
 */
#include "network/packetmanager.h"

namespace Network {

namespace {

// Whether one more packet of `size` bytes stays within both bounds.
bool Fits(size_t packets, size_t bytes, size_t size, size_t packetLimit, size_t byteLimit) {
  return packets < packetLimit && bytes + size <= byteLimit;
}

}  // namespace

PacketManager::PacketManager(size_t queueLimit, size_t queueBytes)
    : m_queueLimit(queueLimit), m_queueBytes(queueBytes) {}

void PacketManager::WaitUntilSent() {
  std::unique_lock<std::mutex> lock(m_sendMutex);
  // The predicate is tested under the send lock, so a spurious wake goes back to waiting, and a
  // stop ends the wait even with packets left.
  m_drained.wait(lock, [this] { return m_sendQueue.empty() || m_stop.load(); });
}

Packet PacketManager::PopPacket() {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  if (m_receiveQueue.empty()) return Packet();
  Packet packet = m_receiveQueue.front();
  m_receiveQueue.pop_front();
  m_receiveBytes -= packet.GetSize();
  return packet;
}

void PacketManager::PushPacket(const Packet& packet) {
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (!Fits(m_sendQueue.size(), m_sendBytes, packet.GetSize(), m_queueLimit, m_queueBytes)) {
      m_dropped.Drop("send queue");
      return;
    }
    m_sendQueue.push_back(packet);
    m_sendBytes += packet.GetSize();
  }
  // Notified after the lock is released, so the woken worker does not at once block on it.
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
  if (!Fits(m_receiveQueue.size(), m_receiveBytes, packet.GetSize(), m_queueLimit, m_queueBytes)) {
    m_dropped.Drop("receive queue");
    return;
  }
  m_receiveQueue.push_back(packet);
  m_receiveBytes += packet.GetSize();
}

bool PacketManager::HasReceiveRoom() {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  // Asks for 65,535 bytes, whatever the next read will bring. With the default limit of
  // 134,217,728 bytes the answer turns false above 134,152,193 held bytes; with a limit below
  // 65,535 it is false even for an empty queue.
  return Fits(m_receiveQueue.size(), m_receiveBytes, UINT16_MAX, m_queueLimit, m_queueBytes);
}

void PacketManager::PopSendFrontLocked() {
  m_sendBytes -= m_sendQueue.front().GetSize();
  m_sendQueue.pop_front();
}

void PacketManager::ClearSendQueueLocked() {
  m_sendQueue.clear();
  m_sendBytes = 0;
}

void PacketManager::WakeAll() {
  // Taking the lock orders the flag change before a waiter's next check.
  { std::lock_guard<std::mutex> lock(m_sendMutex); }
  m_queued.notify_all();
  m_drained.notify_all();
}

}  // namespace Network
