// The settings store as the hosts see it: the bool, int, float and string
// settings by name, loading, saving, resets, the snapshot copies and the
// host's variable-changed callback.
%{
#include "configsettings/configmanager.h"
#include "misc/csharpcallback.h"
%}

// Engine-side only: vector settings, the constants and the engine's own
// listeners (hosts have no std::function to pass).
%ignore ConfigManager::GetVec2Variable;
%ignore ConfigManager::GetVec3Variable;
%ignore ConfigManager::SetVec2Variable;
%ignore ConfigManager::SetVec3Variable;
%ignore ConfigManager::GetConstants;
%ignore ConfigManager::GetDataArchivePassword;
%ignore ConfigManager::GetCrashLogKey;
%ignore ConfigManager::SetVariableChangedCallback;
%ignore ConfigManager::ListenerId;
%ignore ConfigManager::AddVariableChangedListener;
%ignore ConfigManager::RemoveVariableChangedListener;
%ignore ConfigManager::kConfigFile;
%ignore ConfigManager::kConfigTempFile;
%ignore ConfigManager::kConfigLockFile;
%ignore ConfigManager::kConfigLockWaitMilliseconds;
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
// The host's callback object hears each change (PerformVoidCallback) on the
// thread that set it; the engine keeps a pointer, so the host keeps the
// object alive until it sets another or null, which removes it.
%rename(SetVariableChangedCallback) ConfigManager::HostSetVariableChangedCallback;
%extend ConfigManager {
  static void HostSetVariableChangedCallback(CSharpCallback* callback) {
    if (callback == nullptr) {
      ConfigManager::SetVariableChangedCallback({});
      return;
    }
    ConfigManager::SetVariableChangedCallback([callback] { callback->PerformVoidCallback(); });
  }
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
