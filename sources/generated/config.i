// The settings store as the hosts see it: the bool, int, float and string
// settings by name, loading, saving, resets and the snapshot copies.
%{
#include "configsettings/configmanager.h"
%}

// Engine-side only: vector settings, the constants and the std::function
// callback (hosts have no std::function to pass).
%ignore ConfigManager::GetVec2Variable;
%ignore ConfigManager::GetVec3Variable;
%ignore ConfigManager::SetVec2Variable;
%ignore ConfigManager::SetVec3Variable;
%ignore ConfigManager::GetConstants;
%ignore ConfigManager::GetDataArchivePassword;
%ignore ConfigManager::GetCrashLogKey;
%ignore ConfigManager::SetVariableChangedCallback;
%ignore ConfigManager::kConfigFile;
%ignore ConfigManager::kConfigTempFile;
%ignore ConfigManager::kSnapshotFile;
%ignore ConfigManager::kSnapshotTempFile;
%ignore ConfigManager::kDefaultsFile;
%ignore ConfigManager::kConstantsFile;
%ignore ConfigManager::kDataArchivePasswordName;
%ignore ConfigManager::kCrashLogKeyName;
// The snapshot's path reaches the host as text.
%ignore ConfigManager::CreateTempConfig;
%rename(CreateTempConfig) ConfigManager::CreateTempConfigText;
%extend ConfigManager {
  static std::string CreateTempConfigText() { return ConfigManager::CreateTempConfig().string(); }
}
// Only static members: hosts make no instances.
%nodefaultctor ConfigManager;
%nodefaultdtor ConfigManager;

%include "configsettings/configmanager.h"

// Hosts that run no engine (a session server) read their settings through
// this, over the defaults packed in the data archive.
%{
#include "filesystemsetup.h"
%}
bool LoadPackedSettings();
