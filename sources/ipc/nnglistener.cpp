#include "ipc/nnglistener.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

#include "ipc/remotecommand.h"
#include "nqframework/nqlog.h"

namespace {

constexpr auto kForwardPause = std::chrono::milliseconds(10);

nng_socket Socket(uint32_t id) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  socket.id = id;
  return socket;
}

// Runs before a peer's pipe joins the socket: only our own user may talk
// to the engine, whatever the socket file's mode turns out to be.
void RefuseOtherUsers(nng_pipe pipe, nng_pipe_ev, void*) {
  uint64_t peer = 0;
  if (nng_pipe_get_uint64(pipe, NNG_OPT_IPC_PEER_UID, &peer) == 0 && peer == static_cast<uint64_t>(::geteuid()))
    return;
  Log(2, "Refused a remote command peer of user %llu.", static_cast<unsigned long long>(peer));
  nng_pipe_close(pipe);
}

// Whether an engine already serves `address`. Asked before listening: a
// listener that fails to bind would, on closing, take the socket file of
// the engine that has it away.
bool AddressServed(const std::string& address) {
  nng_socket probe = NNG_SOCKET_INITIALIZER;
  if (nng_pair0_open(&probe) != 0) return false;
  const bool served = nng_dial(probe, address.c_str(), nullptr, 0) == 0;
  nng_close(probe);
  return served;
}

int32_t ReadType(const uint8_t* message) {
  uint32_t bits = uint32_t(message[0]) | uint32_t(message[1]) << 8 | uint32_t(message[2]) << 16 |
                  uint32_t(message[3]) << 24;
  return static_cast<int32_t>(bits);
}

}  // namespace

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
  nng_pipe_notify(socket, NNG_PIPE_EV_ADD_PRE, RefuseOtherUsers, nullptr);
  nng_listener listener = NNG_LISTENER_INITIALIZER;
  if (address.empty() || AddressServed(address) || nng_listener_create(&listener, socket, address.c_str()) != 0 ||
      nng_listener_set_int(listener, NNG_OPT_IPC_PERMISSIONS, 0600) != 0 || nng_listener_start(listener, 0) != 0) {
    ReportFailure("Failed to begin listening on NNG socket.", __LINE__);
    return;
  }
  // A peer that stops reading must not hold the thread in a send.
  if (nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, kReceiveTimeoutMs) != 0 ||
      nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, kSendTimeoutMs) != 0) {
    ReportFailure("Failed to set timeout for listening NNG socket.", __LINE__);
    return;
  }
  m_thread = std::thread([this] { ReceiveLoop(); });
}

NNGListener::~NNGListener() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (m_socketOpen) nng_close(Socket(m_socket));
}

void NNGListener::ReportFailure(const char* what, int line) {
  Log(2, "%s", what);
  PrintFunc("File:%s\nline:%d\n", "ipc/nnglistener", line);
}

void NNGListener::ReceiveLoop() {
  while (!m_stop.load()) {
    void* buffer = nullptr;
    size_t size = 0;
    if (nng_recv(Socket(m_socket), &buffer, &size, NNG_FLAG_ALLOC) != 0) continue;
    std::vector<uint8_t> message(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    nng_free(buffer, size);
    Serve(message.data(), message.size());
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
  if (nng_send(Socket(m_socket), const_cast<void*>(data), size, 0) != 0)
    std::printf("ERROR: Failed to send message via NNG.\n");
}
