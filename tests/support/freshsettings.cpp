#include "support/freshsettings.h"

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace testing_support {

namespace {

// The saved settings go with the ones in memory: a process that has loaded
// none reads the user's "config.xml" over the defaults, so a file that an
// earlier test saved would reach this one.
void ForgetSettings() {
  ConfigManager::Free();
  NQ::FileSystem::Delete(ConfigManager::kConfigFile, NQ::Location::LocalAppData);
  NQ::FileSystem::Delete(ConfigManager::kSnapshotFile, NQ::Location::LocalAppData);
}

}  // namespace

FreshSettings::FreshSettings() { ForgetSettings(); }

FreshSettings::~FreshSettings() { ForgetSettings(); }

}  // namespace testing_support
