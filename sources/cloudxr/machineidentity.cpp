/*
 * Reads the machine's hardware address and host name from the system on each call, caching
 * nothing. Failures come back as empty strings.
 */
#include "cloudxr/machineidentity.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "nqframework/nqbase/nqlog.h"

namespace MachineIdentity {

namespace {

constexpr size_t kHardwareAddressBytes = 6;
// Room for the longest host name and its terminator.
constexpr size_t kComputerNameBytes = 257;

bool IsHardwareInterface(const ifaddrs& entry) {
  // An entry may have no address, and the family must be checked before the cast, since only
  // AF_PACKET entries hold a sockaddr_ll.
  if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != AF_PACKET) return false;
  if ((entry.ifa_flags & IFF_LOOPBACK) != 0) return false;
  const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
  return link->sll_halen == kHardwareAddressBytes;
}

std::string FormatAddress(const unsigned char* bytes) {
  // Six pairs of digits, five colons and the terminator make 18.
  char text[18];
  std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5]);
  return text;
}

}  // namespace

std::string ReadMacAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    LOG_ERROR("Error reading the network interfaces for the machine address");
    return {};
  }
  std::string address;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (!IsHardwareInterface(*entry)) continue;
    address = FormatAddress(reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr)->sll_addr);
    break;
  }
  // The entries belong to the list, so the address is already copied into a string by now.
  freeifaddrs(list);
  return address;
}

std::string ComputerName() {
  char name[kComputerNameBytes] = {};
  // The last byte stays zero, so even a truncated name is terminated.
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

}  // namespace MachineIdentity
