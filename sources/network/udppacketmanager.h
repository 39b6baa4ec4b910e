#pragma once
// UDPPacketManager: one UDP socket served by two workers. The receive
// worker turns each datagram into a packet on the receive queue; the send
// worker sends the send queue's packets to their endpoints (with the
// broadcast option on for broadcast packets only). A manager built with
// port 0 starts receiving after its first successful send, once the system
// has given the socket a port. The worker reads datagrams in batches, into
// a socket whose system buffer is enlarged, so that a flood is read as fast
// as it comes instead of filling the system's buffer for everyone.
//
// Members and strangers: a manager given a SenderSet keeps the datagrams of
// the senders in it (the members) apart from everyone else's (strangers).
// Members' datagrams go to the receive queue (PopPacket, bounded as ever);
// strangers' to a queue of their own (PopStrangerPacket), bounded in all
// and per address (kStrangerShare), so that one address that floods fills
// only its own share: it never takes a member's place nor another
// stranger's (a discovery request). A stranger's datagram that finds its
// share full is dropped before it is copied. Without a SenderSet every
// sender counts as a member.
//
// Life: construct, Start, run, optionally Stop (the socket is shut down),
// destroy. A stopped manager is never started again.
//
// Threads: the owner calls Start, Stop, PushPacket, PopPacket and the
// counts; the workers touch the socket and the queues only. The receive
// worker's handle is written by Start and by the send worker and joined by
// the destructor after the send worker has been joined.
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "network/fairpacketqueue.h"
#include "network/packetmanager.h"
#include "network/senderset.h"
#include "network/udpsocket.h"

namespace Network {

class UDPPacketManager : public PacketManager {
 public:
  static constexpr size_t kReceiveBufferBytes = 32768;

  // Datagrams one system call takes at most.
  static constexpr int kBatch = 32;
  // Strangers' datagrams queued per address, and in all (or the queue
  // limit when that is smaller): a member's queue may be sized for large
  // messages, the strangers' stays small.
  static constexpr size_t kStrangerShare = 256;
  static constexpr size_t kStrangerLimit = 4096;

  explicit UDPPacketManager(uint16_t port, size_t queueLimit = kDefaultQueueLimit,
                            size_t queueBytes = kDefaultQueueBytes);
  // `members` is read by the receive worker for every datagram; its owner
  // changes it (SenderSet's contract).
  UDPPacketManager(uint16_t port, std::shared_ptr<const SenderSet> members,
                   size_t queueLimit = kDefaultQueueLimit, size_t queueBytes = kDefaultQueueBytes);
  ~UDPPacketManager() override;

  void Start();
  void Stop() override;
  // The socket's local port (0 until bound).
  uint16_t GetPort() const { return m_socket.GetPort(); }
  // The oldest stranger's datagram, or the empty packet; and how many wait.
  Packet PopStrangerPacket();
  uint32_t GetStrangerCount();

 private:
  void ReceiveWorker();
  void SendWorker();
  // Starts the receive worker once; REQUIRES: called by Start or the send
  // worker.
  void StartReceiveWorker();
  // Queues the first `count` datagrams of the batch buffer.
  void QueueBatch(int count);

  UDPSocket m_socket;
  const std::shared_ptr<const SenderSet> m_members;
  FairPacketQueue m_strangers;  // guarded by m_receiveMutex
  std::vector<uint8_t> m_receiveBuffer;  // kBatch places of kReceiveBufferBytes
  std::vector<UDPSocket::Received> m_received;
  std::thread m_sendWorker;
  std::thread m_receiveWorker;
  std::atomic<bool> m_receiveStarted{false};
};

}  // namespace Network
