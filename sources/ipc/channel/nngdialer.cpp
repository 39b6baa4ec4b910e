/*
 * Sends one command over a pair socket and prints the replies until the closing message. Connect
 * must succeed first, as sending is refused until it sets m_valid. Callbacks from nng record the
 * current pipe and its loss in atomics, which the calling thread reads while it waits for replies.
 */
#include "ipc/channel/nngdialer.h"

#include <cstdio>
#include <vector>

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

#include "ipc/channel/remoteaddress.h"

namespace {

constexpr int kReceiveTimeoutMs = 100;

// The caller reads standard output as the engine answers, so each line
// goes out at once.
void Print(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

nng_socket Socket(uint32_t id) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  socket.id = id;
  return socket;
}

}  // namespace

struct NNGDialer::PipeEvents {
  static void Added(nng_pipe pipe, nng_pipe_ev, void* dialer) {
    static_cast<NNGDialer*>(dialer)->m_pipe.store(static_cast<uint32_t>(nng_pipe_id(pipe)));
  }
  static void Removed(nng_pipe pipe, nng_pipe_ev, void* dialer) {
    auto* self = static_cast<NNGDialer*>(dialer);
    // Only the loss of the pipe recorded last counts, so a late notice for an earlier pipe does
    // not end a wait on its successor.
    if (self->m_pipe.load() == static_cast<uint32_t>(nng_pipe_id(pipe))) self->m_engineLeft.store(true);
  }
};

NNGDialer::NNGDialer() {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  if (nng_pair0_open(&socket) != 0) {
    Print("ERROR: Failed to open NNG socket with pair protocol\n");
    return;
  }
  m_socket = socket.id;
  m_socketOpen = true;
  // Registered before Connect can dial, so that the first pipe is recorded too.
  nng_pipe_notify(socket, NNG_PIPE_EV_ADD_POST, PipeEvents::Added, this);
  nng_pipe_notify(socket, NNG_PIPE_EV_REM_POST, PipeEvents::Removed, this);
}

NNGDialer::~NNGDialer() {
  if (m_socketOpen && nng_close(Socket(m_socket)) != 0) Print("ERROR: Failed to close dialing NNG socket.\n");
}

bool NNGDialer::Connect() {
  const std::string address = RemoteChannel::Address();
  if (!m_socketOpen || address.empty() || nng_dial(Socket(m_socket), address.c_str(), nullptr, 0) != 0) {
    Print("Attempting to connect to Velquor, please wait...\n");
    return false;
  }
  if (nng_socket_set_ms(Socket(m_socket), NNG_OPT_RECVTIMEO, kReceiveTimeoutMs) != 0 ||
      nng_socket_set_ms(Socket(m_socket), NNG_OPT_SENDTIMEO, kSendTimeoutMs) != 0) {
    Print("ERROR: Failed to set timeout for dialing NNG socket\n");
    return false;
  }
  m_valid = true;
  return true;
}

int NNGDialer::SendMessageNNG(int type, const std::string& text) {
  std::vector<uint8_t> message(4 + text.size() + 1, 0);
  const auto bits = static_cast<uint32_t>(type);
  // Least significant byte first, whatever the machine's byte order: type 258 (0x102) gives 02 01
  // 00 00. With the text "ab" the whole message has 4 + 2 + 1 = 7 bytes.
  for (int i = 0; i < 4; ++i) message[i] = static_cast<uint8_t>(bits >> (8 * i));
  std::copy(text.begin(), text.end(), message.begin() + 4);
  return SendMessageNNG(reinterpret_cast<const char*>(message.data()), message.size());
}

int NNGDialer::SendMessageNNG(const char* data, size_t size) {
  if (!m_valid) {
    Print("ERROR: Cannot send message from invalid dialer.\n");
    return -1;
  }
  // An engine that left between commands has been redialled by now, or the
  // send fails: only a leaving from here on is this command's.
  m_engineLeft.store(false);
  if (nng_send(Socket(m_socket), const_cast<char*>(data), size, 0) != 0) {
    Print("ERROR: Failed to send message via NNG.\n");
    return -1;
  }
  if (ReceiveReplies()) return 0;
  Print(kEngineLeft);
  return -1;
}

bool NNGDialer::ReceiveReplies() {
  for (;;) {
    void* buffer = nullptr;
    size_t size = 0;
    // What the engine sent before it went is still taken first.
    if (nng_recv(Socket(m_socket), &buffer, &size, NNG_FLAG_ALLOC) != 0) {
      // A receive that merely times out after 100 ms lands here too, so the loop goes on waiting
      // for as long as the engine stays connected.
      if (m_engineLeft.load()) return false;
      continue;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    // An empty reply is a lone NUL, one byte long, so it prints as an empty line and is not taken
    // for the closing message.
    const bool closing = size >= 2 && bytes[0] == '\t' && bytes[1] == '\0';
    // A reply without its NUL is printed as far as it goes.
    if (!closing) {
      std::printf("%.*s\n", static_cast<int>(size), bytes);
      std::fflush(stdout);
    }
    // NNG_FLAG_ALLOC leaves the buffer to the receiver to free. Nothing may read bytes after this,
    // which is why closing was worked out earlier.
    nng_free(buffer, size);
    if (closing) return true;
  }
}
