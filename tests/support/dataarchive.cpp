/*
 * Opens the packed archive, wraps it in a mount and points the shader, texture and GUI loaders at
 * its folders. The mount ends with the returned object, but the root paths are set on shared
 * instances and are not put back here.
 */
#include "support/dataarchive.h"

#include <string>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"

namespace testing_support {

std::unique_ptr<ScopedMount> MountTestDataArchive() {
  const NQ::FileHandle archive =
      NQ::FileSystem::OpenFile(VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!archive.Valid()) return nullptr;
  const std::string password = ConfigManager::GetDataArchivePassword();
  return std::make_unique<ScopedMount>(std::make_shared<NQ::ZipReader>(archive, password.c_str()));
}

void UseArchiveResourceFolders() {
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  GUILoader::GetInstance().SetRootPath("Menus/");
}

// The root paths change even when the archive fails to open, so the caller must check for null.
std::unique_ptr<ScopedMount> MountTestDataArchiveInUse() {
  std::unique_ptr<ScopedMount> mount = MountTestDataArchive();
  UseArchiveResourceFolders();
  return mount;
}

}  // namespace testing_support
