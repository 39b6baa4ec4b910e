#include "support/dataarchive.h"

#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"

namespace testing_support {

bool MountTestDataArchive() {
  const NQ::FileHandle archive =
      NQ::FileSystem::OpenFile(VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!archive.Valid()) return false;
  const std::string password = ConfigManager::GetDataArchivePassword();
  NQ::FileSystem::AddArchive(std::make_shared<NQ::ZipReader>(archive, password.c_str()));
  return true;
}

}  // namespace testing_support
