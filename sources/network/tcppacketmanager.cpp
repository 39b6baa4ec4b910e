#include "network/tcppacketmanager.h"

#include <cerrno>
#include <chrono>

#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"

namespace Network {

namespace {

constexpr auto kAcceptPoll = std::chrono::milliseconds(50);
constexpr auto kIdlePause = std::chrono::milliseconds(10);

}  // namespace

TCPPacketManager::TCPPacketManager(uint16_t firstPort, uint16_t lastPort, size_t queueLimit)
    : PacketManager(queueLimit), m_socket(firstPort, lastPort) {}

TCPPacketManager::~TCPPacketManager() {
  {
    std::lock_guard<std::mutex> lock(m_lifecycleMutex);
    m_finalStop = true;
    m_stop = true;
  }
  Log(0, "TCPPacketManager. Waiting for workers to finish");
  WakeAll();
  // The send worker may wait for the lifecycle lock in a reconnect; it sees
  // the final stop there and returns, so it is joined without the lock.
  std::thread sendWorker;
  {
    std::lock_guard<std::mutex> lock(m_lifecycleMutex);
    sendWorker = std::move(m_sendWorker);
  }
  if (sendWorker.joinable()) sendWorker.join();
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  {
    std::lock_guard<std::mutex> socketLock(m_socketMutex);
    m_socket.CloseAll();
  }
  m_remoteAddress = 0;
  m_remotePort = 0;
  StopReceiveWorkerLocked();
  if (m_acceptWorker.joinable()) m_acceptWorker.join();
  Log(0, "TCPPacketManager. Done, all workers are deleted");
  std::lock_guard<std::mutex> sendLock(m_sendMutex);
  m_pendingKeepAlive.reset();
}

void TCPPacketManager::Init() { m_stop = false; }

uint16_t TCPPacketManager::GetLocalPort() {
  std::lock_guard<std::mutex> lock(m_socketMutex);
  return m_socket.GetPort();
}

bool TCPPacketManager::Listen() {
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  if (m_finalStop || m_sendWorker.joinable()) return false;
  {
    std::lock_guard<std::mutex> socketLock(m_socketMutex);
    if (m_socket.Listen() != 0) return false;
  }
  m_listening = true;
  m_acceptWorker = std::thread(&TCPPacketManager::AcceptWorker, this);
  StartReceiveWorkerLocked();
  m_sendWorker = std::thread(&TCPPacketManager::SendWorker, this);
  return true;
}

bool TCPPacketManager::Connect(uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  if (m_finalStop || m_listening) return false;
  if (!ConnectLocked(address, port)) return false;
  if (!m_sendWorker.joinable()) m_sendWorker = std::thread(&TCPPacketManager::SendWorker, this);
  return true;
}

bool TCPPacketManager::ConnectLocked(uint32_t address, uint16_t port) {
  StopReceiveWorkerLocked();
  int result = -1;
  {
    std::lock_guard<std::mutex> socketLock(m_socketMutex);
    // A used descriptor cannot connect again: the old connection ends and
    // a fresh socket takes the next local port.
    if (m_everConnected) m_socket.CloseConnection(m_socket.GetHandle(), true);
    m_everConnected = true;
    result = m_socket.Connect(address, port);
  }
  if (result == -1) {
    m_connectFailed = true;
    m_remoteAddress = 0;
    m_remotePort = 0;
    return false;
  }
  ServeEndpointLocked(address, port);
  return true;
}

void TCPPacketManager::ServeEndpointLocked(uint32_t address, uint16_t port) {
  m_connectFailed = false;
  m_remoteAddress = address;
  m_remotePort = port;
  StartReceiveWorkerLocked();
}

void TCPPacketManager::Stop() {
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  m_finalStop = true;
  m_stop = true;
  WakeAll();
  {
    std::lock_guard<std::mutex> socketLock(m_socketMutex);
    m_socket.CloseAll();
  }
  m_remoteAddress = 0;
  m_remotePort = 0;
  StopReceiveWorkerLocked();
}

void TCPPacketManager::ClearSendQueue() {
  std::lock_guard<std::mutex> lock(m_sendMutex);
  ClearSendQueueLocked();
}

void TCPPacketManager::DropConnections() {
  std::lock_guard<std::mutex> socketLock(m_socketMutex);
  for (int connection : m_socket.GetConnections()) m_socket.CloseConnection(connection, true);
}

void TCPPacketManager::DropConnection(uint32_t number) {
  std::lock_guard<std::mutex> socketLock(m_socketMutex);
  const int connection = m_socket.HandleOf(number);
  if (connection >= 0) m_socket.CloseConnection(connection, true);
}

void TCPPacketManager::DropSilentConnections() {
  const int64_t limit = m_idleLimitMs;
  if (limit <= 0) return;
  std::lock_guard<std::mutex> socketLock(m_socketMutex);
  for (int connection : m_socket.SilentSince(GetTimeMilliseconds() - limit)) {
    m_socket.CloseConnection(connection, true);
  }
}

void TCPPacketManager::StopReceiveWorkerLocked() {
  if (m_receiveQuit) *m_receiveQuit = true;
  if (m_receiveWorker.joinable()) m_receiveWorker.join();
  m_receiveQuit.reset();
}

void TCPPacketManager::StartReceiveWorkerLocked() {
  m_receiveQuit = std::make_shared<std::atomic<bool>>(false);
  m_receiveWorker = std::thread(&TCPPacketManager::ReceiveWorker, this, m_receiveQuit);
}

void TCPPacketManager::AcceptWorker() {
  while (!m_stop) {
    std::this_thread::sleep_for(kAcceptPoll);
    std::lock_guard<std::mutex> socketLock(m_socketMutex);
    m_socket.Accept();
  }
}

int TCPPacketManager::ReceiveOnce(int target, bool accepted, std::vector<uint8_t>& buffer) {
  // The chunk is queued under the socket lock, so no close of its
  // connection comes between its read and its place in the queue.
  std::lock_guard<std::mutex> socketLock(m_socketMutex);
  const int connection = target == kOwnSocket ? m_socket.GetHandle() : target;
  TCPSocket::Peer from;
  const int received = m_socket.Receive(connection, buffer.data(), buffer.size(), from);
  if (received > 0) {
    Packet packet(buffer.data(), static_cast<size_t>(received));
    packet.SetEndpoint(from.port, from.address);
    packet.SetConnection(from.number);
    QueueReceived(packet);
  } else if (received == 0) {
    m_socket.CloseConnection(connection, accepted);
  }
  return received;
}

void TCPPacketManager::QueueKeepAlive() {
  const uint8_t zeros[kKeepAliveBytes] = {};
  auto keepAlive = std::make_unique<Packet>(zeros, sizeof zeros);
  keepAlive->SetEndpoint(m_remotePort, m_remoteAddress);
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_pendingKeepAlive = std::move(keepAlive);
  }
  m_queued.notify_one();
}

