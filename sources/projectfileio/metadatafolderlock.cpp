#include "projectfileio/metadatafolderlock.h"

#include <string>

#include <leveldb/env.h>

namespace ProjectIO {

bool MetadataFolderLock::IsHeld(const boost::filesystem::path& folder) {
  leveldb::Env* env = leveldb::Env::Default();
  const std::string lockFile = (folder / "LOCK").string();
  // Taking the lock would make the file: a folder without one is held by no one.
  if (!env->FileExists(lockFile)) return false;
  leveldb::FileLock* lock = nullptr;
  const leveldb::Status status = env->LockFile(lockFile, &lock);
  if (status.ok()) {
    env->UnlockFile(lock);
    return false;
  }
  // A lock file that cannot be opened is no sign of a holder; LevelDB names
  // a lock that is taken "lock <file>".
  return status.ToString().find("lock " + lockFile) != std::string::npos;
}

boost::filesystem::path MetadataFolderLock::FolderBeside(const boost::filesystem::path& projectFile) {
  return projectFile.parent_path() / (projectFile.stem().string() + "_metadata");
}

}  // namespace ProjectIO
