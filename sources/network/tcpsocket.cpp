/*
 * Runs one own descriptor, used either to listen or to connect out, plus a list of accepted
 * connections. Accepting fills the list, reads and sends refresh a connection's activity time, and
 * closing removes it. m_connectionsMutex guards the list, the accept filter and the number
 * counter, but not the own descriptor, which callers must serialise themselves. Connection numbers
 * identify a connection after its descriptor is gone, since the system reuses descriptor values.
 */
#include "network/tcpsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "misc/consoleline.h"
#include "nqframework/nqbase/nqclock.h"

namespace Network {

namespace {

// Adds O_NONBLOCK to the flags already set, so the others survive. Listen hands this result on as
// its own: 0 for success, 1 for failure.
int SetNonBlocking(int handle) {
  const int flags = ::fcntl(handle, F_GETFL, 0);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
    PrintConsoleLine("ioctlsocket failed with error: %ld", static_cast<long>(errno));
    return 1;
  }
  return 0;
}

// Waits for a non-blocking connect to finish; the connect's own errno
// otherwise (ETIMEDOUT when the time ran out).
int FinishConnect(int handle, int timeoutMs) {
  pollfd entry{handle, POLLOUT, 0};
  const int ready = ::poll(&entry, 1, timeoutMs);
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  // Poll also reports a connect that was refused, so readiness tells only that the attempt ended.
  // SO_ERROR tells how: 0 when connected, ECONNREFUSED when refused.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// The connected peer of `handle`, host order; zeros when there is none.
void ReadPeer(int handle, uint32_t& address, uint16_t& port) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  // A peer can be gone before this call, so zeros are a possible result for an accepted connection
  // too.
  if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sin_family != AF_INET) {
    address = 0;
    port = 0;
    return;
  }
  address = ntohl(peer.sin_addr.s_addr);
  port = ntohs(peer.sin_port);
}

}  // namespace

TCPSocket::TCPSocket(uint16_t firstPort, uint16_t lastPort)
    : m_currentPort(firstPort), m_firstPort(firstPort), m_lastPort(lastPort) {
  Create(firstPort);
}

TCPSocket::~TCPSocket() { CloseAll(); }

// Replaces the own descriptor, so any connection on it ends here. When Bind fails the descriptor
// stays open with m_bound false, which Connect takes as a sign to move to the next port.
void TCPSocket::Create(uint16_t port) {
  if (m_handle >= 0) CloseHandle("closing TCP socket for re-assignment failed with: %d");
  m_currentPort = port;
  m_bound = false;
  m_ownPeer = {};
  m_handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (m_handle < 0) {
    PrintConsoleLine("Error at socket(): %ld", static_cast<long>(errno));
    return;
  }
  // Lets the port be bound again while earlier connections from it linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (port != 0) Bind(port);
}

int TCPSocket::Listen() {
  if (::listen(m_handle, SOMAXCONN) != 0) {
    PrintConsoleLine("listen failed with error: %d", errno);
    CloseHandle("closesocket failed with error: %d");
    return 1;
  }
  return SetNonBlocking(m_handle);
}

int TCPSocket::Accept() {
  if (m_handle < 0) {
    PrintConsoleLine("select() returned with error %d", EBADF);
    return 1;
  }
  pollfd entry{m_handle, POLLIN, 0};
  // A zero timeout makes this a glance, so a caller that holds a lock around Accept does not wait
  // for clients.
  const int ready = ::poll(&entry, 1, 0);
  if (ready < 0) {
    PrintConsoleLine("select() returned with error %d", errno);
    return 1;
  }
  if (ready == 0 || (entry.revents & POLLIN) == 0) return 0;
  for (int taken = 0; taken < kAcceptsPerCall; ++taken) {
    const int result = AcceptOne();
    // 1 means one backlog entry was dealt with, kept or not, so the loop goes on. 0 means nothing
    // more can be taken now, and -1 that the listening descriptor was closed.
    if (result <= 0) return result < 0 ? 1 : 0;
  }
  return 0;
}

