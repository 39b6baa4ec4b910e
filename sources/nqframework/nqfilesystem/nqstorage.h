#pragma once
// NQ::Storage: the one way the engine touches files and folders. Disk files
// (DiskFile), the engine file system, the project files, their signatures
// and packed metadata, and the settings files all go through it; LevelDB
// keeps its own folder I/O.
//
// The process has one current storage, the disk (DiskStorage) unless a
// ScopedStorage has put another in its place; code that is handed a
// storage uses that one instead. Implementations: DiskStorage, MemoryStorage
// and, for tests, a fault-injecting storage that wraps another.
//
// Durability: a file's contents are durable once StorageFile::Sync has
// returned true; a name (a new file, a rename, a removal) is durable once
// SyncFolder of the folder holding it has returned true. A save that must
// survive a crash writes a temporary file, syncs it, renames it over the
// old file and syncs the folder (ReplaceFile).
//
// Failures are false results (or null files); the reason of the last
// failure on the calling thread is in LastError. Nothing throws.
//
// Threads: every implementation may be called from any thread. The
// current-storage switch is meant for tests: it must not happen while
// other threads use the storage it replaces.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace NQ {

class StorageFile;

class Storage {
 public:
  using path = boost::filesystem::path;

  enum class OpenMode : int32_t {
    kRead = 0,       // an existing file; reads only
    kReadWrite = 1,  // an existing file; reads and writes
    kCreate = 2,     // created when missing, kept as it is otherwise
    kTruncate = 3,   // created when missing, emptied otherwise
  };

  enum class EntryType : int32_t { kMissing = 0, kFile = 1, kFolder = 2 };

  struct Entry {
    EntryType type = EntryType::kMissing;
    uint64_t size = 0;  // bytes of a file; 0 for the others
  };

  virtual ~Storage() = default;

  // Opens a file (never a folder); null when it cannot be opened. The
  // caller owns the result, which may outlive renames and removals of its
  // name (POSIX semantics) but not the storage.
  virtual std::unique_ptr<StorageFile> Open(const path& file, OpenMode mode) = 0;
  // Opens `inside`, a relative path of plain names (no "." or ".."), below
  // `folder` without following a symbolic link at any of its components:
  // a link there, dangling or swapped in while the open runs, fails it, and
  // so does anything but a regular file. The folder itself is taken as it
  // is. The default, for storages without links, opens folder / inside.
  virtual std::unique_ptr<StorageFile> OpenBeneath(const path& folder, const path& inside,
                                                   OpenMode mode);
  // Whether `inside` is what OpenBeneath takes.
  static bool IsPlainRelative(const path& inside);
  virtual Entry Stat(const path& name) const = 0;
  // The names (not paths) of the files and folders in `folder`, in no
  // particular order, appended to `names`. False when it is not a folder.
  virtual bool List(const path& folder, std::vector<std::string>& names) const = 0;
  // Creates one folder level; true when the folder exists afterwards.
  virtual bool CreateFolder(const path& folder) = 0;
  // Removes a file or an empty folder; false when there is none.
  virtual bool Remove(const path& name) = 0;
  // Renames a file or folder; a file at `to` is replaced in one step, so
  // that a reader finds either the old or the new file, never neither.
  virtual bool Rename(const path& from, const path& to) = 0;
  // Makes the names in `folder` durable (the empty path: the current
  // folder).
  virtual bool SyncFolder(const path& folder) = 0;
  // The bytes an unprivileged writer may still use on the file system
  // holding `folder`; false when the storage cannot tell (the default).
  // Only a hint: other writers change it at any time.
  virtual bool GetFreeBytes(const path& folder, uint64_t& bytes) const;

  // Built on the operations above.
  bool Exists(const path& name) const;
  bool IsFile(const path& name) const;
  bool IsFolder(const path& name) const;
  // Creates every missing level; true when the folder exists afterwards.
  bool CreateFolders(const path& folder);
  // Removes a file, or a folder with everything in it; true when nothing
  // is left.
  bool RemoveAll(const path& name);
  // The whole contents of a file; false when it cannot be read.
  bool ReadWholeFile(const path& file, std::string& bytes);
  // Creates or empties `file`, writes `bytes` and syncs the contents (its
  // name is durable only after a folder sync).
  bool WriteWholeFile(const path& file, std::string_view bytes);
  // Renames a finished, synced `temporary` over `target` and syncs the
  // target's folder. When the rename fails `target` is untouched; when the
  // folder sync fails the new file is in place but may not survive a crash.
  bool ReplaceFile(const path& temporary, const path& target);
  // WriteWholeFile into `temporary`, then ReplaceFile over `target`: a
  // failure leaves `target` as it was and removes the temporary, with the
  // failure's own reason (not the removal's) in LastError.
  bool WriteBesideAndReplace(const path& temporary, const path& target, std::string_view bytes);

  // The reason of the last failure on this thread ("" before any).
  static const std::string& LastError();
  // The system's error number of that failure (ENOSPC for a full disk,
  // EACCES, EROFS, ...); 0 when it came with none.
  static int LastErrorNumber();
  // What a user is told of that failure: the system's text for its number
  // ("No space left on device"), else LastError.
  static std::string LastFailureText();
  // The storage the engine uses now.
  static Storage& Current();
  // The process's disk storage, the default current one.
  static Storage& Disk();
  // The folder holding `name` in the form SyncFolder takes.
  static path FolderOf(const path& name);
  // One text for every lexical spelling of a name ("a/./b/", "a/b"):
  // normalised, '/'-separated, no trailing separator; "" for the current
  // folder. Symbolic links are not followed.
  static std::string ComparableName(const path& name);
  // For implementations and their files: records `reason` as this thread's
  // last error and returns false.
  static bool Fail(std::string reason);
  // The same, with the system's error number behind it.
  static bool Fail(std::string reason, int errorNumber);

 private:
  friend class ScopedStorage;
  // Makes `replacement` current and returns the storage it replaces.
  static Storage* Exchange(Storage* replacement);
};

}  // namespace NQ
