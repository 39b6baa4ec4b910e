#pragma once
// DDEHandler: how other programs of the same user start actions in the
// running engine, for example a browser's link handler running
// `velquor launch TEXT`. Two kinds of launch text are acted on: joining a
// private multiplayer room by its access code, and handing a shared-item
// link of the data-share service to the host.
//
// Transport: an nng pair socket "dde" in the remote channel's private
// folder (RemoteChannel::SocketAddress), mode 0600, with a thread of its
// own. A peer whose user id differs from ours is disconnected before it
// can send. One message is one launch text: at most kMaxCommandBytes,
// read up to its first zero byte. Every message is answered kAcknowledged
// (and a NUL), understood or not; each new peer logs "connecting to DDE".
//
// Launch text: split at every ":" (two colons in a row give an empty part):
// - exactly three parts: a private-room launch with the third part as the
//   access code; it replaces any launch still pending;
// - four or more parts with "kelvarn" as the third: a shared-item link,
//   the whole text; kept only while no link is pending;
// - anything else is ignored.
//
// The listener thread only records the launch (under the handler's lock);
// the two checks act on it on the render thread, once per frame:
// CheckForPrivateServerLaunch looks the code up in the room directory and
// joins a compatible room, telling the user otherwise;
// CheckForKelvarnLaunch hands a pending link to the host's callback once
// the host has enabled the check.
//
// Lifecycle: nothing listens until Init; Free (and the destructor) stop
// the thread and close the socket. An address another engine serves is
// left alone: Init then logs and the engine runs on without launches.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CSharpCallback;
class Core;

class DDEHandler {
 public:
  static constexpr const char* kSocketName = "dde";
  static constexpr const char* kAcknowledged = "DDE_FACK";
  static constexpr size_t kMaxCommandBytes = 255;
  static constexpr int kReceiveTimeoutMs = 100;

  // `core` gives the room directory, the multiplayer client, the narration
  // player and the audio recorder (each may be null); not owned.
  explicit DDEHandler(Core* core);
  ~DDEHandler();
  DDEHandler(const DDEHandler&) = delete;
  DDEHandler& operator=(const DDEHandler&) = delete;

  // Starts listening; a second Init while listening does nothing.
  void Init();
  void Free();
  bool IsListening() const { return m_thread.joinable(); }

  // Render thread, every frame.
  void CheckForPrivateServerLaunch();
  void CheckForKelvarnLaunch();

  void SetKelvarnCheckEnabled(bool enabled) { m_kelvarnCheckEnabled = enabled; }
  // The host's callback for shared-item links (not owned; null: the link
  // is dropped when it is due).
  void SetKelvarnLinkCallback(CSharpCallback* callback) { m_kelvarnLinkCallback = callback; }

  // Records one launch text as the listener does (the transport's half is
  // the socket's; this is its meaning).
  void RecordCommand(const std::string& text);

  // Why the engine would not act on `text` as it stands; empty when it
  // would. A text longer than kMaxCommandBytes (the engine acts on its
  // first kMaxCommandBytes only), one of neither launch kind, and a room
  // launch without its access code are refused: `velquor launch` asks
  // before it sends, so that it never reports a link taken that does
  // nothing or something else.
  static std::string LaunchRefusal(const std::string& text);

  // The sender's side, what `velquor launch` runs: dials the running
  // engine's socket, sends `text` and waits (up to two seconds) for the
  // acknowledgement. False when no engine of this user listens or none
  // answered.
  static bool SendLaunchCommand(const std::string& text);

 private:
  struct PipeEvents;  // the socket's pipe notifications, on nng's threads

  void ReceiveLoop();
  static bool SendOnce(const std::string& address, const std::string& text);
  void JoinPrivateRoom(const std::string& accessCode);
  void StopNarrationAndRecorder();

  Core* m_core;
  CSharpCallback* m_kelvarnLinkCallback = nullptr;
  bool m_kelvarnCheckEnabled = false;

  // Guarded by m_lock: written by the listener thread, taken by the checks.
  std::mutex m_lock;
  std::string m_pendingAccessCode;
  bool m_privateServerLaunchPending = false;
  std::string m_pendingKelvarnLink;
  bool m_kelvarnLaunchPending = false;

  uint32_t m_socket = 0;
  bool m_socketOpen = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
