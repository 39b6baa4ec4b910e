#pragma once
// A raw client of the remote command channel: an nng pair-0 socket that
// sends command messages (signed 32-bit little-endian type, text, NUL) and
// reads the listener's messages byte for byte. Five-second send and
// receive time-outs; one thread.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class RawNNGPeer {
 public:
  explicit RawNNGPeer(const std::string& address);
  ~RawNNGPeer();
  RawNNGPeer(const RawNNGPeer&) = delete;
  RawNNGPeer& operator=(const RawNNGPeer&) = delete;

  bool Dialed() const { return m_dialed; }
  // Whether the message went out.
  bool Send(const std::vector<uint8_t>& bytes);
  bool SendCommand(int32_t type, const std::string& text);
  // Every message up to and including the closing one ("\t\0"), as raw
  // bytes; "<time-out>" last when a receive timed out first.
  std::vector<std::string> ReceiveUntilClosing();

  // The closing message: a tab and a NUL.
  static std::string Closing() { return std::string("\t\0", 2); }

 private:
  uint32_t m_socket = 0;  // the nng socket's id
  bool m_dialed = false;
};

}  // namespace testing_support
