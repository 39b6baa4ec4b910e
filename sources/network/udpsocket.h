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
  // What the socket asks the system to hold of datagrams not yet read (the
  // system caps it at its own limit): a burst waits there while the worker
  // catches up, instead of being dropped whoever sent it.
  static constexpr int kSystemReceiveBytes = 4 << 20;

  explicit UDPSocket(uint16_t port);

  // Waits up to `timeoutMs` for a datagram; false when none came or the
  // socket is closed.
  bool WaitReadable(int timeoutMs) const;
  // One datagram of a batch: its sender's address (host order, first octet
  // high) and port, and its length (negative when it was longer than its
  // place: it is cut and counted as a peer's failure).
  struct Received {
    uint32_t address = 0;
    uint16_t port = 0;
    int size = 0;
  };
  // Takes up to `count` datagrams that are waiting, in one system call and
  // without blocking: datagram i lands at buffers + i * size, and what is
  // known of it in received[i]. Returns how many came (0 when none, or on
  // an error, which is counted as a peer's failure).
  int ReceiveBatch(uint8_t* buffers, size_t size, Received* received, int count);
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
