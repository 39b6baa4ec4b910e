#pragma once
// Network::Packet: one datagram or one chunk of a TCP stream with its IPv4
// endpoint, passed by value between the packet managers and their owners.
// Copies share the bytes, so moving packets through the queues copies no
// data; the bytes never change after construction.
//
// Addresses are IPv4 in host order with the first octet in the most
// significant byte (192.168.1.20 holds 192 in its top byte); ports are in
// host order. A chunk received over TCP also names the connection it came
// from (GetConnection): each connection a manager holds gets a number of
// its own, never reused, so a consumer keeps the streams of several
// connections apart. Threads: a value; copies may live on different
// threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Network {

class Packet {
 public:
  // The empty packet: no bytes (GetData null), size 0.
  Packet() = default;
  // A copy of `length` bytes; lengths above 65535 are cut to 65535 (callers
  // pass at most 32768).
  Packet(const void* bytes, size_t length);

  const uint8_t* GetData() const { return m_data ? m_data->data() : nullptr; }
  uint16_t GetSize() const { return m_size; }
  uint32_t GetAddress() const { return m_address; }
  uint16_t GetPort() const { return m_port; }
  bool IsBroadcast() const { return m_broadcast; }
  void SetBroadcast() { m_broadcast = true; }
  void SetEndpoint(uint16_t port, uint32_t address) {
    m_port = port;
    m_address = address;
  }
  // 0 for datagrams and for packets built to be sent.
  uint32_t GetConnection() const { return m_connection; }
  void SetConnection(uint32_t connection) { m_connection = connection; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> m_data;
  uint32_t m_address = 0;
  uint32_t m_connection = 0;
  uint16_t m_size = 0;
  uint16_t m_port = 0;
  bool m_broadcast = false;
};

// "a.b.c.d", first octet first.
std::string AddressToText(uint32_t address);
// "IP: a.b.c.d Port: p" of the packet's endpoint, as the logs name a peer.
std::string EndpointText(const Packet& packet);

}  // namespace Network
