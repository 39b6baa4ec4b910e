#pragma once
// NQ::FileWriteLock: an exclusive advisory lock (flock) on a file, held for
// as long as the object lives, so that FileSystem::IsBeingWritten answers
// true for that file, in this process and in any other. Writers of files
// that others wait on before deleting them take one beside the handle they
// write through; the lock guards nothing by itself (advisory).
//
// Never blocks: when another writer already holds the lock, or the file
// cannot be opened, the object holds nothing (Held() false) and the caller
// goes on as before. Move-only; any thread.
#include <boost/filesystem/path.hpp>

namespace NQ {

class FileWriteLock {
 public:
  FileWriteLock() = default;
  // Locks `file`, creating it empty when it is missing (its content is
  // never touched).
  explicit FileWriteLock(const boost::filesystem::path& file);
  ~FileWriteLock();
  FileWriteLock(FileWriteLock&& other) noexcept;
  FileWriteLock& operator=(FileWriteLock&& other) noexcept;
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

  bool Held() const { return m_descriptor >= 0; }
  // Gives the lock up now; nothing when none is held.
  void Release();

 private:
  int m_descriptor = -1;
};

}  // namespace NQ
