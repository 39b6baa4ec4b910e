#include "support/freshsettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/userfolders.h"

namespace testing_support {

namespace {

// Whether the user's settings folder lies in the temporary folder of
// redirected user folders (their home, or a folder a test made in them).
bool SettingsFolderIsRedirected() {
  const char* root = std::getenv(RedirectedUserFolders::kRedirectedRootVariable);
  if (root == nullptr || *root == '\0') return false;
  const std::string folder =
      NQ::FileSystem::GetAbsolutePath(ConfigManager::kConfigFile, NQ::Location::LocalAppData).string();
  return folder.rfind(std::string(root) + "/", 0) == 0;
}

// The saved settings go with the ones in memory: a process that has loaded
// none reads the user's "config.xml" over the defaults, so a file that an
// earlier test saved would reach this one.
void ForgetSettings() {
  ConfigManager::Free();
  if (!SettingsFolderIsRedirected()) {
    ADD_FAILURE() << "FreshSettings outside redirected user folders: the real user's settings are left alone";
    return;
  }
  NQ::FileSystem::Delete(ConfigManager::kConfigFile, NQ::Location::LocalAppData);
  NQ::FileSystem::Delete(ConfigManager::kSnapshotFile, NQ::Location::LocalAppData);
}

}  // namespace

FreshSettings::FreshSettings() { ForgetSettings(); }

FreshSettings::~FreshSettings() { ForgetSettings(); }

}  // namespace testing_support