void TCPPacketManager::ReceiveWorker(std::shared_ptr<std::atomic<bool>> quit) {
  std::vector<uint8_t> buffer(kReceiveBufferBytes);
  int64_t lastActivity = GetTimeMilliseconds();
  while (!m_stop && !*quit) {
    std::vector<int> targets = m_socket.GetConnections();
    bool accepted = true;
    if (targets.empty()) {
      if (m_listening) {
        std::this_thread::sleep_for(kAcceptPoll);
        continue;
      }
      targets = {kOwnSocket};
      accepted = false;
    }
    bool heard = false;
    for (int target : targets) {
      if (m_stop || *quit) break;
      // A full queue: the chunks wait in the system's buffers, and the
      // sender behind them.
      if (!HasReceiveRoom()) break;
      const int received = ReceiveOnce(target, accepted, buffer);
      if (received > 0) {
        lastActivity = GetTimeMilliseconds();
        heard = true;
        continue;
      }
      if (received < 0 && !m_listening && !m_keepAlivePaused && !m_connectFailed &&
          GetTimeMilliseconds() - lastActivity > kKeepAliveIntervalMs) {
        QueueKeepAlive();
        lastActivity = GetTimeMilliseconds();
      }
    }
    if (m_listening) DropSilentConnections();
    // One pause per pass in which nothing arrived: a silent connection
    // does not slow the reads of a busy one.
    if (!heard) std::this_thread::sleep_for(kIdlePause);
  }
}

