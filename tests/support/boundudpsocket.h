#pragma once
// A UDP socket bound to a loopback address of the caller's choice, for tests
// that play a peer or a stranger by hand. The caller closes it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace testing_support {

inline int BoundUdpSocket(uint32_t address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  return fd;
}

}  // namespace testing_support
