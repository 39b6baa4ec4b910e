#pragma once
// UDPPacketManager: one UDP socket served by two workers. The receive
// worker turns each datagram into a packet on the receive queue; the send
// worker sends the send queue's packets to their endpoints (with the
// broadcast option on for broadcast packets only). A manager built with
// port 0 starts receiving after its first successful send, once the system
// has given the socket a port.
//
// Life: construct, Start, run, optionally Stop (the socket is shut down),
// destroy. A stopped manager is never started again.
//
// Threads: the owner calls Start, Stop, PushPacket, PopPacket and the
// counts; the workers touch the socket and the queues only. The receive
// worker's handle is written by Start and by the send worker and joined by
// the destructor after the send worker has been joined.
#include <cstdint>
#include <thread>
#include <vector>

#include "network/packetmanager.h"
#include "network/udpsocket.h"

namespace Network {

class UDPPacketManager : public PacketManager {
 public:
  static constexpr size_t kReceiveBufferBytes = 32768;

  explicit UDPPacketManager(uint16_t port, size_t queueLimit = kDefaultQueueLimit);
  ~UDPPacketManager() override;

  void Start();
  void Stop() override;
  // The socket's local port (0 until bound).
  uint16_t GetPort() const { return m_socket.GetPort(); }

 private:
  void ReceiveWorker();
  void SendWorker();
  // Starts the receive worker once; REQUIRES: called by Start or the send
  // worker.
  void StartReceiveWorker();

  UDPSocket m_socket;
  std::vector<uint8_t> m_receiveBuffer;
  std::thread m_sendWorker;
  std::thread m_receiveWorker;
  std::atomic<bool> m_receiveStarted{false};
};

}  // namespace Network
