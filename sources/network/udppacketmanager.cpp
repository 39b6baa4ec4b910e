/*
 * Moves datagrams between one UDP socket and in-memory queues on two threads. Incoming data goes
 * from the socket into a batch buffer and from there, under the receive lock, into the members' or
 * the strangers' queue; outgoing packets are taken from the send queue and sent one by one. Both
 * loops end on the stop flag, and the destructor joins them in a fixed order.
 */
#include "network/udppacketmanager.h"

#include <algorithm>

#include "nqframework/nqbase/nqlog.h"

namespace Network {

namespace {
// How long the receive worker waits for a datagram before it looks at the
// stop flag again.
constexpr int kReceivePollMs = 50;
}  // namespace

UDPPacketManager::UDPPacketManager(uint16_t port, size_t queueLimit, size_t queueBytes)
    : UDPPacketManager(port, nullptr, queueLimit, queueBytes) {}

UDPPacketManager::UDPPacketManager(uint16_t port, std::shared_ptr<const SenderSet> members,
                                   size_t queueLimit, size_t queueBytes)
    : PacketManager(queueLimit, queueBytes),
      m_socket(port),
      m_members(std::move(members)),
      m_strangers(std::min(queueLimit, kStrangerLimit), kStrangerShare) {}

UDPPacketManager::~UDPPacketManager() {
  m_stop = true;
  Log(0, "UDPPacketManager. Waiting for workers to finish");
  WakeAll();
  // The send worker is joined first because it may still assign m_receiveWorker; only afterwards
  // can that handle be tested and joined without a race.
  if (m_sendWorker.joinable()) m_sendWorker.join();
  m_socket.Close();
  if (m_receiveWorker.joinable()) m_receiveWorker.join();
  Log(0, "UDPPacketManager. Done, all workers are deleted");
}

void UDPPacketManager::Start() {
  if (m_sendWorker.joinable() || m_stop) return;
  // Both buffers must have their full size before the receive worker runs, since it hands their
  // raw pointers to the socket: 32 places of 32768 bytes make 1 MiB.
  m_receiveBuffer.assign(kBatch * kReceiveBufferBytes, 0);
  m_received.assign(kBatch, {});
  if (m_socket.IsBound()) StartReceiveWorker();
  m_sendWorker = std::thread(&UDPPacketManager::SendWorker, this);
}

void UDPPacketManager::Stop() {
  m_stop = true;
  m_socket.Close();
  WakeAll();
}

void UDPPacketManager::StartReceiveWorker() {
  // The send worker comes here after every successful send. The exchange lets only the first call
  // through; assigning to a thread that is still joinable would end the program.
  if (m_receiveStarted.exchange(true)) return;
  m_receiveWorker = std::thread(&UDPPacketManager::ReceiveWorker, this);
}

void UDPPacketManager::ReceiveWorker() {
  while (!m_stop && !m_socket.IsClosed()) {
    if (!m_socket.WaitReadable(kReceivePollMs)) continue;
    // Until the socket is empty: one wait per batch only while datagrams come.
    for (int count = kBatch; count == kBatch && !m_stop;) {
      // A full batch suggests that more is waiting. With 70 datagrams queued and no more coming,
      // the calls return 32, 32 and 6, and the 6 leads back to the poll.
      count = m_socket.ReceiveBatch(m_receiveBuffer.data(), kReceiveBufferBytes, m_received.data(), kBatch);
      QueueBatch(count);
    }
  }
}

void UDPPacketManager::QueueBatch(int count) {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  for (int i = 0; i < count; ++i) {
    const UDPSocket::Received& datagram = m_received[static_cast<size_t>(i)];
    // A negative size marks a datagram that was cut short; cast to size_t below it would become a
    // huge length.
    if (datagram.size < 0) continue;
    const uint8_t* bytes = m_receiveBuffer.data() + static_cast<size_t>(i) * kReceiveBufferBytes;
    const bool member = !m_members || m_members->Contains(SenderSet::Key(datagram.address, datagram.port));
    if (!member && !m_strangers.Admits(datagram.address)) {
      m_dropped.Drop("stranger's share of the receive queue");
      continue;
    }
    Packet packet(bytes, static_cast<size_t>(datagram.size));
    packet.SetEndpoint(datagram.port, datagram.address);
    if (member) {
      QueueReceivedLocked(packet);
    } else {
      m_strangers.Push(datagram.address, packet);
    }
  }
}

Packet UDPPacketManager::PopStrangerPacket() {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  return m_strangers.Pop();
}

uint32_t UDPPacketManager::GetStrangerCount() {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  return static_cast<uint32_t>(m_strangers.Size());
}

void UDPPacketManager::SendWorker() {
  while (true) {
    Packet packet;
    {
      std::unique_lock<std::mutex> lock(m_sendMutex);
      while (m_sendQueue.empty()) {
        if (m_stop) return;
        m_drained.notify_all();
        m_queued.wait(lock);
      }
      // Packets still queued when the manager stops are left unsent.
      if (m_stop) return;
      packet = m_sendQueue.front();
      PopSendFrontLocked();
    }
    if (packet.IsBroadcast()) m_socket.SetBroadcast(true);
    const int sent =
        m_socket.Send(packet.GetData(), packet.GetSize(), packet.GetAddress(), packet.GetPort());
    if (sent >= 0 && m_socket.IsBound()) StartReceiveWorker();
    if (packet.IsBroadcast()) m_socket.SetBroadcast(false);
  }
}

}  // namespace Network
