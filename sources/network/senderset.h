#pragma once
// Network::SenderSet: a small set of endpoints (IPv4 address and port, as
// Packet holds them) that one thread changes and another reads without a
// lock: the session server keeps its clients in one, and its UDP manager's
// receive worker asks it, for every datagram, whether the sender is one of
// them. At most kCapacity endpoints; adding one more is refused.
//
// Threads: Add, Remove and Clear from one owner thread; Contains from any.
// A reader may miss an endpoint added at the same moment (it then counts
// as a stranger for that one datagram), never see one that was never added.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Network {

class SenderSet {
 public:
  static constexpr size_t kCapacity = 32;

  // (port << 32) | address, the key the session server gives its clients.
  static uint64_t Key(uint32_t address, uint16_t port) { return (static_cast<uint64_t>(port) << 32) | address; }

  SenderSet();
  bool Add(uint64_t key);
  void Remove(uint64_t key);
  void Clear();
  bool Contains(uint64_t key) const;

 private:
  // 0: a free place (no sender has port 0 and address 0).
  std::array<std::atomic<uint64_t>, kCapacity> m_keys;
};

}  // namespace Network
