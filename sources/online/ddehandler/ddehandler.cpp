/*
 * Receives launch texts from other processes over an nng pair socket and turns them into actions
 * on the render thread. The listener thread cuts each message to its text, files it in one of two
 * pending slots under m_lock and then acknowledges it. Once per frame the two checks empty those
 * slots and act with the lock released, joining a room or calling the host. The static sending
 * half dials the same address from another process and retries until it reads the acknowledgement.
 * Init must succeed before anything arrives, and Free joins the thread before it closes the
 * socket.
 */
#include "online/ddehandler/ddehandler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

#include "audio/audiorecorder.h"
#include "core.h"
#include "ipc/channel/privatesocket.h"
#include "ipc/channel/remoteaddress.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/serversecretaryrelay.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/messagebox.h"
#include "nqframework/nqbase/nqlog.h"
#include "statesync/stateprocessorregister.h"

namespace {

// Divided by the attempts, this gives each send and each receive of the sender 2000 / 8 = 250 ms.
constexpr int kLaunchTimeoutMs = 2000;
// A sender that left without its acknowledgement holds the next launches
// back no longer than this.
constexpr int kAcknowledgeTimeoutMs = 250;
constexpr int kLaunchAttempts = 8;
// Narration player states.
constexpr int kNarrationRecording = 1;
constexpr int kNarrationPlaying = 2;
constexpr int kNarrationPaused = 3;

// Rebuilds nng's handle from its bare id, so that the header can store a plain number and needs no
// nng include.
nng_socket LaunchSocket(uint32_t id) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  socket.id = id;
  return socket;
}

// There is one part more than there are colons: empty text gives a single empty part, and "A::B"
// gives "A", "" and "B".
std::vector<std::string> SplitAtColons(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ':')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

enum class LaunchKind { kNone, kPrivateRoom, kSharedItem };

// The count of three is tested first, so "A:B:kelvarn" is a room launch with the code "kelvarn".
// "A::kelvarn::7" splits into five parts with "kelvarn" third and is a shared item. A room code
// that itself contains a colon makes four parts and is no room launch.
LaunchKind KindOf(const std::vector<std::string>& parts) {
  if (parts.size() == 3) return LaunchKind::kPrivateRoom;
  if (parts.size() >= 4 && parts[2] == "kelvarn") return LaunchKind::kSharedItem;
  return LaunchKind::kNone;
}

// The launch text of one message: at most the first kMaxCommandBytes, up
// to the first zero byte.
std::string CommandText(const char* data, size_t size) {
  // The search stays within the message even when it carries no zero byte: 300 bytes without one
  // give the first 255.
  const size_t limit = std::min(size, DDEHandler::kMaxCommandBytes);
  const void* zero = std::memchr(data, '\0', limit);
  return std::string(data, zero != nullptr ? static_cast<const char*>(zero) - data : limit);
}

void ShowError(const char* title, const std::string& text) {
  ShowMessageBoxWithButtons(title, text.c_str(), MESSAGEBOX_OK, nullptr, nullptr, nullptr);
}

}  // namespace

struct DDEHandler::PipeEvents {
  // Runs before a peer's pipe joins the socket: only our own user may
  // launch anything, whatever the socket file's mode turns out to be.
  static void Adding(nng_pipe pipe, nng_pipe_ev, void*) {
    uint64_t peer = 0;
    if (!PrivateSocket::PeerIsOurUser(static_cast<uint32_t>(nng_pipe_id(pipe)), peer)) {
      Log(2, "Refused a launch link peer of user %llu.", static_cast<unsigned long long>(peer));
      // A pipe closed at this stage never joins the socket, so it cannot take the pair's single
      // place either.
      nng_pipe_close(pipe);
      return;
    }
    Log(0, "connecting to DDE");
  }
};

DDEHandler::DDEHandler(Core* core) : m_core(core) {}

// The thread must be joined here, because destroying a joinable std::thread ends the process.
DDEHandler::~DDEHandler() { Free(); }

