#include "multiplayer/multiplayerwire.h"

#include <cstdio>
#include <cstring>

#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/recordarchive.h"

namespace MultiplayerWire {

bool IsStateType(uint32_t type) {
  return (type >= 201 && type <= 268) || type == 400 || (type >= 500 && type <= 531) ||
         type == 700;
}

uint32_t AckBitfield(uint32_t ack, const std::deque<uint32_t>& received) {
  uint32_t bits = 0;
  for (uint32_t r : received) {
    const uint32_t bit = ack - r - 1;
    if (bit < 32) bits |= 1u << bit;
  }
  return bits;
}

bool ReadHead(const uint8_t* bytes, size_t size, UDPPacketHeader& header) {
  if (!bytes || size < kHeadBytes || std::memcmp(bytes, kMagic, kMagicBytes) != 0) return false;
  NQ::FileHandle file(new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(bytes), size));
  file.Seek(kMagicBytes);
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(file);
  NQSerialisation::ReadFields(s, header);
  return true;
}

uint32_t AddressFromText(const std::string& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 ||
      b > 255 || c > 255 || d > 255) {
    return 0;
  }
  return (a << 24) | (b << 16) | (c << 8) | d;
}

}  // namespace MultiplayerWire
