#pragma once
// TCPSocket: a stream socket over a local port range. On a client its own
// descriptor is the connection to the server; on a server it is the
// listening socket and the accepted connections are kept in a list, in
// accept order, all non-blocking. Each connection's peer is read once,
// with getpeername, when it is accepted or connected: recvfrom names no
// sender on a connected stream, so a read is attributed to that peer. Each
// connection (the own one anew at every connect) also gets a number that
// this socket never gives again, so that a reader tells a stream from the
// one before it even when the system reuses the descriptor.
//
// Threads: the TCP packet manager serialises every use of the own
// descriptor (connect, create, close, send, receive) under its socket lock;
// the connection list has a lock of its own because the accept and receive
// workers change it while both workers read copies of it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "network/socket.h"

namespace Network {

class TCPSocket : public Socket {
 public:
  // Binds to `firstPort` (0: any). A listening socket passes (port, 0).
  TCPSocket(uint16_t firstPort, uint16_t lastPort);
  ~TCPSocket() override;

  // A fresh descriptor bound to `port` (the old one is closed first).
  void Create(uint16_t port);
  // listen, then non-blocking; 0 on success.
  int Listen();
  // Which peers a listening socket keeps: the filter sees the peer's IPv4
  // address (first octet high) and the number of connections already held;
  // a refused connection is closed at once. Without a filter every peer is
  // kept.
  using AcceptFilter = std::function<bool(uint32_t address, size_t held)>;
  void SetAcceptFilter(AcceptFilter filter);
  // Takes every waiting connection without waiting (at most
  // kAcceptsPerCall, so one call stays short): each is kept or refused and
  // closed at once, so a flood from other addresses cannot queue ahead of
  // the peer the filter keeps. 0 when the queue was drained or none
  // waits, 1 on a failure (printed). A failure for want of descriptors or
  // memory leaves the connections waiting and the port listening; any
  // other closes the listening socket.
  int Accept();
  static constexpr int kAcceptsPerCall = 4096;
  // Connects the own descriptor to the server within `timeoutMs`. Every
  // failure is counted as a peer's failure and answered with -1; 0 means
  // connected. A local
  // port in use moves on to the next port of the range (wrapping to the
  // first), for at most one pass over the range with a growing pause.
  int Connect(uint32_t address, uint16_t port, int timeoutMs = 3000);
  // One connection's peer (host order) and its number (0: none).
  struct Peer {
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t number = 0;
  };
  // recv of at most `size` bytes: the count, 0 when the peer ended the
  // connection, -1 when nothing is there or the connection failed (then
  // counted as a peer's failure, closed and dropped). `from` is the
  // connection's peer (zeros for a descriptor this socket does not hold).
  // The own descriptor once closed is never read again and answers -1.
  int Receive(int connection, uint8_t* buffer, size_t size, Peer& from);
  // One send without SIGPIPE; -1 with errno kept on failure (the own
  // descriptor once closed answers -1 and kNotSocket).
  int Send(int connection, const uint8_t* bytes, size_t length);
  // Shuts down (when asked) and closes one connection; the own descriptor
  // is closed and forgotten, an accepted one is dropped from the list.
  void CloseConnection(int connection, bool shutDownFirst);
  // Shuts the own socket down for sending and closes every accepted
  // connection. The own descriptor stays.
  void CloseAll();
  void Close() override { CloseAll(); }
  std::vector<int> GetConnections() const;
  // The accepted connections held now, by number, and the number the next
  // accepted connection will get: a number below `next` that is not held
  // belongs to a connection that has ended.
  struct HeldConnections {
    std::vector<uint32_t> numbers;
    uint32_t next = 1;
  };
  HeldConnections GetHeldConnections() const;
  // The accepted connection with that number; -1 when none is held.
  int HandleOf(uint32_t number) const;
  // The accepted connections on which nothing moved since `sinceMs`
  // (GetTimeMilliseconds; since their accept when nothing moved yet):
  // nothing arrived and nothing could be sent. A peer taking a long
  // transfer from us is not silent, though it says nothing meanwhile.
  std::vector<int> SilentSince(int64_t sinceMs) const;
  int GetHandle() const { return m_handle; }

 private:
  struct Connection {
    int handle = -1;
    Peer peer;
    int64_t lastActiveMs = 0;
  };
  // The peer of `connection` as its descriptor was held.
  Peer PeerOf(int connection) const;
  // Bytes moved on an accepted connection: it is not silent.
  void NoteActive(int connection);
  // Takes one waiting connection: 1 when one was taken or refused, 0 when
  // none waits, -1 on a failure (printed, the socket closed).
  int AcceptOne();

  uint16_t m_currentPort;
  uint16_t m_firstPort;
  uint16_t m_lastPort;
  mutable std::mutex m_connectionsMutex;
  std::vector<Connection> m_connections;  // guarded by m_connectionsMutex
  AcceptFilter m_acceptFilter;            // guarded by m_connectionsMutex
  // The server the own descriptor is connected to; used with it only.
  Peer m_ownPeer;
  uint32_t m_nextNumber = 1;  // guarded by m_connectionsMutex
};

}  // namespace Network
