#include "ipc/channel/nnglistener.h"

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

#include "ipc/channel/privatesocket.h"
#include "ipc/channel/remotecommand.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr auto kForwardPause = std::chrono::milliseconds(10);
// Messages taken off the socket in one look: a peer that sends without
// pause cannot keep the thread from its command.
constexpr int kDrainPerPass = 256;
constexpr auto kHandOverPoll = std::chrono::milliseconds(1);

nng_socket ListenerSocket(uint32_t id) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  socket.id = id;
  return socket;
}

// Whether the library still knows the pipe: false once it has been closed
// and taken off the socket. The channel is ipc only, and every open ipc pipe
// has its peer's user id.
bool PipeOpen(uint32_t id) {
  if (id == 0) return false;
  nng_pipe pipe = NNG_PIPE_INITIALIZER;
  pipe.id = id;
  uint64_t peer = 0;
  return nng_pipe_get_uint64(pipe, NNG_OPT_IPC_PEER_UID, &peer) == 0;
}

// The send descriptor is readable while the socket could hand a message on
// at once, which a pair socket can only while a peer is attached.
bool ReadyToSend(int sendReadyFd) {
  if (sendReadyFd < 0) return false;
  pollfd ready{sendReadyFd, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

int32_t ReadType(const uint8_t* message) {
  uint32_t bits = uint32_t(message[0]) | uint32_t(message[1]) << 8 | uint32_t(message[2]) << 16 |
                  uint32_t(message[3]) << 24;
  return static_cast<int32_t>(bits);
}

}  // namespace

struct NNGListener::PipeEvents {
  // Runs before a peer's pipe joins the socket.
  static void Adding(nng_pipe pipe, nng_pipe_ev, void* listener) {
    // Only our own user may talk to the engine, whatever the socket file's
    // mode turns out to be.
    uint64_t peer = 0;
    if (!PrivateSocket::PeerIsOurUser(static_cast<uint32_t>(nng_pipe_id(pipe)), peer)) {
      Log(2, "Refused a remote command peer of user %llu.", static_cast<unsigned long long>(peer));
      nng_pipe_close(pipe);
      return;
    }
    static_cast<NNGListener*>(listener)->AwaitPeerHandOver();
  }
  static void Added(nng_pipe pipe, nng_pipe_ev, void* listener) {
    static_cast<NNGListener*>(listener)->m_peerPipe.store(static_cast<uint32_t>(nng_pipe_id(pipe)));
  }
};

NNGListener::NNGListener(CommandFactory factory, const std::string& address,
                         std::chrono::milliseconds commandTimeout)
    : m_factory(std::move(factory)), m_commandTimeout(commandTimeout) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  if (nng_pair0_open(&socket) != 0) {
    ReportFailure("Failed to open listener NNG socket with pair protocol.", __LINE__);
    return;
  }
  m_socket = socket.id;
  m_socketOpen = true;
  if (nng_socket_get_int(socket, NNG_OPT_SENDFD, &m_sendReadyFd) != 0) m_sendReadyFd = -1;
  nng_pipe_notify(socket, NNG_PIPE_EV_ADD_PRE, PipeEvents::Adding, this);
  nng_pipe_notify(socket, NNG_PIPE_EV_ADD_POST, PipeEvents::Added, this);
  nng_listener listener = NNG_LISTENER_INITIALIZER;
  if (address.empty() || PrivateSocket::AddressServed(address) ||
      nng_listener_create(&listener, socket, address.c_str()) != 0 ||
      nng_listener_set_int(listener, NNG_OPT_IPC_PERMISSIONS, 0600) != 0 || nng_listener_start(listener, 0) != 0) {
    ReportFailure("Failed to begin listening on NNG socket.", __LINE__);
    return;
  }
  // A peer that stops reading must not hold the thread in a send.
  // The socket reads ahead of the thread, so that the thread sees a peer's
  // backlog (and can refuse beyond its share) while it runs a command.
  if (nng_socket_set_int(socket, NNG_OPT_RECVBUF, kDrainPerPass) != 0 ||
      nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, kReceiveTimeoutMs) != 0 ||
      nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, kSendTimeoutMs) != 0) {
    ReportFailure("Failed to set timeout for listening NNG socket.", __LINE__);
    return;
  }
  m_thread = std::thread([this] { ReceiveLoop(); });
}

NNGListener::~NNGListener() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (m_socketOpen) nng_close(ListenerSocket(m_socket));
}

void NNGListener::ReportFailure(const char* what, int line) {
  Log(2, "%s", what);
  PrintFunc("File:%s\nline:%d\n", "ipc/nnglistener", line);
}

