#include "portprobe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// 0 when a socket of `type` binds to `port` on every address, as the
// server's do (its TCP sockets reuse an address left in TIME_WAIT); else
// the errno.
int BindError(int type, uint16_t port) {
  const int handle = ::socket(AF_INET, type, 0);
  if (handle < 0) return errno;
  const int on = 1;
  if (type == SOCK_STREAM) ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  const int error = ::bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
  ::close(handle);
  return error;
}

std::string Described(const char* kind, int port, int error) {
  return std::string("the ") + kind + " port " + std::to_string(port) + ": " + std::strerror(error);
}

}  // namespace

std::string UnboundPort(uint16_t udp, uint16_t tcpBase, int tcpCount) {
  if (const int error = BindError(SOCK_DGRAM, udp)) return Described("UDP", udp, error);
  for (int slot = 0; slot < tcpCount; ++slot) {
    if (const int error = BindError(SOCK_STREAM, static_cast<uint16_t>(tcpBase + slot))) {
      return Described("TCP", tcpBase + slot, error);
    }
  }
  return "";
}
