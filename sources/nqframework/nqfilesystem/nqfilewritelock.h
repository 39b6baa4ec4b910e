#pragma once
// NQ::FileWriteLock: an exclusive advisory lock (flock) on a file, held for
// as long as the object lives, so that FileSystem::IsBeingWritten answers
// true for that file, in this process and in any other. Writers of files
// that others wait on before deleting them take one beside the handle they
// write through; writers that take turns over one file (the settings of two
// engines of one user) take one on a lock file beside it. The lock guards
// nothing by itself (advisory). Two open files of one name exclude each
// other whether they are in one process or in two.
//
// Never blocks for longer than asked: when another writer holds the lock
// throughout the wait (none by default), or the file cannot be opened, the
// object holds nothing (Held() false, Failure() saying why) and the caller
// goes on as before. Move-only; any thread.
#include <chrono>
#include <string>

#include <boost/filesystem/path.hpp>

namespace NQ {

class FileWriteLock {
 public:
  FileWriteLock() = default;
  // Locks `file`, creating it empty when it is missing (its content is
  // never touched), without waiting.
  explicit FileWriteLock(const boost::filesystem::path& file);
  // The same, trying again every few milliseconds while another writer
  // holds the lock, for at most `wait`.
  FileWriteLock(const boost::filesystem::path& file, std::chrono::milliseconds wait);
  ~FileWriteLock();
  FileWriteLock(FileWriteLock&& other) noexcept;
  FileWriteLock& operator=(FileWriteLock&& other) noexcept;
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

  bool Held() const { return m_descriptor >= 0; }
  // Why the lock could not be taken: the system's reason, or that another
  // writer held it throughout the wait; "" when it was taken.
  const std::string& Failure() const { return m_failure; }
  // Gives the lock up now; nothing when none is held.
  void Release();

 private:
  int m_descriptor = -1;
  std::string m_failure;
};

}  // namespace NQ
