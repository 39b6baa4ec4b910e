#pragma once
// The checks every engine socket in the user's private folder makes before
// it listens and before it lets a peer in. Any thread.
#include <cstdint>
#include <string>

namespace PrivateSocket {

// Whether an engine already serves `address`. Asked before listening: a
// listener that fails to bind would, on closing, take the socket file of
// the engine that has it away.
bool AddressServed(const std::string& address);

// Whether the peer at the other end of the ipc pipe (nng pipe id) runs as
// our user; `peer` receives its user id (0 when it cannot be read, which
// also answers false).
bool PeerIsOurUser(uint32_t pipeId, uint64_t& peer);

}  // namespace PrivateSocket
