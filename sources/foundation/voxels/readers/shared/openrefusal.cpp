/*
 * Keeps a reader's first failure and its distinct warnings under one mutex, and adds that failure
 * to a caller's message.
 */
#include "foundation/voxels/readers/shared/openrefusal.h"

#include "foundation/voxels/readers/ireader.h"
#include "nqframework/nqbase/nqlog.h"

OpenRefusal::OpenRefusal(const OpenRefusal& other) {
  // Only the source needs locking, as no other thread knows the new object yet; the mutex itself
  // is not copied.
  std::lock_guard<std::mutex> lock(other.m_mutex);
  m_refusal = other.m_refusal;
  m_warned = other.m_warned;
}

OpenRefusal& OpenRefusal::operator=(const OpenRefusal& other) {
  if (this == &other) return *this;
  // Locking both together avoids a deadlock when two threads assign in opposite directions;
  // self-assignment has left already, since one mutex cannot be locked twice.
  std::scoped_lock lock(m_mutex, other.m_mutex);
  m_refusal = other.m_refusal;
  m_warned = other.m_warned;
  return *this;
}

std::string OpenRefusal::WithCause(const IReader* reader, const std::string& what) {
  const auto* refusal = dynamic_cast<const OpenRefusal*>(reader);
  const std::string cause = refusal != nullptr ? refusal->GetRefusal() : "";
  return cause.empty() ? what : what + ": " + cause;
}

std::string OpenRefusal::GetRefusal() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_refusal;
}

bool OpenRefusal::Refuse(const std::string& cause) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_refusal.empty()) m_refusal = cause;
  LOG_ERROR("%s", cause.c_str());
  return false;
}

void OpenRefusal::Warn(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_warned.insert(text).second) LOG_WARNING("%s", text.c_str());
}
