/*
 * Wraps the system calls of one IPv4 datagram socket, turning addresses and ports between host and
 * network order at its edge. Failures never throw: they are printed or counted, and the caller
 * sees a false, zero or negative result. Two atomic flags, closed and bound, let other threads ask
 * for the socket's state without a lock.
 */
#include "network/udpsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <vector>

#include "misc/consoleline.h"

namespace Network {

UDPSocket::UDPSocket(uint16_t port) {
  m_handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (m_handle < 0) {
    PrintConsoleLine("Error at socket(): %ld", static_cast<long>(errno));
    return;
  }
  // Asked for before the bind, so that the larger buffer is in place when the first datagram can
  // arrive. The result is not looked at: after a refusal the socket works on with the size it had.
  const int bytes = kSystemReceiveBytes;
  ::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  if (port != 0 && Bind(port)) m_boundAtomic = true;
}

bool UDPSocket::WaitReadable(int timeoutMs) const {
  if (m_handle < 0 || m_closed) return false;
  pollfd entry{m_handle, POLLIN, 0};
  // The closed flag is read again because Close may have ended the wait, and such a wake-up is no
  // datagram.
  return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN) != 0 && !m_closed;
}

int UDPSocket::ReceiveBatch(uint8_t* buffers, size_t size, Received* received, int count) {
  std::vector<mmsghdr> messages(static_cast<size_t>(count));
  std::vector<iovec> places(static_cast<size_t>(count));
  std::vector<sockaddr_in> senders(static_cast<size_t>(count));
  for (size_t i = 0; i < messages.size(); ++i) {
    places[i] = {buffers + i * size, size};
    messages[i] = {};
    messages[i].msg_hdr.msg_iov = &places[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
  }
  // The socket is in blocking mode, so without MSG_DONTWAIT the call would wait until all `count`
  // places were filled.
  const int taken = ::recvmmsg(m_handle, messages.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  if (taken < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) m_peerFailures.Drop("Error at recvmmsg(): " + std::to_string(errno));
    return 0;
  }
  for (int i = 0; i < taken; ++i) {
    const size_t at = static_cast<size_t>(i);
    received[i].address = ntohl(senders[at].sin_addr.s_addr);
    received[i].port = ntohs(senders[at].sin_port);
    received[i].size = static_cast<int>(messages[at].msg_len);
    // A datagram of 40000 bytes in a place of 32768 reports a length of 32768 and would pass for a
    // whole one but for this flag.
    if ((messages[at].msg_hdr.msg_flags & MSG_TRUNC) != 0) {
      m_peerFailures.Drop("Error at recvmmsg(): " + std::to_string(EMSGSIZE));
      received[i].size = -1;
    }
  }
  return taken;
}

int UDPSocket::Send(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = htonl(address);
  destination.sin_port = htons(port);
  const ssize_t sent = ::sendto(m_handle, bytes, length, MSG_NOSIGNAL,
                                reinterpret_cast<sockaddr*>(&destination), sizeof destination);
  // Set whatever sendto answered, which is why the packet manager also tests the result before it
  // starts receiving.
  m_boundAtomic = true;
  if (sent < 0) {
    m_peerFailures.Drop("Error at sendto(): " + std::to_string(errno));
    return -1;
  }
  return static_cast<int>(sent);
}

void UDPSocket::SetBroadcast(bool on) {
  const int value = on ? 1 : 0;
  if (::setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
    PrintConsoleLine("setsockopt failed with error: %d", errno);
  }
}

void UDPSocket::Close() {
  // Only the first call acts; the manager's Stop and its destructor may both close.
  if (m_closed.exchange(true) || m_handle < 0) return;
  // Wakes a receive blocked on the socket; the descriptor itself stays
  // until destruction.
  ::shutdown(m_handle, SHUT_RDWR);
}

}  // namespace Network
