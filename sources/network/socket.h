#pragma once
// Socket: the base of the socket wrappers over the POSIX socket interface.
// It owns one descriptor (closed when the wrapper is destroyed) and the
// bound flag. Failures are printed to standard output with errno in place
// of a number and never thrown: the packet managers' workers go on. The
// failures a peer can cause (a datagram too long, a reply to an address
// that takes none, a connection reset) are counted and logged at most once
// a second instead (DroppedInput), so that a peer cannot flood the output.
//
// Threads: see each wrapper. The descriptor is fixed while workers use it;
// only the owner of the wrapper replaces it, with the workers held off.
#include <cstdint>

#include "network/droppedinput.h"

namespace Network {

// The failures the transport tells apart, from errno.
enum class SocketError { kNone, kWouldBlock, kAddressInUse, kNotSocket, kAccessDenied, kOther };
SocketError LastSocketError();

class Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  virtual ~Socket();
  // Ends the socket's traffic; see each wrapper.
  virtual void Close() = 0;
  // The local port from getsockname, host order; 0 when it fails.
  virtual uint16_t GetPort() const;
  virtual bool IsBound() const { return m_bound; }

 protected:
  // Closes the descriptor now (printing the line `failureFormat` with
  // errno when close fails, PrintConsoleLine) and forgets it.
  void CloseHandle(const char* failureFormat);
  // Binds to INADDR_ANY and `port`; prints the line "bind failed with
  // error: %d".
  bool Bind(uint16_t port);

  int m_handle = -1;
  bool m_bound = false;
  // Threads: any (DroppedInput is).
  DroppedInput m_peerFailures{"Socket failures"};
};

}  // namespace Network