void DDEHandler::Init() {
  if (m_socketOpen) return;
  const std::string address = RemoteChannel::SocketAddress(kSocketName);
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  // The socket is opened last, so when an earlier test refuses there is nothing to close.
  if (address.empty() || PrivateSocket::AddressServed(address) || nng_pair0_open(&socket) != 0) {
    LOG_ERROR("Launch links are off: the socket \"%s\" is in use or cannot be opened.", address.c_str());
    return;
  }
  m_socket = socket.id;
  m_socketOpen = true;
  // Registered before the listener starts, so that no peer can connect without passing the user
  // check.
  nng_pipe_notify(socket, NNG_PIPE_EV_ADD_PRE, PipeEvents::Adding, this);
  nng_listener listener = NNG_LISTENER_INITIALIZER;
  // The mode has to be set before the start, which creates the socket file. The receive timeout is
  // what lets the loop look at m_stop regularly.
  if (nng_listener_create(&listener, socket, address.c_str()) != 0 ||
      nng_listener_set_int(listener, NNG_OPT_IPC_PERMISSIONS, 0600) != 0 || nng_listener_start(listener, 0) != 0 ||
      nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, kReceiveTimeoutMs) != 0 ||
      nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, kAcknowledgeTimeoutMs) != 0) {
    LOG_ERROR("Launch links are off: cannot listen at \"%s\".", address.c_str());
    Free();
    return;
  }
  // An earlier Free leaves the flag true, and the new thread would end at once if it were not
  // cleared first.
  m_stop.store(false);
  m_thread = std::thread([this] { ReceiveLoop(); });
}

void DDEHandler::Free() {
  // The order matters: the loop uses the socket until it has been joined. The join waits for at
  // most about one receive (100 ms) and one acknowledgement (250 ms). Both later steps are
  // guarded, so a second Free does nothing.
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (m_socketOpen) nng_close(LaunchSocket(m_socket));
  m_socketOpen = false;
}

void DDEHandler::ReceiveLoop() {
  while (!m_stop.load()) {
    char* data = nullptr;
    size_t size = 0;
    // A timeout also comes back as an error and only leads to the next look at m_stop. On success
    // nng has allocated the buffer, which must be given back with its size.
    if (nng_recv(LaunchSocket(m_socket), &data, &size, NNG_FLAG_ALLOC) != 0) continue;
    // Recorded before the acknowledgement goes out, so a sender that reads the answer knows its
    // text has been handled.
    RecordCommand(CommandText(data, size));
    nng_free(data, size);
    // Understood or not, every launch text is acknowledged.
    if (nng_send(LaunchSocket(m_socket), const_cast<char*>(kAcknowledged), std::strlen(kAcknowledged) + 1, 0) != 0)
      Log(1, "A launch link's acknowledgement could not be sent.");
  }
}

void DDEHandler::RecordCommand(const std::string& text) {
  const std::vector<std::string> parts = SplitAtColons(text);
  const LaunchKind kind = KindOf(parts);
  std::lock_guard<std::mutex> lock(m_lock);
  // A text sent again because its acknowledgement was lost does no harm while the first is
  // pending: a room code is overwritten with itself, and a second link is ignored.
  if (kind == LaunchKind::kPrivateRoom) {
    m_pendingAccessCode = parts[2];
    m_privateServerLaunchPending = true;
  } else if (kind == LaunchKind::kSharedItem && !m_kelvarnLaunchPending) {
    m_pendingKelvarnLink = text;
    m_kelvarnLaunchPending = true;
  }
}

std::string DDEHandler::LaunchRefusal(const std::string& text) {
  if (text.size() > kMaxCommandBytes) {
    return "it is " + std::to_string(text.size()) + " bytes long; the engine reads at most " +
           std::to_string(kMaxCommandBytes);
  }
  // Uses the same split and classification as RecordCommand, so both agree on what a text means.
  const std::vector<std::string> parts = SplitAtColons(text);
  switch (KindOf(parts)) {
    case LaunchKind::kPrivateRoom:
      return parts[2].empty() ? "its access code (after the second colon) is empty" : std::string();
    case LaunchKind::kSharedItem: return {};
    case LaunchKind::kNone: break;
  }
  return "it is neither a room link (A:B:CODE) nor a shared-item link (A::kelvarn::ITEM)";
}

