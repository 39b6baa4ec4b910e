/*
 * Runs a command behind a length check and an exception barrier, and keeps its replies in a queue
 * that other threads may fill while the caller drains it. The mutex guards the queue, while the
 * finish flag is a separate atomic.
 */
#include "ipc/channel/remotecommand.h"

#include <exception>

#include "nqframework/nqbase/nqlog.h"

void RemoteCommand::PushReply(const std::string& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies.push_back(reply);
}

bool RemoteCommand::HasReply() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_replies.empty();
}

std::string RemoteCommand::PopReply() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_replies.empty()) return {};
  std::string reply = std::move(m_replies.front());
  m_replies.pop_front();
  return reply;
}

bool RemoteCommand::IsFinished() const {
  // The flag is read before the queue: Finish follows the last reply, so an empty queue seen after
  // it stays empty.
  if (!m_finished.load()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_replies.empty();
}

size_t RemoteCommand::ArgumentLength(const char* data, size_t count) {
  if (data == nullptr || count == 0) return 0;
  // Drops one NUL at most: "ab" with two NULs is 4 bytes and gives a length of 3.
  return data[count - 1] == '\0' ? count - 1 : count;
}

std::string RemoteCommand::ArgumentText(const char* data, size_t count) {
  return std::string(data == nullptr ? "" : data, ArgumentLength(data, count));
}

void RunRemoteCommand(RemoteCommand& command, const char* data, size_t count) {
  const size_t length = RemoteCommand::ArgumentLength(data, count);
  if (length > command.GetArgumentLimit()) {
    Log(2, "Remote command refused an argument of %zu bytes (at most %zu).", length, command.GetArgumentLimit());
    command.FinishWith(command.GetInvalidArgumentText());
    return;
  }
  try {
    command.Execute(data, count);
  } catch (const std::exception&) {
    // The argument may hold a token, and an exception's text may quote it:
    // log the failure alone.
    Log(2, "Remote command refused its argument.");
    command.PushReply(command.GetInvalidArgumentText());
    command.Finish();
  }
}