int TCPSocket::AcceptOne() {
  // The connection that poll reported may have vanished; since Listen made the descriptor
  // non-blocking, accept then returns EWOULDBLOCK instead of hanging.
  const int connection = ::accept(m_handle, nullptr, nullptr);
  if (connection < 0) {
    // A peer that gave up while queued: the next one.
    if (errno == ECONNABORTED) return 1;
    if (errno == EWOULDBLOCK || errno == EAGAIN) return 0;
    // Out of descriptors or memory for now: the connection waits in the
    // backlog for the next poll, and the port stays open.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      m_peerFailures.Drop("accept failed with error: " + std::to_string(errno));
      return 0;
    }
    PrintConsoleLine("accept failed with error: %d", errno);
    // Other errors end listening: m_handle becomes -1 and later Accept calls return 1 at their
    // first check.
    CloseHandle("closesocket failed with error: %d");
    return -1;
  }
  // Linux does not pass the listening socket's mode on.
  SetNonBlocking(connection);
  Connection accepted{connection, {}, GetTimeMilliseconds()};
  ReadPeer(connection, accepted.peer.address, accepted.peer.port);
  // The filter runs under this lock, so the count it gets matches the list, without the newcomer.
  // It must not call methods that take the same lock, or it would deadlock.
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  if (m_acceptFilter && !m_acceptFilter(accepted.peer.address, m_connections.size())) {
    ::close(connection);
    return 1;
  }
  // Numbered as it joins the list, so a reader of both never sees a
  // number given to a connection the list does not hold yet.
  accepted.peer.number = m_nextNumber++;
  m_connections.push_back(accepted);
  return 1;
}

void TCPSocket::SetAcceptFilter(AcceptFilter filter) {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  m_acceptFilter = std::move(filter);
}

// Tries each local port of the range at most once, starting with the current one. For 5000 to 5002
// that is three attempts, and after 5002 comes 5000. A last port below the first, as in (80, 0),
// gives one attempt. Returns 0 when connected and -1 otherwise.
int TCPSocket::Connect(uint32_t address, uint16_t port, int timeoutMs) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(address);
  server.sin_port = htons(port);
  const int rangeSize = m_lastPort >= m_firstPort ? m_lastPort - m_firstPort + 1 : 1;
  const auto nextPort = [this] {
    return m_currentPort < m_lastPort ? static_cast<uint16_t>(m_currentPort + 1) : m_firstPort;
  };
  for (int attempt = 0; attempt < rangeSize; ++attempt) {
    // A closed connection's descriptor is replaced on the next port.
    if (m_handle < 0) Create(nextPort());
    // Port 0 was never bound on purpose: the system picks a local port during connect.
    if (m_handle >= 0 && (m_currentPort == 0 || m_bound)) {
      SetNonBlocking(m_handle);
      int error = 0;
      if (::connect(m_handle, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        error = errno == EINPROGRESS ? FinishConnect(m_handle, timeoutMs) : errno;
      }
      if (error == 0) {
        ReadPeer(m_handle, m_ownPeer.address, m_ownPeer.port);
        // The number comes from the counter that accepted connections use, so it needs their lock.
        std::lock_guard<std::mutex> lock(m_connectionsMutex);
        m_ownPeer.number = m_nextNumber++;
        return 0;
      }
      m_peerFailures.Drop("connecting TCP socket failed with: " + std::to_string(error));
      // FinishConnect returns its error without always setting errno, and the logging may change
      // it, while LastSocketError reads errno.
      errno = error;
      const SocketError kind = LastSocketError();
      // Another local port helps only when the local side was the trouble. A refused or timed-out
      // connect returns at once.
      if (kind != SocketError::kAddressInUse && kind != SocketError::kNotSocket) {
        // A failed connect leaves the descriptor unusable for another try.
        Create(m_currentPort);
        // Create makes system calls of its own, so the connect's error is put back for the caller.
        errno = error;
        return -1;
      }
    }
    // The local port is taken (bind or connect said so): the next one, after
    // a pause that grows with each try.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt));
    Create(nextPort());
  }
  return -1;
}

// Returns the byte count, 0 when the peer has ended its side, or -1 both when nothing is waiting
// and after a failure. On 0 the descriptor is still open and the caller closes it; after a failure
// it is already closed here.
int TCPSocket::Receive(int connection, uint8_t* buffer, size_t size, Peer& from) {
  if (connection < 0) return -1;
  const ssize_t received = ::recv(connection, buffer, size, 0);
  if (received >= 0) {
    from = PeerOf(connection);
    if (received > 0) NoteActive(connection);
    return static_cast<int>(received);
  }
  if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) return -1;
  m_peerFailures.Drop("Error at TCPSocket's recv(): " + std::to_string(errno));
  CloseConnection(connection, false);
  return -1;
}

