#include "nqframework/nqfilesystem/nqfilewritelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace NQ {

FileWriteLock::FileWriteLock(const boost::filesystem::path& file) {
  // Write access without truncation: the writer beside us owns the content.
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return;
  }
  m_descriptor = descriptor;
}

FileWriteLock::~FileWriteLock() { Release(); }

FileWriteLock::FileWriteLock(FileWriteLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

FileWriteLock& FileWriteLock::operator=(FileWriteLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_descriptor = std::exchange(other.m_descriptor, -1);
  }
  return *this;
}

void FileWriteLock::Release() {
  if (m_descriptor < 0) return;
  // Closing the only descriptor of the open file drops its flock.
  ::close(m_descriptor);
  m_descriptor = -1;
}

}  // namespace NQ
