#include "nqframework/nqfilesystem/nqfilewritelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace NQ {

namespace {

// Short against a writer's hold of a settings-sized file, long enough not
// to keep a core busy while waiting.
constexpr std::chrono::milliseconds kRetryInterval(5);

}  // namespace

FileWriteLock::FileWriteLock(const boost::filesystem::path& file)
    : FileWriteLock(file, std::chrono::milliseconds(0)) {}

FileWriteLock::FileWriteLock(const boost::filesystem::path& file, std::chrono::milliseconds wait) {
  // Write access without truncation: the writer beside us owns the content.
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    m_failure = std::strerror(errno);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const auto now = std::chrono::steady_clock::now();
    if (error != EWOULDBLOCK && error != EINTR) {
      m_failure = std::strerror(error);
    } else if (now >= deadline) {
      m_failure = wait.count() == 0 ? std::string("another writer holds it")
                                    : "another writer held it throughout " + std::to_string(wait.count()) + " ms";
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryInterval, deadline - now));
      continue;
    }
    ::close(descriptor);
    return;
  }
  m_descriptor = descriptor;
}

FileWriteLock::~FileWriteLock() { Release(); }

FileWriteLock::FileWriteLock(FileWriteLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_failure(std::move(other.m_failure)) {}

FileWriteLock& FileWriteLock::operator=(FileWriteLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_descriptor = std::exchange(other.m_descriptor, -1);
    m_failure = std::move(other.m_failure);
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
