#pragma once
// NQ::DiskStorage: the Storage of the machine's file systems, through
// POSIX calls. Paths are UTF-8; a relative path is taken against the
// process's current folder. Stateless: any thread, any number of files.
#include "nqframework/nqfilesystem/nqstorage.h"

namespace NQ {

class DiskStorage : public Storage {
 public:
  std::unique_ptr<StorageFile> Open(const path& file, OpenMode mode) override;
  // openat one component at a time with O_NOFOLLOW.
  std::unique_ptr<StorageFile> OpenBeneath(const path& folder, const path& inside,
                                           OpenMode mode) override;
  Entry Stat(const path& name) const override;
  bool List(const path& folder, std::vector<std::string>& names) const override;
  bool CreateFolder(const path& folder) override;
  bool Remove(const path& name) override;
  bool Rename(const path& from, const path& to) override;
  bool SyncFolder(const path& folder) override;
  // statvfs: the blocks free to unprivileged users.
  bool GetFreeBytes(const path& folder, uint64_t& bytes) const override;
};

}  // namespace NQ
