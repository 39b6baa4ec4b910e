#pragma once
// TCPPacketManager: the TCP side channel, as a client connection to one
// server port or as a server listening on one port. The receive worker
// turns each read (at most 1400 bytes) into a packet that names its
// connection (Packet::GetConnection); there is no framing at this layer.
// While the receive queue is full nothing is read, so a fast sender waits
// instead of losing chunks. A listening manager reads its connections in
// turn and pauses only when none had anything; with an idle limit it ends
// a connection that has sent nothing for that long. The send worker sends each queued packet whole (a short
// send sends the rest) to the server, or on a listening manager to every
// accepted connection. A client that has read nothing for a second queues
// an 8-byte keep-alive of zeros (an empty message to the stream layer),
// unless keep-alives are paused or the last connect failed.
//
// Life: construct, Init, then Listen (server) or Connect (client), run,
// Stop, destroy. Connect may be called again to move to another server
// port: the running connection and its receive worker end first. The
// owner's Stop is final: a later Connect or Listen is refused, and a
// reconnect that the send worker has in progress does not undo it. A
// client's packet whose send failed is sent again on the fresh connection
// a reconnect makes; a reconnect that fails keeps the server endpoint and
// is tried again a second later, the packets waiting in the queue.
//
// Threads: the owner calls Init, Listen, Connect, Stop, PushPacket,
// PopPacket, SetKeepAlivePaused and ClearSendQueue; the send worker
// reconnects after a failed send. Locks, in the order they are taken:
//   m_lifecycleMutex: the worker handles, whether the send worker was
//     started and the final stop. Starting, stopping and joining workers
//     and replacing the connection happen only under it.
//   m_socketMutex: every use of the socket's own descriptor. Workers take
//     it for single non-blocking calls only, never while waiting.
//   the send lock (base class): the send queue and the pending keep-alive.
//   the receive lock (base class): the receive queue; a read chunk is
//     queued under the socket lock.
// The receive worker takes only the socket lock and the queue locks, so a
// lifecycle holder may join it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "network/packetmanager.h"
#include "network/tcpsocket.h"

namespace Network {

class TCPPacketManager : public PacketManager {
 public:
  static constexpr size_t kReceiveBufferBytes = 1400;
  static constexpr int64_t kKeepAliveIntervalMs = 1000;
  static constexpr size_t kKeepAliveBytes = 8;

  // A client over the local port range [firstPort, lastPort]; a listening
  // manager passes (its port, 0).
  TCPPacketManager(uint16_t firstPort, uint16_t lastPort,
                   size_t queueLimit = kDefaultQueueLimit);
  ~TCPPacketManager() override;

  void Init();
  // Listens and starts the accept, receive and send workers; false when
  // listening failed or the manager was stopped.
  bool Listen();
  // Connects to the server endpoint; false when the connect failed (then
  // GetConnectFailed is true and no keep-alives are made) or the manager
  // was stopped.
  bool Connect(uint32_t address, uint16_t port);
  void Stop() override;
  void SetKeepAlivePaused(bool paused) { m_keepAlivePaused = paused; }
  void ClearSendQueue();
  // A listening manager keeps only the connections the filter accepts (see
  // TCPSocket::SetAcceptFilter). Set before Listen.
  void SetAcceptFilter(TCPSocket::AcceptFilter filter) { m_socket.SetAcceptFilter(std::move(filter)); }
  // Ends every accepted connection; the manager goes on listening.
  void DropConnections();
  // Ends the accepted connection with that number, if it is still held.
  void DropConnection(uint32_t number);
  // The accepted connections held now (TCPSocket::GetHeldConnections).
  // Every chunk of a connection that has ended was queued before it ended,
  // so a count of queued chunks read after this covers all of them.
  TCPSocket::HeldConnections GetHeldConnections() const { return m_socket.GetHeldConnections(); }
  // Milliseconds of silence (nothing read from it, nothing sent to it)
  // after which a listening manager ends an accepted connection; 0 (the
  // default) keeps silent connections.
  void SetIdleLimit(int64_t milliseconds) { m_idleLimitMs = milliseconds; }
  bool GetConnectFailed() const { return m_connectFailed; }
  uint32_t GetRemoteAddress() const { return m_remoteAddress; }
  uint16_t GetRemotePort() const { return m_remotePort; }
  uint16_t GetLocalPort();

 private:
  // The own descriptor as a target: the send and receive workers read the
  // current descriptor under the socket lock.
  static constexpr int kOwnSocket = -2;

  void AcceptWorker();
  void ReceiveWorker(std::shared_ptr<std::atomic<bool>> quit);
  void SendWorker();
  // Receives once from `target` and queues what arrived; answers the count
  // (see TCPSocket::Receive).
  int ReceiveOnce(int target, bool accepted, std::vector<uint8_t>& buffer);
  // Ends the accepted connections silent for longer than the idle limit.
  void DropSilentConnections();
  void QueueKeepAlive();
  // Sends all of `packet` to `target`; false after a hard failure.
  bool SendWhole(int target, const Packet& packet);
  // After a failed send on a client: a fresh connection to the same
  // server; false when none was made.
  bool Reconnect();
  // Waits a keep-alive interval, or until the manager stops.
  void PauseBeforeReconnect();
  // REQUIRES: m_lifecycleMutex held.
  void StopReceiveWorkerLocked();
  // REQUIRES: m_lifecycleMutex held.
  void StartReceiveWorkerLocked();
  // REQUIRES: m_lifecycleMutex held. Connects the own socket afresh.
  bool ConnectLocked(uint32_t address, uint16_t port);
  // REQUIRES: m_lifecycleMutex held. The endpoint is the server's and the
  // receive worker runs (its keep-alives drive the reconnects).
  void ServeEndpointLocked(uint32_t address, uint16_t port);

  std::mutex m_lifecycleMutex;
  std::thread m_receiveWorker;                          // guarded by m_lifecycleMutex
  std::shared_ptr<std::atomic<bool>> m_receiveQuit;     // guarded by m_lifecycleMutex
  std::thread m_sendWorker;                             // guarded by m_lifecycleMutex
  std::thread m_acceptWorker;                           // guarded by m_lifecycleMutex
  bool m_finalStop = false;                             // guarded by m_lifecycleMutex
  bool m_everConnected = false;                         // guarded by m_lifecycleMutex

  std::mutex m_socketMutex;
  TCPSocket m_socket;  // own descriptor guarded by m_socketMutex

  std::unique_ptr<Packet> m_pendingKeepAlive;  // guarded by m_sendMutex

  std::atomic<bool> m_listening{false};
  std::atomic<bool> m_connectFailed{false};
  std::atomic<bool> m_keepAlivePaused{false};
  std::atomic<uint32_t> m_remoteAddress{0};
  std::atomic<uint16_t> m_remotePort{0};
  std::atomic<int64_t> m_idleLimitMs{0};
};

}  // namespace Network