bool TCPPacketManager::SendWhole(int target, const Packet& packet) {
  size_t offset = 0;
  while (offset < packet.GetSize()) {
    int sent = -1;
    SocketError error = SocketError::kNone;
    {
      std::lock_guard<std::mutex> socketLock(m_socketMutex);
      const int connection = target == kOwnSocket ? m_socket.GetHandle() : target;
      sent = m_socket.Send(connection, packet.GetData() + offset, packet.GetSize() - offset);
      if (sent < 0) error = LastSocketError();
    }
    if (sent >= 0) {
      offset += static_cast<size_t>(sent);
      continue;
    }
    if (error != SocketError::kWouldBlock) return false;
    if (m_stop) return true;
    std::this_thread::sleep_for(kIdlePause);
  }
  return true;
}

bool TCPPacketManager::Reconnect() {
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  if (m_finalStop) return false;
  const uint32_t address = m_remoteAddress;
  const uint16_t port = m_remotePort;
  if (address == 0 && port == 0) return false;
  if (ConnectLocked(address, port)) return true;
  // The server is away for now (stopped and not yet running again): the
  // endpoint is kept and the receive worker runs on, so the next
  // keep-alive fails to send and tries again, a second later.
  ServeEndpointLocked(address, port);
  return false;
}

void TCPPacketManager::PauseBeforeReconnect() {
  std::unique_lock<std::mutex> lock(m_sendMutex);
  m_queued.wait_for(lock, std::chrono::milliseconds(kKeepAliveIntervalMs), [this] { return m_stop.load(); });
}

void TCPPacketManager::SendWorker() {
  while (true) {
    Packet packet;
    bool fromQueue = false;
    {
      std::unique_lock<std::mutex> lock(m_sendMutex);
      while (m_sendQueue.empty()) {
        if (m_pendingKeepAlive && !m_keepAlivePaused) {
          packet = *m_pendingKeepAlive;
          m_pendingKeepAlive.reset();
          break;
        }
        if (m_stop) return;
        m_drained.notify_all();
        m_queued.wait(lock);
      }
      if (m_stop) return;
      if (!m_sendQueue.empty()) {
        packet = m_sendQueue.front();
        fromQueue = true;
      }
    }
    std::vector<int> targets = m_socket.GetConnections();
    if (targets.empty()) {
      if (m_listening) {
        // Packets wait at the front of the queue until a client connects.
        std::this_thread::sleep_for(kIdlePause);
        continue;
      }
      targets = {kOwnSocket};
    }
    if (targets.front() == kOwnSocket && !SendWhole(kOwnSocket, packet)) {
      // The connection is gone (the server stopped, or the network went):
      // a fresh one, and the packet stays at the front to go first on it,
      // since the stream of the new connection must begin where a message
      // begins. While the server is away the queue waits.
      if (!Reconnect()) PauseBeforeReconnect();
      continue;
    }
    for (int target : targets) {
      if (target == kOwnSocket || SendWhole(target, packet)) continue;
      // One client that cannot be reached loses its connection only.
      std::lock_guard<std::mutex> socketLock(m_socketMutex);
      m_socket.CloseConnection(target, true);
    }
    if (fromQueue) {
      std::lock_guard<std::mutex> lock(m_sendMutex);
      // The owner may have cleared the queue meanwhile.
      if (!m_sendQueue.empty() && m_sendQueue.front().GetData() == packet.GetData()) {
        PopSendFrontLocked();
      }
    }
  }
}

}  // namespace Network
