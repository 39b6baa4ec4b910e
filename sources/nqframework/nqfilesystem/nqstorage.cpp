/*
 * Composes the non-virtual operations from the virtual ones such as Open, Stat and Rename, so they
 * work alike on any storage that implements those. Failures end in Fail, which keeps one text and
 * one number per thread; a caller must read them before its next storage call, which may overwrite
 * them. g_current decides which storage Current returns.
 */
#include "nqframework/nqfilesystem/nqstorage.h"

#include <atomic>
#include <cstring>

#include "nqframework/nqfilesystem/nqdiskstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace NQ {

namespace {

thread_local std::string t_lastError;
thread_local int t_lastErrorNumber = 0;

// Null until a ScopedStorage puts a storage in place: the disk.
std::atomic<Storage*> g_current{nullptr};

}  // namespace

bool Storage::IsPlainRelative(const path& inside) {
  if (inside.empty() || inside.is_absolute()) return false;
  for (const path& part : inside) {
    // "a/../b" is split into "a", ".." and "b" and fails at the second part. A trailing separator
    // yields an empty or "." part, so "a/" is refused as well.
    if (part.empty() || part == "." || part == ".." || part == "/") return false;
  }
  return true;
}

std::unique_ptr<StorageFile> Storage::OpenBeneath(const path& folder, const path& inside,
                                                  OpenMode mode) {
  if (!IsPlainRelative(inside)) {
    Fail("Cannot open " + inside.string() + " below " + folder.string() + ": not a plain relative path");
    return nullptr;
  }
  return Open(folder / inside, mode);
}

bool Storage::Exists(const path& name) const { return Stat(name).type != EntryType::kMissing; }

bool Storage::IsFile(const path& name) const { return Stat(name).type == EntryType::kFile; }

bool Storage::IsFolder(const path& name) const { return Stat(name).type == EntryType::kFolder; }

bool Storage::CreateFolders(const path& folder) {
  // The empty path ends the recursion: "a/b" asks for "a", which asks for "", and then "a" is
  // created before "a/b".
  if (folder.empty() || IsFolder(folder)) return true;
  const path parent = folder.parent_path();
  // A path that is its own parent would recurse forever without the comparison.
  if (parent != folder && !CreateFolders(parent)) return false;
  return CreateFolder(folder);
}

bool Storage::RemoveAll(const path& name) {
  const EntryType type = Stat(name).type;
  if (type == EntryType::kMissing) return true;
  // The children go first, because Remove takes only an empty folder. The first failure stops the
  // walk and leaves the rest in place.
  if (type == EntryType::kFolder) {
    std::vector<std::string> names;
    if (!List(name, names)) return false;
    for (const std::string& child : names) {
      if (!RemoveAll(name / child)) return false;
    }
  }
  return Remove(name);
}

bool Storage::ReadWholeFile(const path& file, std::string& bytes) {
  const std::unique_ptr<StorageFile> opened = Open(file, OpenMode::kRead);
  if (!opened) return false;
  bytes.resize(opened->Size());
  return opened->ReadAt(0, bytes.data(), bytes.size());
}

bool Storage::WriteWholeFile(const path& file, std::string_view bytes) {
  const std::unique_ptr<StorageFile> opened = Open(file, OpenMode::kTruncate);
  return opened && opened->WriteAt(0, bytes.data(), bytes.size()) && opened->Sync();
}

bool Storage::ReplaceFile(const path& temporary, const path& target) {
  return Rename(temporary, target) && SyncFolder(FolderOf(target));
}

bool Storage::WriteBesideAndReplace(const path& temporary, const path& target, std::string_view bytes) {
  if (WriteWholeFile(temporary, bytes) && ReplaceFile(temporary, target)) return true;
  // Copied before Remove runs, since a failing removal would overwrite both.
  const std::string reason = t_lastError;
  const int number = t_lastErrorNumber;
  Remove(temporary);
  return Fail(reason, number);
}

const std::string& Storage::LastError() { return t_lastError; }

int Storage::LastErrorNumber() { return t_lastErrorNumber; }

std::string Storage::LastFailureText() {
  return t_lastErrorNumber != 0 ? std::strerror(t_lastErrorNumber) : t_lastError;
}

bool Storage::Fail(std::string reason) { return Fail(std::move(reason), 0); }

bool Storage::Fail(std::string reason, int errorNumber) {
  t_lastError = std::move(reason);
  t_lastErrorNumber = errorNumber;
  return false;
}

bool Storage::GetFreeBytes(const path& folder, uint64_t&) const {
  return Fail("The free space of " + folder.string() + " is not known");
}

Storage& Storage::Disk() {
  static DiskStorage disk;
  return disk;
}

Storage& Storage::Current() {
  // Null stands for the disk, so nothing has to register it at startup; Disk builds it on first
  // use.
  Storage* current = g_current.load();
  return current ? *current : Disk();
}

Storage* Storage::Exchange(Storage* replacement) { return g_current.exchange(replacement); }

Storage::path Storage::FolderOf(const path& name) { return name.parent_path(); }

std::string Storage::ComparableName(const path& name) {
  std::string text = name.lexically_normal().generic_string();
  // Normalising may leave "a/b/" or "a/b/."; one or two characters are cut until neither ending is
  // left, giving "a/b". The size test keeps a lone "/".
  while (text.size() > 1 && (text.back() == '/' || text.ends_with("/."))) {
    text.erase(text.size() - (text.back() == '/' ? 1 : 2));
  }
  return text == "." ? std::string() : text;
}

}  // namespace NQ
