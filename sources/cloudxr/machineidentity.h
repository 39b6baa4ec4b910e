#pragma once
// What the classroom dashboard knows this machine by: the hardware address
// of its first network interface and its computer name. Stateless; any
// thread.
#include <string>

namespace MachineIdentity {

// The first interface in the system's order (getifaddrs) that is not the
// loopback and has a six-byte hardware address, as
// "%02X:%02X:%02X:%02X:%02X:%02X"; "" when there is none or the list cannot
// be read (logged).
std::string ReadMacAddress();
// The host name; "" when it cannot be read.
std::string ComputerName();

}  // namespace MachineIdentity
