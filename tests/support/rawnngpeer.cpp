/*
 * Opens and dials an nng socket in the constructor, then exchanges whole messages over it with
 * blocking calls. A failed open or dial is not thrown but left for Dialed() to report.
 */
#include "support/rawnngpeer.h"

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

namespace testing_support {

namespace {

// Rebuilds nng's handle from the stored id, which keeps nng's types out of the header.
nng_socket Socket(uint32_t id) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  socket.id = id;
  return socket;
}

}  // namespace

RawNNGPeer::RawNNGPeer(const std::string& address) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  if (nng_pair0_open(&socket) != 0) return;
  // Stored before dialling, so the destructor closes the socket even when the dial fails.
  m_socket = socket.id;
  nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, 5000);
  nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, 5000);
  m_dialed = nng_dial(socket, address.c_str(), nullptr, 0) == 0;
}

RawNNGPeer::~RawNNGPeer() {
  if (m_socket != 0) nng_close(Socket(m_socket));
}

bool RawNNGPeer::Send(const std::vector<uint8_t>& bytes) {
  // nng_send takes a non-const pointer, hence the copy.
  std::vector<uint8_t> copy = bytes;
  return nng_send(Socket(m_socket), copy.data(), copy.size(), 0) == 0;
}

bool RawNNGPeer::SendCommand(int32_t type, const std::string& text) {
  std::vector<uint8_t> bytes(4);
  // Lowest byte first: type 258 becomes 02 01 00 00.
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(type) >> (8 * i));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return Send(bytes);
}

std::vector<std::string> RawNNGPeer::ReceiveUntilClosing() {
  std::vector<std::string> messages;
  for (;;) {
    void* buffer = nullptr;
    size_t size = 0;
    if (nng_recv(Socket(m_socket), &buffer, &size, NNG_FLAG_ALLOC) != 0) {
      messages.push_back("<time-out>");
      return messages;
    }
    messages.emplace_back(static_cast<char*>(buffer), size);
    // With NNG_FLAG_ALLOC the buffer belongs to the caller, so it is freed once copied.
    nng_free(buffer, size);
    if (messages.back() == Closing()) return messages;
  }
}

}  // namespace testing_support
