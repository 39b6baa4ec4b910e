#include "network/udppacketmanager.h"

#include "nqframework/nqbase/nqlog.h"

namespace Network {

namespace {
// How long the receive worker waits for a datagram before it looks at the
// stop flag again.
constexpr int kReceivePollMs = 50;
}  // namespace

UDPPacketManager::UDPPacketManager(uint16_t port, size_t queueLimit)
    : PacketManager(queueLimit), m_socket(port) {}

UDPPacketManager::~UDPPacketManager() {
  m_stop = true;
  Log(0, "UDPPacketManager. Waiting for workers to finish");
  WakeAll();
  if (m_sendWorker.joinable()) m_sendWorker.join();
  m_socket.Close();
  if (m_receiveWorker.joinable()) m_receiveWorker.join();
  Log(0, "UDPPacketManager. Done, all workers are deleted");
}

void UDPPacketManager::Start() {
  if (m_sendWorker.joinable() || m_stop) return;
  m_receiveBuffer.assign(kReceiveBufferBytes, 0);
  if (m_socket.IsBound()) StartReceiveWorker();
  m_sendWorker = std::thread(&UDPPacketManager::SendWorker, this);
}

void UDPPacketManager::Stop() {
  m_stop = true;
  m_socket.Close();
  WakeAll();
}

void UDPPacketManager::StartReceiveWorker() {
  if (m_receiveStarted.exchange(true)) return;
  m_receiveWorker = std::thread(&UDPPacketManager::ReceiveWorker, this);
}

void UDPPacketManager::ReceiveWorker() {
  while (!m_stop && !m_socket.IsClosed()) {
    if (!m_socket.WaitReadable(kReceivePollMs)) continue;
    uint32_t address = 0;
    uint16_t port = 0;
    const int received =
        m_socket.Receive(m_receiveBuffer.data(), m_receiveBuffer.size(), address, port);
    if (received < 0) continue;
    Packet packet(m_receiveBuffer.data(), static_cast<size_t>(received));
    packet.SetEndpoint(port, address);
    QueueReceived(packet);
  }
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
      if (m_stop) return;
      packet = m_sendQueue.front();
      m_sendQueue.pop_front();
    }
    if (packet.IsBroadcast()) m_socket.SetBroadcast(true);
    const int sent =
        m_socket.Send(packet.GetData(), packet.GetSize(), packet.GetAddress(), packet.GetPort());
    if (sent >= 0 && m_socket.IsBound()) StartReceiveWorker();
    if (packet.IsBroadcast()) m_socket.SetBroadcast(false);
  }
}

}  // namespace Network
