/*
 * Wraps one IPv4 descriptor: it binds it, reports its local port, closes it and sorts errno values
 * into the few kinds callers act on. A handle of -1 means no descriptor, and closing restores that
 * value so a later close does nothing.
 */
#include "network/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "misc/consoleline.h"

namespace Network {

// Call it right after the failed call, before anything else can overwrite errno.
SocketError LastSocketError() {
  switch (errno) {
    case 0: return SocketError::kNone;
    case EWOULDBLOCK: return SocketError::kWouldBlock;
    case EADDRINUSE:
    case EADDRNOTAVAIL: return SocketError::kAddressInUse;
    case ENOTSOCK:
    case EBADF: return SocketError::kNotSocket;
    case EACCES:
    case EPERM: return SocketError::kAccessDenied;
    default: return SocketError::kOther;
  }
}

Socket::~Socket() {
  if (m_handle >= 0) ::close(m_handle);
}

uint16_t Socket::GetPort() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (m_handle < 0 || ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return 0;
  }
  return ntohs(local.sin_port);
}

void Socket::CloseHandle(const char* failureFormat) {
  if (m_handle < 0) return;
  if (::close(m_handle) != 0) PrintConsoleLine(failureFormat, errno);
  // Forgotten even when close failed: Linux has released the number by then, and a second close
  // could hit a descriptor opened since.
  m_handle = -1;
}

bool Socket::Bind(uint16_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  // A failure leaves the descriptor open and m_bound untouched, so the caller decides whether to
  // try another port.
  if (::bind(m_handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    PrintConsoleLine("bind failed with error: %d", errno);
    return false;
  }
  m_bound = true;
  return true;
}

}  // namespace Network
