#include "nqframework/nqfilesystem/nqdiskstorage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace NQ {

namespace {

using path = Storage::path;

// The current folder for the empty path.
const char* OsPath(const path& name) { return name.empty() ? "." : name.c_str(); }

// Records the failure of `action` on `name` with errno's reason and number.
bool FailOnErrno(const std::string& action, const path& name) {
  const int number = errno;
  return Storage::Fail(action + " " + name.string() + ": " + std::strerror(number), number);
}

int OpenFlags(Storage::OpenMode mode) {
  switch (mode) {
    case Storage::OpenMode::kRead: return O_RDONLY;
    case Storage::OpenMode::kReadWrite: return O_RDWR;
    case Storage::OpenMode::kCreate: return O_RDWR | O_CREAT;
    case Storage::OpenMode::kTruncate: return O_RDWR | O_CREAT | O_TRUNC;
  }
  return -1;
}

// One descriptor; positioned transfers only, so reads from several threads
// never disturb each other.
class DiskStorageFile : public StorageFile {
 public:
  DiskStorageFile(int descriptor, path name) : m_descriptor(descriptor), m_name(std::move(name)) {}
  ~DiskStorageFile() override { ::close(m_descriptor); }
  DiskStorageFile(const DiskStorageFile&) = delete;
  DiskStorageFile& operator=(const DiskStorageFile&) = delete;

