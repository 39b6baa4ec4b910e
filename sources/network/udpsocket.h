#pragma once
// UDPSocket: one IPv4 datagram socket in blocking mode, bound to a port when
// one is given (0 leaves the choice to the system at the first send).
//
// Threads: the UDP packet manager's receive worker receives, its send
// worker sends and sets the broadcast option, its owner closes. Close only
// shuts the socket down (waking a blocked receive); the descriptor is
// released when the socket is destroyed, after the workers have been
// joined, so no worker ever uses a descriptor number the system has handed
// out again.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "network/socket.h"

namespace Network {

class UDPSocket : public Socket {
 public:
  explicit UDPSocket(uint16_t port);

  // Waits up to `timeoutMs` for a datagram; false when none came or the
  // socket is closed.
  bool WaitReadable(int timeoutMs) const;
  // recvfrom into `buffer`; the sender's address (host order, first octet
  // high) and port. A negative result counts "Error at recvfrom(): %ld" as
  // a peer's failure. A datagram longer than `size` is cut and reported as
  // a failure.
  int Receive(uint8_t* buffer, size_t size, uint32_t& address, uint16_t& port);
  // sendto; a negative result counts "Error at sendto(): %ld" as a peer's
  // failure (a reply goes where the peer's datagram says it came from). The
  // socket counts as bound afterwards, since the system binds it on the
  // first send.
  int Send(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port);
  void SetBroadcast(bool on);
  void Close() override;
  bool IsClosed() const { return m_closed.load(); }
  bool IsBound() const override { return m_boundAtomic.load(); }

 private:
  std::atomic<bool> m_closed{false};
  std::atomic<bool> m_boundAtomic{false};
};

}  // namespace Network
