/*
 * Asks nng itself on both sides: a throwaway pair-0 socket dials an address, and a pipe's user id
 * is compared with ours.
 */
#include "ipc/channel/privatesocket.h"

#include <unistd.h>

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

namespace PrivateSocket {

bool AddressServed(const std::string& address) {
  nng_socket probe = NNG_SOCKET_INITIALIZER;
  if (nng_pair0_open(&probe) != 0) return false;
  // With no flags the dial is synchronous, so 0 means a listener took it.
  const bool served = nng_dial(probe, address.c_str(), nullptr, 0) == 0;
  nng_close(probe);
  return served;
}

bool PeerIsOurUser(uint32_t pipeId, uint64_t& peer) {
  nng_pipe pipe = NNG_PIPE_INITIALIZER;
  pipe.id = pipeId;
  peer = 0;
  return nng_pipe_get_uint64(pipe, NNG_OPT_IPC_PEER_UID, &peer) == 0 && peer == static_cast<uint64_t>(::geteuid());
}

}  // namespace PrivateSocket