// The pair socket turns a second pipe away while the first is attached, and
// the first stays attached a moment after its peer has closed, until the
// library has noticed and taken it off. A peer that dials at once after the
// last one left would be turned away, and the message it has already sent
// lost with it; so the newcomer waits here, on nng's accept thread, for the
// pipe before to go. A peer that stays connected keeps the channel.
void NNGListener::AwaitPeerHandOver() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerHandOverTimeoutMs);
  while (PeerBeforeStillThere()) {
    if (m_stop.load()) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      Log(1, "Another remote command peer is connected: the new one was turned away.");
      return;
    }
    std::this_thread::sleep_for(kHandOverPoll);
  }
}

bool NNGListener::PeerBeforeStillThere() const {
  // The pipe leaves the library's table a moment before the socket lets go
  // of it: the socket being ready to send covers that moment.
  return PipeOpen(m_peerPipe.load()) || m_sending.load() || ReadyToSend(m_sendReadyFd);
}

void NNGListener::ReceiveLoop() {
  while (!m_stop.load()) {
    if (m_waiting.empty() && !TakeMessage(0)) continue;
    DrainSocket();
    const Waiting next = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Nothing of a peer that has left runs any more.
    if (PipeOpen(next.pipe)) ServeWaiting(next);
  }
}

bool NNGListener::TakeMessage(int flags) {
  nng_msg* received = nullptr;
  if (nng_recvmsg(ListenerSocket(m_socket), &received, flags) != 0) return false;
  const auto* body = static_cast<const uint8_t*>(nng_msg_body(received));
  std::vector<uint8_t> message(body, body + nng_msg_len(received));
  const auto pipe = static_cast<uint32_t>(nng_pipe_id(nng_msg_get_pipe(received)));
  nng_msg_free(received);
  Admit(pipe, std::move(message));
  return true;
}

void NNGListener::DrainSocket() {
  for (int taken = 0; taken < kDrainPerPass && TakeMessage(NNG_FLAG_NONBLOCK); ++taken) {
  }
}

void NNGListener::Admit(uint32_t pipe, std::vector<uint8_t> message) {
  size_t waiting = 0;
  for (const Waiting& entry : m_waiting) waiting += entry.pipe == pipe && entry.refused == 0 ? 1 : 0;
  if (waiting < kMaxWaitingCommands) {
    m_waiting.push_back({pipe, std::move(message), 0});
    return;
  }
  if (!m_waiting.empty() && m_waiting.back().pipe == pipe && m_waiting.back().refused > 0) {
    ++m_waiting.back().refused;
    return;
  }
  Log(1, "A remote command peer has %zu commands waiting: the next are refused.", waiting);
  m_waiting.push_back({pipe, {}, 1});
}

void NNGListener::ServeWaiting(const Waiting& waiting) {
  m_commandPipe = waiting.pipe;
  if (waiting.refused == 0) return Serve(waiting.message.data(), waiting.message.size());
  for (size_t i = 0; i < waiting.refused && PipeOpen(waiting.pipe) && !m_stop.load(); ++i) {
    SendText(kQueueFull);
    SendClosing();
  }
}

void NNGListener::Serve(const uint8_t* message, size_t size) {
  std::shared_ptr<RemoteCommand> command = size >= 5 ? m_factory(ReadType(message)) : nullptr;
  if (!command) {
    SendText(kUnknownCommand);
    SendClosing();
    return;
  }
  // The payload stays in `message` until the command is closed.
  RunRemoteCommand(*command, reinterpret_cast<const char*>(message + 4), size - 4);
  ForwardReplies(*command);
  SendClosing();
}

void NNGListener::ForwardReplies(RemoteCommand& command) {
  const auto deadline = std::chrono::steady_clock::now() + m_commandTimeout;
  while (!command.IsFinished()) {
    DrainSocket();
    if (command.HasReply()) {
      SendText(command.PopReply());
    } else if (m_stop.load() && !command.IsFinishFlagSet()) {
      // The render thread may never run the command's work again.
      SendText(kShuttingDown);
      return;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      SendText(kTimedOut);
      return;
    }
    std::this_thread::sleep_for(kForwardPause);
  }
}

void NNGListener::SendText(const std::string& text) { SendBytes(text.c_str(), text.size() + 1); }

void NNGListener::SendClosing() { SendBytes("\t", 2); }

void NNGListener::SendBytes(const void* data, size_t size) {
  m_sending.store(true);
  // A peer that has left gets nothing more, and the next one nothing of its.
  if (PipeOpen(m_commandPipe) && nng_send(ListenerSocket(m_socket), const_cast<void*>(data), size, 0) != 0)
    std::printf("ERROR: Failed to send message via NNG.\n");
  m_sending.store(false);
}
