#pragma once
// NNGListener: the engine's end of the remote command channel, an nng
// pair-0 socket listening at RemoteChannel::Address() with one thread of its
// own. The thread takes one command message at a time (a signed 32-bit
// little-endian type, the argument text, one NUL), runs the command the
// factory makes for the type and forwards its replies (text and NUL), at
// most one per 10 ms, then sends the closing message (a tab and a NUL).
// The next message is not taken before that.
//
// Peers: the pair socket holds one peer at a time. A peer of our user that
// dials while the last one is still attached waits (up to
// kPeerHandOverTimeoutMs) for it to go and is then taken, so a process that
// reconnects at once is served and its first message is not lost; while a
// connected peer stays, the newcomer is turned away (logged). A command
// whose peer has left still runs to its end, but its replies are dropped,
// never sent to the next peer.
//
// Waiting commands: the thread takes every message the socket holds while
// it runs a command, and keeps at most kMaxWaitingCommands commands of one
// peer waiting; a command beyond that is answered, in its turn,
// kQueueFull and the closing message, without running. Commands still
// waiting when their peer leaves are dropped unrun (their replies would
// have nowhere to go), so one peer's backlog never holds up the next.
//
// Safety: the socket file is 0600 in a 0700 folder, and a peer whose user
// id differs from ours is disconnected (and logged) before it can send. A
// type the factory does not know, or a message under five bytes, gets
// "Unknown command." and the closing message. A command that does not
// finish within the time-out, or is still running when the listener is
// destroyed, gets a reply saying so and the closing message.
//
// Construction never throws: a socket failure is logged and leaves the
// listener without a thread (IsListening false); the engine runs on.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class RemoteCommand;

class NNGListener {
 public:
  // Makes the command for a type; null for a type it does not know.
  using CommandFactory = std::function<std::shared_ptr<RemoteCommand>(int32_t type)>;

  NNGListener(CommandFactory factory, const std::string& address, std::chrono::milliseconds commandTimeout);
  // Stops the thread (within one receive time-out, or as soon as the
  // running command is closed) and closes the socket.
  ~NNGListener();
  NNGListener(const NNGListener&) = delete;
  NNGListener& operator=(const NNGListener&) = delete;

  bool IsListening() const { return m_thread.joinable(); }

  static constexpr int kReceiveTimeoutMs = 100;
  static constexpr int kSendTimeoutMs = 1000;
  // Longer than a send can block, so a reply on its way to the last peer
  // has failed before the next peer is taken.
  static constexpr int kPeerHandOverTimeoutMs = 2 * kSendTimeoutMs;
  static constexpr const char* kUnknownCommand = "Unknown command.";
  static constexpr const char* kTimedOut = "The command did not finish in time.";
  static constexpr const char* kShuttingDown = "The command was stopped because Velquor is shutting down.";
  static constexpr size_t kMaxWaitingCommands = 16;
  static constexpr const char* kQueueFull = "Too many commands are waiting; this one was refused.";

 private:
  struct PipeEvents;  // the socket's pipe notifications, on nng's threads

  // A message taken from the socket, or a run of `refused` messages of one
  // peer that found its share of the queue full (no bytes kept).
  struct Waiting {
    uint32_t pipe = 0;
    std::vector<uint8_t> message;
    size_t refused = 0;
  };

  void ReceiveLoop();
  // Takes one message off the socket into the queue; false when there was
  // none (within the receive time-out, or at once with NNG_FLAG_NONBLOCK).
  bool TakeMessage(int flags);
  // Takes what the socket holds, a bounded number at a time.
  void DrainSocket();
  void Admit(uint32_t pipe, std::vector<uint8_t> message);
  void ServeWaiting(const Waiting& waiting);
  void Serve(const uint8_t* message, size_t size);
  void ForwardReplies(RemoteCommand& command);
  void SendText(const std::string& text);
  void SendClosing();
  void SendBytes(const void* data, size_t size);
  void ReportFailure(const char* what, int line);
  // Waits, up to the hand-over time-out, until the peer before is gone.
  void AwaitPeerHandOver();
  bool PeerBeforeStillThere() const;

  CommandFactory m_factory;
  uint32_t m_socket = 0;
  bool m_socketOpen = false;
  int m_sendReadyFd = -1;  // readable while the socket has a peer ready to take a message
  // The pipe the socket took last; written and read on nng's accept thread,
  // atomic for the listener thread's reads.
  std::atomic<uint32_t> m_peerPipe{0};
  // The pipe the current command came from (the listener thread's own).
  uint32_t m_commandPipe = 0;
  std::deque<Waiting> m_waiting;  // the listener thread's own
  // Set by the listener thread while it may be handing a message to the
  // socket: a peer taken then would receive it.
  std::atomic<bool> m_sending{false};
  std::chrono::milliseconds m_commandTimeout;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