int TCPSocket::Send(int connection, const uint8_t* bytes, size_t length) {
  if (connection < 0) {
    // LastSocketError turns this into kNotSocket, which a sender can tell from a full buffer.
    errno = EBADF;
    return -1;
  }
  // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE; otherwise SIGPIPE would by
  // default end the process. The count can be smaller than `length`, and the caller sends the
  // rest.
  const ssize_t sent = ::send(connection, bytes, length, MSG_NOSIGNAL);
  // Skipped on failure, so errno still holds send's error when the caller reads it.
  if (sent > 0) NoteActive(connection);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

void TCPSocket::CloseConnection(int connection, bool shutDownFirst) {
  if (connection < 0) return;
  if (shutDownFirst && ::shutdown(connection, SHUT_WR) != 0) {
    m_peerFailures.Drop("client TCP shutdown failed with error: " + std::to_string(errno));
  }
  // The own descriptor is not in the list. CloseHandle sets it to -1, which makes the next Connect
  // create a socket on the following port of the range.
  if (connection == m_handle) {
    CloseHandle("client TCP closesocket failed with error: %d");
    m_bound = false;
    return;
  }
  if (::close(connection) != 0) PrintConsoleLine("client TCP closesocket failed with error: %d", errno);
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  std::erase_if(m_connections, [connection](const Connection& held) { return held.handle == connection; });
}

void TCPSocket::CloseAll() {
  // The own descriptor is only shut down here; Create or the base destructor closes it. ENOTCONN
  // is expected from a socket that was never connected. Clearing m_bound and the list lets
  // CloseAll run again, as it does after a Stop, without repeating the work.
  if (m_bound && m_handle >= 0 && ::shutdown(m_handle, SHUT_WR) != 0 && errno != ENOTCONN) {
    PrintConsoleLine("TCP shutdown failed with error: %d", errno);
  }
  m_bound = false;
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  for (const Connection& connection : m_connections) {
    if (::shutdown(connection.handle, SHUT_WR) != 0) {
      m_peerFailures.Drop("client TCP shutdown failed with error: " + std::to_string(errno));
    }
    if (::close(connection.handle) != 0) {
      PrintConsoleLine("client TCP closesocket failed with error: %d", errno);
    }
  }
  m_connections.clear();
}

// Returns a copy, so a caller can close connections while looping over it, although each close
// takes the lock and erases from the list.
std::vector<int> TCPSocket::GetConnections() const {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  std::vector<int> handles;
  handles.reserve(m_connections.size());
  for (const Connection& connection : m_connections) handles.push_back(connection.handle);
  return handles;
}

TCPSocket::HeldConnections TCPSocket::GetHeldConnections() const {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  HeldConnections held;
  held.numbers.reserve(m_connections.size());
  for (const Connection& connection : m_connections) held.numbers.push_back(connection.peer.number);
  // Read under the same lock as the list, so the two agree. With numbers 3 and 5 held and next 7,
  // number 6 is no longer to come: it is not an accepted connection still held.
  held.next = m_nextNumber;
  return held;
}

int TCPSocket::HandleOf(uint32_t number) const {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  for (const Connection& held : m_connections) {
    if (held.peer.number == number) return held.handle;
  }
  return -1;
}

std::vector<int> TCPSocket::SilentSince(int64_t sinceMs) const {
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  std::vector<int> silent;
  for (const Connection& held : m_connections) {
    // Strictly older: with sinceMs 15000, a connection last active at 14999 is listed and one at
    // 15000 is not. Accepting sets the first activity time, so a new connection gets the full
    // limit.
    if (held.lastActiveMs < sinceMs) silent.push_back(held.handle);
  }
  return silent;
}

void TCPSocket::NoteActive(int connection) {
  if (connection == m_handle) return;
  const int64_t now = GetTimeMilliseconds();
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  // A connection removed meanwhile matches nothing, and the call has no effect.
  for (Connection& held : m_connections) {
    if (held.handle == connection) held.lastActiveMs = now;
  }
}

TCPSocket::Peer TCPSocket::PeerOf(int connection) const {
  if (connection == m_handle) return m_ownPeer;
  std::lock_guard<std::mutex> lock(m_connectionsMutex);
  for (const Connection& held : m_connections) {
    if (held.handle == connection) return held.peer;
  }
  // An unknown descriptor gets a default Peer instead of an error.
  return {};
}

}  // namespace Network
