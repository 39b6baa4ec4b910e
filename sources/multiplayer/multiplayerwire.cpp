/*
 * Checks, reads and cuts the bytes of the multiplayer wire; no function keeps state between calls.
 * On input, ReadHead accepts only datagrams with our magic, and OtherWireVersion tells another
 * version from foreign bytes. On output, ClipServerName bounds a name and CutTCPMessage splits a
 * message. Unreadable input is answered with false, an empty string or 0.
 */
#include "multiplayer/multiplayerwire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/recordarchive.h"

namespace MultiplayerWire {

std::string ClipServerName(const std::string& name) {
  if (name.size() <= kMaxServerNameBytes) return name;
  // name[end] is the first byte left out: a three-byte character starting at 1023 moves end from
  // 1024 to 1023 and is dropped whole.
  size_t end = kMaxServerNameBytes;
  // Back to the first byte of the character the bound falls in.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

bool IsStateType(uint32_t type) {
  return (type >= 201 && type <= 268) || type == 400 || (type >= 500 && type <= 531) ||
         type == 700;
}

uint32_t AckBitfield(uint32_t ack, const std::deque<uint32_t>& received) {
  uint32_t bits = 0;
  for (uint32_t r : received) {
    // Unsigned wrap does the filtering: with ack 10, r = 9 gives bit 0, while r = 10 or 11 wraps
    // to a huge value and is skipped.
    const uint32_t bit = ack - r - 1;
    if (bit < 32) bits |= 1u << bit;
  }
  return bits;
}

bool ReadHead(const uint8_t* bytes, size_t size, UDPPacketHeader& header) {
  // The size test must precede memcmp; on false, header is left untouched.
  if (!bytes || size < kHeadBytes || std::memcmp(bytes, kMagic, kMagicBytes) != 0) return false;
  NQ::FileHandle file(new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(bytes), size));
  file.Seek(kMagicBytes);
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(file);
  NQSerialisation::ReadFields(s, header);
  return true;
}

std::string OtherWireVersion(const uint8_t* bytes, size_t size) {
  if (size < kMagicBytes || bytes[0] != 'v' || bytes[1] != 'q') return "";
  if (!std::isdigit(bytes[2]) || !std::isdigit(bytes[3])) return "";
  if (std::memcmp(bytes, kMagic, kMagicBytes) == 0) return "";
  return std::string(reinterpret_cast<const char*>(bytes), kMagicBytes);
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

std::vector<Network::Packet> CutTCPMessage(const std::vector<uint8_t>& head, const uint8_t* tail,
                                           uint64_t tailSize) {
  const uint64_t total = head.size() + tailSize;
  std::vector<Network::Packet> chunks;
  chunks.reserve(static_cast<size_t>((total + kTCPChunkBytes - 1) / kTCPChunkBytes));
  std::vector<uint8_t> chunk;
  for (uint64_t at = 0; at < total; at += kTCPChunkBytes) {
    const uint64_t end = std::min<uint64_t>(total, at + kTCPChunkBytes);
    chunk.clear();
    if (at < head.size()) {
      chunk.insert(chunk.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                   head.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(end, head.size())));
    }
    // Both bounds are offsets into tail, zero while still inside head. With a 12-byte head and
    // 40000-byte tail, the chunks take tail bytes 0-32756 and 32756-40000, ends excluded.
    const uint64_t tailFrom = std::max<uint64_t>(at, head.size()) - head.size();
    const uint64_t tailTo = end - std::min<uint64_t>(end, head.size());
    if (tailTo > tailFrom) chunk.insert(chunk.end(), tail + tailFrom, tail + tailTo);
    chunks.emplace_back(chunk.data(), chunk.size());
  }
  return chunks;
}

}  // namespace MultiplayerWire
