#include "online/owneronlyfile.h"

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace WebUtils {

namespace {
// Storage has no notion of permissions; on a storage other than the disk
// this fails and is ignored.
void RestrictToOwner(const boost::filesystem::path& name, bool folder) {
  namespace fs = boost::filesystem;
  boost::system::error_code error;
  fs::permissions(name, fs::owner_read | fs::owner_write | (folder ? fs::owner_exe : fs::no_perms), error);
}
}  // namespace

bool ReplaceOwnerOnlyFile(const boost::filesystem::path& file, std::string_view bytes, const char* what) {
  NQ::Storage& storage = NQ::Storage::Current();
  const boost::filesystem::path temporary = file.string() + ".tmp";
  bool written = storage.CreateFolders(file.parent_path());
  if (written) {
    RestrictToOwner(file.parent_path(), true);
    written = storage.WriteWholeFile(temporary, "");
  }
  if (written) {
    RestrictToOwner(temporary, false);
    written = storage.WriteWholeFile(temporary, bytes) && storage.ReplaceFile(temporary, file);
  }
  if (!written) {
    LOG_WARNING("Could not save the %s: %s", what, NQ::Storage::LastError().c_str());
    storage.Remove(temporary);
  }
  return written;
}

}  // namespace WebUtils