void DDEHandler::CheckForPrivateServerLaunch() {
  std::string accessCode;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty code, as from "A:B:", is never acted on; it stays in the slot until another room
    // launch replaces it.
    if (!m_privateServerLaunchPending || m_pendingAccessCode.empty()) return;
    // Taken before the directory is asked, so that a launch arriving
    // meanwhile waits for the next frame rather than being dropped.
    accessCode.swap(m_pendingAccessCode);
    m_privateServerLaunchPending = false;
  }
  // Called without the lock, so the lookup and the error boxes do not hold up the listener thread.
  JoinPrivateRoom(accessCode);
}

void DDEHandler::JoinPrivateRoom(const std::string& accessCode) {
  const MultiplayerWire::ServerInfo server = ServerSecretaryRelay::FindPrivateRoom(accessCode);
  // The directory's "DNE" (and every failure) comes back as an empty name.
  if (server.name.empty() || server.name == "DNE") {
    ShowError("Invalid Access Code", "Could not find a server with access code: " + accessCode);
    return;
  }
  if (server.procHash != StateProcessorRegister::GetProcessorHash()) {
    ShowError("Incompatible Server Version", "This version of Velquor is not compatible with the selected server.");
    return;
  }
  // Comes after both checks, so a wrong code or an incompatible server leaves a running narration
  // or recording alone.
  StopNarrationAndRecorder();
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client == nullptr) return;
  if (client->GetState() == MultiplayerClient::Connected) {
    client->Disconnect();
    client->Deinit();
  } else if (client->GetState() != MultiplayerClient::Offline) {
    // In a state other than Connected or Offline the launch ends here; its code has already left
    // the slot.
    return;
  }
  client->Init();
  // The session server checks the code the user was given.
  client->Connect(server, accessCode);
}

void DDEHandler::StopNarrationAndRecorder() {
  if (m_core == nullptr) return;
  if (NarrationPlayer* narration = m_core->GetNarrationPlayer()) {
    const int state = narration->GetState();
    if (state == kNarrationPlaying || state == kNarrationPaused) narration->StopPlaying();
    if (state == kNarrationRecording) narration->StopRecording();
  }
  AudioRecorder* recorder = m_core->GetAudioRecorder();
  if (recorder != nullptr && recorder->GetState() == AudioRecorder::Recording) recorder->Stop();
}

void DDEHandler::CheckForKelvarnLaunch() {
  // While the check is off a link stays pending, and RecordCommand ignores later ones.
  if (!m_kelvarnCheckEnabled) return;
  std::string link;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_kelvarnLaunchPending || m_pendingKelvarnLink.size() < 2) return;
    link.swap(m_pendingKelvarnLink);
    m_kelvarnLaunchPending = false;
  }
  // The lock is already released, so a callback that takes long does not block the listener.
  if (m_kelvarnLinkCallback != nullptr) m_kelvarnLinkCallback->PerformVoidCallbackStringArg(link);
}

// The engine's pair socket takes one peer at a time and lets go of the last
// one a moment after it has closed: a text sent to a pipe turned away in
// that moment is lost, so the sender tries again with a fresh dial.
bool DDEHandler::SendLaunchCommand(const std::string& text) {
  const std::string address = RemoteChannel::SocketAddress(kSocketName);
  if (address.empty()) return false;
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    if (SendOnce(address, text)) return true;
  }
  return false;
}

bool DDEHandler::SendOnce(const std::string& address, const std::string& text) {
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  if (nng_pair0_open(&socket) != 0) return false;
  nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, kLaunchTimeoutMs / kLaunchAttempts);
  nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, kLaunchTimeoutMs / kLaunchAttempts);
  bool acknowledged = false;
  // With no flags the dial waits for its outcome and fails when nobody listens. The extra byte
  // sends the terminating NUL, which CommandText cuts off on the other side.
  if (nng_dial(socket, address.c_str(), nullptr, 0) == 0 &&
      nng_send(socket, const_cast<char*>(text.c_str()), text.size() + 1, 0) == 0) {
    char* reply = nullptr;
    size_t size = 0;
    if (nng_recv(socket, &reply, &size, NNG_FLAG_ALLOC) == 0) {
      // The acknowledgement arrives with its NUL, so it goes through CommandText before it is
      // compared.
      acknowledged = CommandText(reply, size) == kAcknowledged;
      nng_free(reply, size);
    }
  }
  nng_close(socket);
  return acknowledged;
}
