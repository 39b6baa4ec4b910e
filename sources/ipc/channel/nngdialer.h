#pragma once
// NNGDialer: the client end of the remote command channel, for the user's
// own scripts (the Python module offers it). It dials the engine's address
// (RemoteChannel::Address), sends one command and prints every reply on
// standard output ("%s\n") until the closing message (a tab and a NUL).
// One calling thread; each send blocks until the command is closed.
#include <cstddef>
#include <cstdint>
#include <string>

class NNGDialer {
 public:
  NNGDialer();
  ~NNGDialer();
  NNGDialer(const NNGDialer&) = delete;
  NNGDialer& operator=(const NNGDialer&) = delete;

  // False (after printing the waiting text) while no engine listens; call
  // again until it answers true.
  bool Connect();
  // Sends the type, the text's bytes and one NUL. 0 after the closing
  // message, -1 (printed) when not connected or the send fails.
  int SendMessageNNG(int type, const std::string& text);
  // Sends exactly `size` bytes as one message: the caller composes it.
  int SendMessageNNG(const char* data, size_t size);

 private:
  void ReceiveReplies();

  bool m_valid = false;
  bool m_socketOpen = false;
  uint32_t m_socket = 0;
};
