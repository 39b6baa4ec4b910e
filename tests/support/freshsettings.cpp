#include "support/freshsettings.h"

#include "configsettings/configmanager.h"

namespace testing_support {

FreshSettings::FreshSettings() { ConfigManager::Free(); }

FreshSettings::~FreshSettings() { ConfigManager::Free(); }

}  // namespace testing_support
