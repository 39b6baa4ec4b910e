#pragma once
// NQ::MemoryStorage: a Storage whose files and folders live in memory, for
// tools that must not touch the disk and for tests. It behaves as the disk
// does where callers can tell: a file needs its folder, a rename replaces a
// file in one step, open files keep their contents when their name is
// removed or replaced, a folder must be empty to be removed. Everything is
// durable at once; syncs succeed.
//
// Paths are compared after lexical normalisation (no symbolic links). The
// root folder and the empty path (the current folder) always exist.
//
// Threads: any. Locks: m_mutex guards the entry map; each file's contents
// carry their own lock, always taken after m_mutex.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nqframework/nqfilesystem/nqstorage.h"

namespace NQ {

class MemoryStorage : public Storage {
 public:
  MemoryStorage();
  ~MemoryStorage() override;

  std::unique_ptr<StorageFile> Open(const path& file, OpenMode mode) override;
  Entry Stat(const path& name) const override;
  bool List(const path& folder, std::vector<std::string>& names) const override;
  bool CreateFolder(const path& folder) override;
  bool Remove(const path& name) override;
  bool Rename(const path& from, const path& to) override;
  bool SyncFolder(const path& folder) override;

 private:
  struct Contents;
  class File;
  // A folder when `contents` is null.
  struct Node {
    std::shared_ptr<Contents> contents;
  };

  // REQUIRES: m_mutex held (for the three below).
  const Node* Find(const std::string& key) const;
  bool IsFolderKey(const std::string& key) const;
  bool HasChildren(const std::string& key) const;

  mutable std::mutex m_mutex;
  std::map<std::string, Node> m_nodes;  // guarded by m_mutex; key: normalised path
};

}  // namespace NQ
