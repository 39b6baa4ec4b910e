#include "network/udpsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "misc/consoleline.h"

namespace Network {

UDPSocket::UDPSocket(uint16_t port) {
  m_handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (m_handle < 0) {
    PrintConsoleLine("Error at socket(): %ld", static_cast<long>(errno));
    return;
  }
  if (port != 0 && Bind(port)) m_boundAtomic = true;
}

bool UDPSocket::WaitReadable(int timeoutMs) const {
  if (m_handle < 0 || m_closed) return false;
  pollfd entry{m_handle, POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN) != 0 && !m_closed;
}

int UDPSocket::Receive(uint8_t* buffer, size_t size, uint32_t& address, uint16_t& port) {
  sockaddr_in sender{};
  socklen_t length = sizeof sender;
  const ssize_t received = ::recvfrom(m_handle, buffer, size, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&sender), &length);
  if (received < 0) {
    m_peerFailures.Drop("Error at recvfrom(): " + std::to_string(errno));
    return -1;
  }
  if (static_cast<size_t>(received) > size) {
    m_peerFailures.Drop("Error at recvfrom(): " + std::to_string(EMSGSIZE));
    return -1;
  }
  address = ntohl(sender.sin_addr.s_addr);
  port = ntohs(sender.sin_port);
  return static_cast<int>(received);
}

int UDPSocket::Send(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = htonl(address);
  destination.sin_port = htons(port);
  const ssize_t sent = ::sendto(m_handle, bytes, length, MSG_NOSIGNAL,
                                reinterpret_cast<sockaddr*>(&destination), sizeof destination);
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
  if (m_closed.exchange(true) || m_handle < 0) return;
  // Wakes a receive blocked on the socket; the descriptor itself stays
  // until destruction.
  ::shutdown(m_handle, SHUT_RDWR);
}

}  // namespace Network
