/*
 * Copies bytes into shared, unchanging storage and formats endpoints as text.
 */
#include "network/packet.h"

#include <algorithm>
#include <cstdio>

namespace Network {

Packet::Packet(const void* bytes, size_t length) {
  // The size field has 16 bits: uncut, a length of 65536 would be recorded as 0.
  const size_t kept = std::min<size_t>(length, UINT16_MAX);
  const auto* begin = static_cast<const uint8_t*>(bytes);
  m_data = std::make_shared<const std::vector<uint8_t>>(begin, begin + kept);
  m_size = static_cast<uint16_t>(kept);
}

std::string AddressToText(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(address >> 24),
                static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                static_cast<int>(address & 0xFF));
  return text;
}

std::string EndpointText(const Packet& packet) {
  return "IP: " + AddressToText(packet.GetAddress()) + " Port: " + std::to_string(packet.GetPort());
}

}  // namespace Network
