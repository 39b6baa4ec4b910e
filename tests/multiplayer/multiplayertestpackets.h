#pragma once
// Datagrams of a session server, built byte by byte for the client's tests:
// the server's side of the wire, written independently of the client's
// own writers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "network/packet.h"
#include "statesync/worldstate.h"

namespace multiplayer_test {

constexpr uint32_t kServerAddress = 0x7F000001;  // 127.0.0.1
constexpr uint16_t kServerPort = 80;

struct Head {
  uint32_t sequence = 0;
  uint32_t ack = 0;
  uint32_t ackBitfield = 0;
  uint8_t type = 'd';
  uint8_t retries = 0;
  uint32_t clientSlots = 0;
  uint16_t groupID = 0;
  uint16_t groupSize = 1;
};

class Bytes {
 public:
  template <typename T>
  Bytes& Put(T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    m_bytes.insert(m_bytes.end(), p, p + sizeof value);
    return *this;
  }
  Bytes& PutBytes(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& PutString(const std::string& text) {
    Put(static_cast<int32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

inline std::vector<uint8_t> Datagram(const Head& head, const std::vector<uint8_t>& payload) {
  Bytes b;
  for (char c : {'v', 'q', '0', '1'}) b.Put(static_cast<uint8_t>(c));
  b.Put(head.sequence).Put(head.ack).Put(head.ackBitfield).Put(head.type).Put(head.retries);
  b.Put(uint64_t{0}).Put(head.clientSlots).Put(head.groupID).Put(head.groupSize);
  b.PutBytes(payload);
  return b.Get();
}

inline Network::Packet FromServer(const std::vector<uint8_t>& bytes,
                                  uint32_t address = kServerAddress, uint16_t port = kServerPort) {
  Network::Packet packet(bytes.data(), bytes.size());
  packet.SetEndpoint(port, address);
  return packet;
}

// The two parts of a world state as a server sends them.
std::vector<uint8_t> StateRecordOf(StateSync::WorldState& state);
std::vector<uint8_t> BufferOf(const StateSync::WorldState& state);

// A 'g' message payload: slot, id, base, both parts.
inline std::vector<uint8_t> SnapshotPayload(uint32_t slot, uint32_t id, uint32_t base,
                                            const std::vector<uint8_t>& record,
                                            const std::vector<uint8_t>& buffer) {
  Bytes b;
  b.Put(slot).Put(id).Put(base).Put(static_cast<uint32_t>(record.size())).PutBytes(record);
  b.Put(static_cast<uint32_t>(buffer.size())).PutBytes(buffer);
  return b.Get();
}

// A patch from `oldBytes` to `newBytes` (bdelta).
std::vector<uint8_t> Patch(const std::vector<uint8_t>& oldBytes,
                           const std::vector<uint8_t>& newBytes);

// Sets the avatar settings the client's first datagram carries to known
// values ("Ada" of "Lab", colour 7, emotion 2); ConfigManager initialised.
void UseTestAvatar();

}  // namespace multiplayer_test
