#pragma once
// NNGDialer: the client end of the remote command channel, for the user's
// own scripts (the Python module offers it). It dials the engine's address
// (RemoteChannel::Address), sends one command and prints every reply on
// standard output ("%s\n") until the closing message (a tab and a NUL).
// One calling thread; each send blocks until the command is closed, or
// until the engine's end of the connection is gone (the engine ended or
// dropped the peer), which is said and answered -1 rather than waited on
// for ever.
#include <atomic>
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
  // message; -1 (printed) when not connected, when the send fails (no
  // engine takes it within kSendTimeoutMs) or when the engine leaves before
  // its closing message.
  int SendMessageNNG(int type, const std::string& text);
  // Sends exactly `size` bytes as one message: the caller composes it.
  int SendMessageNNG(const char* data, size_t size);

  static constexpr int kSendTimeoutMs = 5000;
  static constexpr const char* kEngineLeft = "ERROR: Velquor closed the connection before the command finished.\n";

 private:
  struct PipeEvents;  // the socket's pipe notifications, on nng's threads

  // False when the engine's end went before the closing message.
  bool ReceiveReplies();

  // The pipe to the engine, and whether it has gone since the last send.
  std::atomic<uint32_t> m_pipe{0};
  std::atomic<bool> m_engineLeft{false};
  bool m_valid = false;
  bool m_socketOpen = false;
  uint32_t m_socket = 0;
};
