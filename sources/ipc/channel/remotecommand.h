#pragma once
// RemoteCommand: one request from another local process (or the online
// dashboard), run against the engine and answered as a series of reply
// texts. The caller creates it, calls Execute once, then drains the replies
// until IsFinished; see RunRemoteCommand for the caller's side.
//
// Every path of a command ends with Finish exactly once, after its last
// reply. Work a command hands to other threads keeps the command alive
// through the shared pointer (SharedFromThis): a caller that gives up
// waiting may drop its own reference at any time.
//
// Threads: Execute on the caller's thread; PushReply from any thread; the
// reply queue is guarded by the command's mutex.
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class Core;

class RemoteCommand : public std::enable_shared_from_this<RemoteCommand> {
 public:
  // A path's length (PATH_MAX) or a short text.
  static constexpr size_t kDefaultArgumentLimit = 4096;

  // `core` is not owned; it must outlive the command's work.
  explicit RemoteCommand(Core* core) : m_core(core) {}
  virtual ~RemoteCommand() = default;
  RemoteCommand(const RemoteCommand&) = delete;
  RemoteCommand& operator=(const RemoteCommand&) = delete;

  // The argument is the `count` bytes as the message carried them: one NUL
  // at their end (the channel's terminator) is not part of the text, and
  // without it every byte is (see ArgumentText).
  virtual void Execute(const char* data, size_t count) = 0;
  // The longest argument text the command takes: RunRemoteCommand refuses
  // a longer one with GetInvalidArgumentText before Execute, so no work
  // grows with what a peer sends.
  virtual size_t GetArgumentLimit() const { return kDefaultArgumentLimit; }
  // The reply to an argument the command could not take (a number out of
  // range, a file that would not serialise): what an exception in Execute
  // turns into.
  virtual std::string GetInvalidArgumentText() const { return "Invalid argument."; }

  void PushReply(const std::string& reply);
  bool HasReply() const;
  // The oldest reply; empty when there is none.
  std::string PopReply();
  // True once Finish has been called and every reply has been taken.
  bool IsFinished() const;
  bool IsFinishFlagSet() const { return m_finished.load(); }

  Core* GetCore() const { return m_core; }
  // For long work that holds the command through one shared pointer of its
  // own: true once no caller holds it any more (the channel gave up or is
  // closing, and the Core may be going). Such work must stop touching Core.
  bool IsAbandoned() const { return weak_from_this().use_count() <= 1; }

 protected:
  void Finish() { m_finished.store(true); }
  void FinishWith(const std::string& reply) {
    PushReply(reply);
    Finish();
  }
  static std::string ArgumentText(const char* data, size_t count);
  // The bytes of the argument text: `count`, less a terminating NUL.
  static size_t ArgumentLength(const char* data, size_t count);

 private:
  friend void RunRemoteCommand(RemoteCommand& command, const char* data, size_t count);

  Core* m_core;
  std::atomic<bool> m_finished{false};
  mutable std::mutex m_mutex;
  std::deque<std::string> m_replies;  // guarded by m_mutex
};

// Executes `command` with the argument bytes. An argument beyond the
// command's limit, or an exception escaping Execute, becomes the command's
// invalid-argument reply and finishes it, so no caller's thread ends on a
// bad argument.
void RunRemoteCommand(RemoteCommand& command, const char* data, size_t count);
