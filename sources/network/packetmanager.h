#pragma once
// PacketManager: the base of the UDP and TCP packet managers, which move
// Network::Packet values between two locked queues and a socket on worker
// threads of their own. The owner's thread only pushes packets and pops
// received ones; the managers never look inside a packet.
//
// Both queues are bounded in packets and in bytes: a packet that finds its
// queue full is dropped, counted and reported (DroppedInput), so a peer
// that floods us (with datagrams of up to 32 KiB) or a connection that
// stalls cannot grow memory without limit. An owner that moves messages of
// thousands of datagrams sizes both bounds to hold one.
//
// Locks: the receive lock guards the receive queue; the send lock guards
// the send queue, what a subclass keeps with it and the two conditions. No
// code holds both. Owners hold the managers through shared pointers; a
// manager is not copyable.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "network/droppedinput.h"
#include "network/packet.h"

namespace Network {

class PacketManager {
 public:
  static constexpr size_t kDefaultQueueLimit = 4096;
  // As many packets of the largest size a manager reads (a UDP datagram's
  // 32 KiB) or is given (the TCP pieces of an image): the default bounds
  // by count alone.
  static constexpr size_t kDefaultQueueBytes = kDefaultQueueLimit * 32768;

  explicit PacketManager(size_t queueLimit = kDefaultQueueLimit, size_t queueBytes = kDefaultQueueBytes);
  PacketManager(const PacketManager&) = delete;
  PacketManager& operator=(const PacketManager&) = delete;
  virtual ~PacketManager() = default;

  // Blocks while the send queue holds packets and the manager runs.
  virtual void WaitUntilSent();
  // The oldest received packet, or the empty packet (GetData null).
  virtual Packet PopPacket();
  // Queues `packet` (sharing its bytes) for the send worker; a full queue
  // drops it (counted in GetDroppedCount).
  virtual void PushPacket(const Packet& packet);
  virtual void Stop() = 0;
  virtual uint32_t GetReceivedCount();
  // Packets dropped at either queue's bound.
  uint64_t GetDroppedCount() const { return m_dropped.GetCount(); }

 protected:
  // Appends a received packet under the receive lock, within the bound.
  void QueueReceived(const Packet& packet);
  // The same for a caller that holds the receive lock.
  void QueueReceivedLocked(const Packet& packet);
  // Whether the receive queue has room for one more packet. A stream
  // reader waits for room instead of reading: a dropped chunk would break
  // the stream, while an unread one only makes the sender wait.
  bool HasReceiveRoom();
  // Wakes every waiter of both conditions. REQUIRES: send lock not held.
  void WakeAll();
  // The front of the send queue leaves it. REQUIRES: send lock held, queue
  // not empty.
  void PopSendFrontLocked();
  // REQUIRES: send lock held.
  void ClearSendQueueLocked();

  const size_t m_queueLimit;
  const size_t m_queueBytes;
  std::atomic<bool> m_stop{false};

  std::mutex m_receiveMutex;
  std::deque<Packet> m_receiveQueue;  // guarded by m_receiveMutex
  size_t m_receiveBytes = 0;          // guarded by m_receiveMutex

  std::mutex m_sendMutex;
  std::deque<Packet> m_sendQueue;  // guarded by m_sendMutex
  size_t m_sendBytes = 0;          // guarded by m_sendMutex
  std::condition_variable m_queued;
  std::condition_variable m_drained;

  DroppedInput m_dropped{"Packet queue full"};
};

}  // namespace Network
