/*
 * Opens, creates, moves and removes entries relative to a held directory descriptor, so that work
 * below it doesn't depend on the path that led there. OpenFolder walks down a relative path one
 * descriptor at a time, and the object it returns serves the other calls. Those that look up an
 * existing name refuse it unless it is one plain component. Failures are recorded through
 * Storage::Fail, with errno's text where a system call was the cause; KindOf just answers
 * kMissing.
 */
#include "nqframework/nqfilesystem/nqheldpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "nqframework/nqfilesystem/nqstorage.h"

namespace NQ {

namespace {

// Deeper trees than this are not the engine's own and are left alone.
constexpr int kMaxRemovalDepth = 64;

// errno is copied first, since building the message allocates and could change it. Call this
// straight after the failed system call.
bool HeldPathFailOnErrno(const std::string& action, const std::string& name) {
  const int number = errno;
  return Storage::Fail(action + " " + name + ": " + std::strerror(number), number);
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// O_NOFOLLOW with O_DIRECTORY makes the open fail on a symbolic link, even one that points to a
// folder.
int OpenFolderAt(int folder, const char* name) {
  return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Holding every file of a large series may take more descriptors than the
// soft limit allows; the hard limit is the process's to take.
bool RaiseDescriptorLimit() {
  struct rlimit limit {};
  // False as well when the soft limit already equals the hard one, so that the caller doesn't
  // retry in vain.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Unlinks first and learns the type from the error: EISDIR (Linux) or EPERM (POSIX) suggests a
// folder, which is then emptied and removed. A name that is already gone counts as removed, so a
// removal running alongside is no failure.
bool RemoveBelow(int folder, const std::string& name, int depth) {
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return HeldPathFailOnErrno("Cannot remove", name);
  // The name given to RemoveAll has depth 0, so a folder at depth 63 is still listed and one at
  // depth 64 is refused. Each level keeps its listing open during the recursion, so this also
  // bounds the descriptors in use.
  if (depth >= kMaxRemovalDepth) return Storage::Fail("Cannot remove " + name + ": it is nested too deeply");
  const int child = OpenFolderAt(folder, name.c_str());
  if (child < 0) return HeldPathFailOnErrno("Cannot open the folder", name);
  // On success the listing owns `child` and closedir closes it; only after a failure must it be
  // closed by hand.
  DIR* listing = ::fdopendir(child);
  if (listing == nullptr) {
    ::close(child);
    return HeldPathFailOnErrno("Cannot list", name);
  }
  // The names are gathered before anything is removed, because readdir need not report entries
  // reliably while the folder changes.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  bool removed = true;
  // The recursive call stands left of && so that the remaining entries are still removed after one
  // has failed.
  for (const std::string& entryName : names) removed = RemoveBelow(::dirfd(listing), entryName, depth + 1) && removed;
  ::closedir(listing);
  if (!removed) return false;
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ||
         HeldPathFailOnErrno("Cannot remove the folder", name);
}

}  // namespace

HeldPath::~HeldPath() {
  if (m_descriptor >= 0) ::close(m_descriptor);
}

HeldPath::HeldPath(HeldPath&& other) noexcept : m_descriptor(other.m_descriptor) { other.m_descriptor = -1; }

HeldPath& HeldPath::operator=(HeldPath&& other) noexcept {
  if (this != &other) {
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = other.m_descriptor;
    other.m_descriptor = -1;
  }
  return *this;
}

HeldPath HeldPath::OpenFolder(const boost::filesystem::path& folder, const boost::filesystem::path& inside,
                              bool createMissing) {
  if (!inside.empty() && !Storage::IsPlainRelative(inside)) {
    Storage::Fail("Cannot open " + inside.string() + " below " + folder.string() + ": not a plain relative path");
    return {};
  }
  HeldPath current(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.Valid()) {
    HeldPathFailOnErrno("Cannot open the folder", folder.string());
    return {};
  }
  // For `inside` = "a/b" this opens "a" below `folder`, then "b" below "a"; an empty `inside`
  // skips the loop and returns `folder` itself.
  for (const boost::filesystem::path& part : inside) {
    // EEXIST is accepted whatever has the name; if that is a file or a link, the open below
    // rejects it.
    if (createMissing && ::mkdirat(current.m_descriptor, part.c_str(), 0777) != 0 && errno != EEXIST) {
      HeldPathFailOnErrno("Cannot create the folder", (folder / inside).string());
      return {};
    }
    // The child is opened before the assignment closes its parent, so the lookup always has a live
    // descriptor to start from.
    current = current.OpenChildFolder(part.string());
    if (!current.Valid()) return {};
  }
  return current;
}

boost::filesystem::path HeldPath::Path() const {
  if (!Valid()) return {};
  return "/proc/self/fd/" + std::to_string(m_descriptor);
}

// kMissing also covers an invalid object, a name that isn't plain and any fstatat error, so it
// doesn't prove that the name is free. A symbolic link is kOther.
HeldPath::Kind HeldPath::KindOf(const std::string& name) const {
  struct stat info {};
  if (!Valid() || !IsPlainName(name) || ::fstatat(m_descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return Kind::kMissing;
  if (S_ISREG(info.st_mode)) return Kind::kFile;
  if (S_ISDIR(info.st_mode)) return Kind::kFolder;
  return Kind::kOther;
}

HeldPath HeldPath::OpenFile(const std::string& name) const {
  if (!Valid() || !IsPlainName(name)) {
    Storage::Fail("Cannot open " + name + ": not one plain name below a held folder");
    return {};
  }
  // Non-blocking, so that a FIFO put there cannot hold the caller.
  const auto open = [&] { return ::openat(m_descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); };
  int descriptor = open();
  if (descriptor < 0 && errno == EMFILE && RaiseDescriptorLimit()) descriptor = open();
  // Owned from here on, so each early return closes it. When the open failed, fstat is skipped and
  // errno still tells why.
  HeldPath file(descriptor);
  struct stat info {};
  if (!file.Valid() || ::fstat(file.m_descriptor, &info) != 0) {
    HeldPathFailOnErrno("Cannot open", name);
    return {};
  }
  // The type is taken from the open descriptor, not from the name, so it is that of the very file
  // returned.
  if (!S_ISREG(info.st_mode)) {
    Storage::Fail("Cannot open " + name + ": not a regular file");
    return {};
  }
  ::fcntl(file.m_descriptor, F_SETFL, ::fcntl(file.m_descriptor, F_GETFL) & ~O_NONBLOCK);
  return file;
}

HeldPath HeldPath::OpenChildFolder(const std::string& name) const {
  if (!Valid() || !IsPlainName(name)) {
    Storage::Fail("Cannot open " + name + ": not one plain name below a held folder");
    return {};
  }
  HeldPath child(OpenFolderAt(m_descriptor, name.c_str()));
  if (!child.Valid()) HeldPathFailOnErrno("Cannot open the folder", name);
  return child;
}

// `name` is overwritten at each attempt, so it may hold an unused name after a failure.
HeldPath HeldPath::CreatePrivateFolder(const std::string& prefix, std::string& name) const {
  std::random_device entropy;
  for (int attempt = 0; Valid() && attempt < 100; ++attempt) {
    name = prefix + "." + std::to_string(entropy());
    if (::mkdirat(m_descriptor, name.c_str(), 0700) == 0) return OpenChildFolder(name);
    // Only a name clash is worth another suffix; other errors end the attempts.
    if (errno != EEXIST) break;
  }
  HeldPathFailOnErrno("Cannot create a private folder", prefix);
  return {};
}

bool HeldPath::Move(const std::string& name, const HeldPath& to, const std::string& toName) const {
  if (!Valid() || !to.Valid() || !IsPlainName(name) || !IsPlainName(toName))
    return Storage::Fail("Cannot move " + name + ": not plain names below held folders");
  // RENAME_NOREPLACE turns an occupied target into EEXIST, which leads to the exchange below
  // instead of losing the older entry.
  if (::renameat2(m_descriptor, name.c_str(), to.m_descriptor, toName.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without the flags: a plain rename, which never follows a
  // link at either end either.
  if (errno == EINVAL && ::renameat(m_descriptor, name.c_str(), to.m_descriptor, toName.c_str()) == 0) return true;
  if (errno == EEXIST &&
      ::renameat2(m_descriptor, name.c_str(), to.m_descriptor, toName.c_str(), RENAME_EXCHANGE) == 0)
    return true;
  return HeldPathFailOnErrno("Cannot move " + name + " to", toName);
}

bool HeldPath::RemoveAll(const std::string& name) const {
  if (!Valid() || !IsPlainName(name)) return Storage::Fail("Cannot remove " + name + ": not one plain name");
  return RemoveBelow(m_descriptor, name, 0);
}

}  // namespace NQ