  bool ReadAt(uint64_t offset, void* destination, size_t length, size_t* count) const override {
    auto* out = static_cast<char*>(destination);
    size_t done = 0;
    bool failed = false;
    while (done < length) {
      const ssize_t got = ::pread(m_descriptor, out + done, length - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      failed = got < 0;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    if (count) *count = done;
    if (failed) return FailOnErrno("Cannot read", m_name);
    return done == length ||
           Storage::Fail("Cannot read " + m_name.string() + ": it ends before the bytes asked for");
  }

  bool WriteAt(uint64_t offset, const void* data, size_t length) override {
    const auto* in = static_cast<const char*>(data);
    for (size_t done = 0; done < length;) {
      const ssize_t put = ::pwrite(m_descriptor, in + done, length - done,
                                   static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return FailOnErrno("Cannot write", m_name);
      done += static_cast<size_t>(put);
    }
    return true;
  }

  uint64_t Size() const override {
    struct stat info {};
    return ::fstat(m_descriptor, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  }

  bool Truncate(uint64_t size) override {
    return ::ftruncate(m_descriptor, static_cast<off_t>(size)) == 0 ||
           FailOnErrno("Cannot resize", m_name);
  }

  bool Sync() override {
    return ::fsync(m_descriptor) == 0 || FailOnErrno("Cannot sync", m_name);
  }

  void StartWriteback(uint64_t offset, uint64_t length) override {
    // A failure here shows again, and is reported, at Sync.
    ::sync_file_range(m_descriptor, static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
  }

 private:
  const int m_descriptor;
  const path m_name;
};

// Closes `descriptor` keeping errno, which the caller reports.
void CloseKeepingErrno(int descriptor) {
  const int number = errno;
  ::close(descriptor);
  errno = number;
}

// Opens `inside` below `folder` one component at a time, each with
// O_NOFOLLOW: no symbolic link below the folder is followed, whenever it
// appeared. The last component opens non-blocking, so a FIFO put there
// cannot hold the caller. -1 with errno on failure.
int OpenNoFollow(const path& folder, const path& inside, int flags) {
  int current = ::open(OsPath(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return -1;
  const path last = inside.filename();
  for (const path& part : inside.parent_path()) {
    const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    CloseKeepingErrno(current);
    if (next < 0) return -1;
    current = next;
  }
  const int file = ::openat(current, last.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  CloseKeepingErrno(current);
  return file;
}

// The file of an open descriptor; null (the descriptor closed) for a
// folder, and for anything else but a regular file unless `allowDevices`.
std::unique_ptr<StorageFile> FileOf(int descriptor, const path& name, bool allowDevices) {
  struct stat info {};
  const bool stated = ::fstat(descriptor, &info) == 0;
  const bool folder = stated && S_ISDIR(info.st_mode);
  if (!stated || folder || (!allowDevices && !S_ISREG(info.st_mode))) {
    ::close(descriptor);
    Storage::Fail("Cannot open " + name.string() + (folder ? ": it is a folder" : ": not a regular file"));
    return nullptr;
  }
  return std::make_unique<DiskStorageFile>(descriptor, name);
}

}  // namespace

std::unique_ptr<StorageFile> DiskStorage::Open(const path& file, OpenMode mode) {
  const int flags = OpenFlags(mode);
  if (flags < 0) {
    Storage::Fail("Cannot open " + file.string() + ": unknown mode");
    return nullptr;
  }
  const int descriptor = ::open(OsPath(file), flags | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    FailOnErrno("Cannot open", file);
    return nullptr;
  }
  // A folder opens for reading like a file; it is never a file here.
  return FileOf(descriptor, file, true);
}

std::unique_ptr<StorageFile> DiskStorage::OpenBeneath(const path& folder, const path& inside,
                                                      OpenMode mode) {
  const int flags = OpenFlags(mode);
  if (flags < 0 || !IsPlainRelative(inside)) {
    Storage::Fail("Cannot open " + inside.string() + " below " + folder.string());
    return nullptr;
  }
  const int descriptor = OpenNoFollow(folder, inside, flags);
  if (descriptor < 0) {
    FailOnErrno("Cannot open", folder / inside);
    return nullptr;
  }
  // O_NONBLOCK served the open only.
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return FileOf(descriptor, folder / inside, false);
}

Storage::Entry DiskStorage::Stat(const path& name) const {
  struct stat info {};
  if (::stat(OsPath(name), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return {EntryType::kFolder, 0};
  if (S_ISREG(info.st_mode)) return {EntryType::kFile, static_cast<uint64_t>(info.st_size)};
  // Devices, pipes and sockets are neither; they stay out of the engine's
  // files but are not missing.
  return {EntryType::kFile, 0};
}

bool DiskStorage::List(const path& folder, std::vector<std::string>& names) const {
  DIR* listing = ::opendir(OsPath(folder));
  if (!listing) return FailOnErrno("Cannot list", folder);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return true;
}

bool DiskStorage::CreateFolder(const path& folder) {
  if (::mkdir(OsPath(folder), 0777) == 0) return true;
  if (errno != EEXIST) return FailOnErrno("Cannot create the folder", folder);
  if (IsFolder(folder)) return true;
  // "File exists" would read as if the folder were there.
  return Storage::Fail("Cannot create the folder " + folder.string() + ": a file has its name", ENOTDIR);
}

bool DiskStorage::Remove(const path& name) {
  if (::remove(OsPath(name)) == 0) return true;
  return FailOnErrno("Cannot remove", name);
}

bool DiskStorage::Rename(const path& from, const path& to) {
  if (::rename(OsPath(from), OsPath(to)) == 0) return true;
  return FailOnErrno("Cannot rename " + from.string() + " to", to);
}

bool DiskStorage::GetFreeBytes(const path& folder, uint64_t& bytes) const {
  struct statvfs info {};
  if (::statvfs(OsPath(folder), &info) != 0) {
    return FailOnErrno("Cannot query the free space of", folder);
  }
  bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return true;
}

bool DiskStorage::SyncFolder(const path& folder) {
  const int descriptor = ::open(OsPath(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return FailOnErrno("Cannot open the folder", folder);
  const bool synced = ::fsync(descriptor) == 0;
  if (!synced) FailOnErrno("Cannot sync the folder", folder);
  ::close(descriptor);
  return synced;
}

}  // namespace NQ
