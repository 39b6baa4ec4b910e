#include "configsettings/configmanager.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/filesystem/exception.hpp>

#include "configsettings/builtindefaults.h"
#include "configsettings/variableconfigurations.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqfilewritelock.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/scramblerkeys.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
using NQ::IFile;
using NQ::Location;

// The 64-character key of the scrambled crash log. Logs written with one key
// are readable only with the same key, so it never changes.
constexpr char kBuiltInCrashLogKey[] =
    "vQ7kLm2pXz9Rt4Wn8Hb3Jd6Fs1Gc5Yq0Ue+Ta=Oi[Ml]Nk{Pj}Sw.Zx,Cv;Bn:Ah";
static_assert(sizeof(kBuiltInCrashLogKey) == 65, "the crash-log key has 64 characters");

// Serialises loading, saving, resets and the snapshot copies, and guards the
// listeners.
std::mutex g_managerMutex;
std::atomic<bool> g_loaded{false};
// Whether a host that never loaded the settings has taken the defaults.
std::atomic<bool> g_hostDefaultsTaken{false};
// Whether this process keeps every change to itself (SetReadOnly).
std::atomic<bool> g_readOnly{false};
std::atomic<uint64_t> g_failedSaves{0};
std::function<void()> g_variableChangedCallback;
std::vector<std::pair<ConfigManager::ListenerId, std::function<void()>>> g_variableChangedListeners;
ConfigManager::ListenerId g_lastListenerId = 0;

void ResetVariableOfType(const char* name, VariableConfigurations::Type type);

// The engine's listeners, then the host's callback. Copies: a listener may
// add, remove or set again while the others run.
void CallVariableChangedListeners() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    for (const auto& entry : g_variableChangedListeners) listeners.push_back(entry.second);
    if (g_variableChangedCallback) listeners.push_back(g_variableChangedCallback);
  }
  for (const std::function<void()>& listener : listeners) {
    if (listener) listener();
  }
}

// Opening in a user folder creates the product folder, which raises when it
// cannot be made; the settings then go on without the file.
NQ::FileHandle OpenForReading(const char* path, Location::Type location) {
  try {
    return FileSystem::OpenFile(path, IFile::FILE_READ, location);
  } catch (const boost::filesystem::filesystem_error& error) {
    LOG_ERROR("Could not open %s: %s", path, error.what());
    return NQ::FileHandle();
  }
}

std::string ReadWholeFile(const char* path, Location::Type location) {
  const NQ::FileHandle file = OpenForReading(path, location);
  return file.Valid() ? ReadFileToString(file) : std::string();
}

// The path of a file in the user's local application-data folder, with
// the folder made; empty (logged) when the folder cannot be made.
boost::filesystem::path UserFilePath(const char* name) {
  const boost::filesystem::path full = FileSystem::GetAbsolutePath(name, Location::LocalAppData);
  if (NQ::Storage::Current().CreateFolders(full.parent_path())) return full;
  LOG_ERROR("Could not open %s: %s", name, NQ::Storage::LastError().c_str());
  return {};
}

// The name of this process's own copy of the temporary file `name`: two
// engines of one user share the folder, and one's save must never read
// back, or move into place, what the other is writing.
std::string OwnTemporary(const char* name) { return std::string(name) + "." + std::to_string(::getpid()); }

// REQUIRES: g_managerMutex held.
// In a read-only process nothing is written, and that is no failure.
// Writes `text` to `temporary` (this process's own, synced), reads it back, renames it over
// `target` and syncs the folder, all in the user's local application-data
// folder. The old file is never removed first: until the rename it is the
// file, and a failed step up to the rename leaves it as it was.
bool ReplaceUserFile(const char* temporary, const char* target, const std::string& text) {
  if (g_readOnly) return true;
  NQ::Storage& storage = NQ::Storage::Current();
  const boost::filesystem::path temporaryPath = UserFilePath(OwnTemporary(temporary).c_str());
  if (temporaryPath.empty() || !storage.WriteWholeFile(temporaryPath, text)) {
    LOG_ERROR("Could not write the settings to %s; %s is left as it was", temporary, target);
    // What was written of it would only take room on a disk that is full.
    if (!temporaryPath.empty() && storage.IsFile(temporaryPath)) storage.Remove(temporaryPath);
    return false;
  }
  std::string written;
  if (!storage.ReadWholeFile(temporaryPath, written) || written != text) {
    LOG_ERROR("The settings written to %s did not read back; %s is left as it was", temporary,
              target);
    storage.Remove(temporaryPath);
    return false;
  }
  const boost::filesystem::path targetPath = temporaryPath.parent_path() / target;
  if (!storage.Rename(temporaryPath, targetPath)) {
    LOG_ERROR("Could not move %s to %s; %s is left as it was", temporary, target, target);
    storage.Remove(temporaryPath);
    return false;
  }
  if (!storage.SyncFolder(NQ::Storage::FolderOf(targetPath))) {
    LOG_ERROR("The new %s may not survive a crash: %s", target, NQ::Storage::LastError().c_str());
    return false;
  }
  return true;
}

// A settings file of the user's ("config.xml" or the snapshot) as it is on
// the disk.
struct UserFile {
  boost::filesystem::path path;
  bool exists = false;
  std::string text;
  // Why the file cannot be taken as settings; "" when it can.
  std::string problem;
};

// The user's settings take a few kilobytes. A file far larger is no
// settings file a user wrote, and taking it would make every save (one for
// each default taken at its first read) rewrite all of it.
constexpr uint64_t kMaxSettingsBytes = 4 * 1024 * 1024;

UserFile ReadUserFile(const char* name = ConfigManager::kConfigFile) {
  UserFile file;
  file.path = FileSystem::GetAbsolutePath(name, Location::LocalAppData);
  NQ::Storage& storage = NQ::Storage::Current();
  const NQ::Storage::Entry entry = storage.Stat(file.path);
  file.exists = entry.type != NQ::Storage::EntryType::kMissing;
  if (!file.exists) return file;
  if (entry.type == NQ::Storage::EntryType::kFolder) {
    file.problem = "it is a folder";
  } else if (entry.size == 0) {
    // Not read: a pipe or a device stands as an empty file, and reading
    // one would wait for a writer for ever.
    file.problem = "it is empty";
  } else if (entry.size > kMaxSettingsBytes) {
    file.problem = "it holds " + std::to_string(entry.size) + " bytes, more than the " +
                   std::to_string(kMaxSettingsBytes) + " a settings file may";
  } else if (!storage.ReadWholeFile(file.path, file.text)) {
    file.problem = "it cannot be read: " + NQ::Storage::LastFailureText();
  } else {
    VariableConfigurations::IsSettingsDocument(file.text, &file.problem);
  }
  return file;
}

// The first of "config.refused.xml", "config.refused.2.xml", ... that is
// free beside `file`, so that a file kept earlier is never replaced.
boost::filesystem::path FreeRefusedPath(const boost::filesystem::path& file) {
  const NQ::Storage& storage = NQ::Storage::Current();
  for (int number = 1;; ++number) {
    const std::string name = number == 1 ? "config.refused.xml"
                                         : "config.refused." + std::to_string(number) + ".xml";
    const boost::filesystem::path kept = file.parent_path() / name;
    if (!storage.Exists(kept)) return kept;
  }
}

// Moves a "config.xml" that cannot be taken as settings out of the way, so
// that nothing replaces it unseen: the user's settings in it stay there
// for them to repair. False (logged) when it could not be moved.
bool KeepRefusedUserFile(const UserFile& file) {
  NQ::Storage& storage = NQ::Storage::Current();
  const boost::filesystem::path kept = FreeRefusedPath(file.path);
  if (!storage.Rename(file.path, kept) || !storage.SyncFolder(NQ::Storage::FolderOf(kept))) {
    LOG_ERROR("%s is no settings file (%s) and could not be kept aside (%s); it is left as it is "
              "and the settings are not saved",
              file.path.string().c_str(), file.problem.c_str(), NQ::Storage::LastFailureText().c_str());
    return false;
  }
  LOG_ERROR("%s is no settings file (%s); kept as %s", file.path.string().c_str(), file.problem.c_str(),
            kept.filename().string().c_str());
  return true;
}

// REQUIRES: g_managerMutex and the settings lock file held.
// Replaces "config.xml", as `current` found it, with `text`; a file that
// cannot be read as settings is kept aside first.
bool ReplaceConfigFile(const UserFile& current, const std::string& text) {
  if (current.exists && !current.problem.empty() && !KeepRefusedUserFile(current)) return false;
  return ReplaceUserFile(ConfigManager::kConfigTempFile, ConfigManager::kConfigFile, text);
}

// REQUIRES: g_managerMutex held.
// The lock file beside "config.xml" that every replacement of it holds from
// its read to its rename, so that two engines of one user take turns and
// neither's save runs inside the other's. Not held (logged) when another
// engine holds it throughout the wait or it cannot be opened.
NQ::FileWriteLock LockSettingsFile() {
  const boost::filesystem::path path = UserFilePath(ConfigManager::kConfigLockFile);
  if (path.empty()) return {};
  NQ::FileWriteLock lock(path, std::chrono::milliseconds(ConfigManager::kConfigLockWaitMilliseconds));
  if (!lock.Held()) {
    LOG_ERROR("Could not lock %s (%s); config.xml is left as it was and the changes are kept for the next save",
              path.string().c_str(), lock.Failure().c_str());
  }
  return lock;
}

// The text of the user's "config.xml" for a process that loads it; "" when
// there is none or it cannot be taken (logged: an error where the
// application will keep it aside and start from the defaults, a warning
// where the file is left as it is).
std::string UserSettingsText(bool keepsItAside) {
  const UserFile file = ReadUserFile();
  if (file.problem.empty()) return file.text;
  if (keepsItAside) {
    LOG_ERROR("%s is no settings file (%s); the defaults are used", file.path.string().c_str(),
              file.problem.c_str());
  } else {
    LOG_WARNING("%s is no settings file (%s); the defaults are used and the file is left as it is",
                file.path.string().c_str(), file.problem.c_str());
  }
  return {};
}

VariableConfigurations& VariablesStore() {
  static VariableConfigurations variables(&ResetVariableOfType);
  return variables;
}

// What this engine changed since it read "config.xml" or last saved it:
// the values it set or reset, which a save writes over the file as it is
// then, and the defaults it took where the file lacked a name, which a save
// writes only where the file still lacks it. Every other setting is the
// file's, so that a save never takes back what another engine of the same
// user saved meanwhile. Kept until a save lands. Guarded by g_managerMutex.
VariableConfigurations& ChangedStore() {
  static VariableConfigurations changed;
  return changed;
}
VariableConfigurations& TakenDefaultsStore() {
  static VariableConfigurations taken;
  return taken;
}

// REQUIRES: g_managerMutex held.
void ForgetChanges() {
  ChangedStore().Clear();
  TakenDefaultsStore().Clear();
}

// REQUIRES: g_managerMutex held.
// The settings a save writes: "config.xml" as `current` found it, the
// defaults this engine took where it lacks them, then this engine's
// changes. Where the file is missing or refused, the application starts
// from all it holds, a host that never loaded from nothing (it holds
// defaults and session values that are no settings of the user's).
std::string MergedSettings(const UserFile& current) {
  VariableConfigurations merged;
  if (current.exists && current.problem.empty()) {
    merged.LoadFromText(current.text);
  } else if (g_loaded) {
    merged.LoadFromText(VariablesStore().SaveToText());
  }
  merged.LoadMissingFromText(TakenDefaultsStore().SaveToText());
  merged.LoadFromText(ChangedStore().SaveToText());
  return merged.SaveToText();
}

// Known before any file is read: the archive that holds the constants file
// needs the password to be opened at all.
void SetBuiltInConstants(VariableConfigurations& constants) {
  constants.SetString(ConfigManager::kDataArchivePasswordName,
                      NQ::ScramblerKeys::kDataArchivePassword);
  constants.SetString(ConfigManager::kCrashLogKeyName, kBuiltInCrashLogKey);
}

VariableConfigurations& ConstantsStore() {
  static VariableConfigurations constants;
  static const bool seeded = (SetBuiltInConstants(constants), true);
  (void)seeded;
  return constants;
}

// REQUIRES: g_managerMutex held.
// Replaces "config.xml", under the lock file, with the settings merged into
// it as it is now (`text`).
bool WriteMergedSettings(std::string& text) {
  const NQ::FileWriteLock lock = LockSettingsFile();
  if (!lock.Held()) return false;
  const UserFile current = ReadUserFile();
  text = MergedSettings(current);
  return ReplaceConfigFile(current, text);
}

// REQUIRES: g_managerMutex held.
// Writes this engine's changes into "config.xml" as it is now. The changes
// are forgotten once they are in the file, and kept for the next save when
// this one fails (counted). `written` (when given) receives the settings
// saved. A read-only process forgets them at once.
bool SaveVariablesLocked(std::string* written = nullptr) {
  if (g_readOnly) {
    ForgetChanges();
    return true;
  }
  std::string text;
  if (!WriteMergedSettings(text)) {
    ++g_failedSaves;
    return false;
  }
  ForgetChanges();
  if (written != nullptr) *written = text;
  return true;
}

// The defaults of the resources (the data archive, or a folder a test
// mounts); where none is mounted, the same file as built in.
std::string DefaultsText() {
  if (FileSystem::IsFile(ConfigManager::kDefaultsFile, Location::Resources))
    return ReadWholeFile(ConfigManager::kDefaultsFile, Location::Resources);
  return std::string(BuiltInDefaultSettings());
}

// REQUIRES: g_managerMutex held.
// Every default into memory and into `record` (ChangedStore for a reset the
// user asked for, TakenDefaultsStore where the user's file could not be
// taken), then saved.
bool ResetConfigLocked(VariableConfigurations& record) {
  const std::string defaults = DefaultsText();
  VariablesStore().LoadFromText(defaults);
  record.LoadFromText(defaults);
  g_loaded = true;
  return SaveVariablesLocked();
}

// The missing-name path of a get: only a default of the type asked for is
// taken, so a setting the user holds under another type keeps its value.
// Only the application saves it, and only where the file still lacks the
// name: another engine may have saved a value of it meanwhile, and that is
// the value read (a host that never loaded keeps the default to itself).
void ResetVariableOfType(const char* name, VariableConfigurations::Type type) {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  const std::string defaults = DefaultsText();
  if (!VariablesStore().LoadVariableFromText(defaults, name, type) || !g_loaded) return;
  TakenDefaultsStore().LoadVariableFromText(defaults, name, type);
  std::string saved;
  if (SaveVariablesLocked(&saved)) VariablesStore().LoadVariableFromText(saved, name, type);
}

// A host that never loads the settings (the command line, the Python
// module, a C# program that only opens projects) reads them as the
// application does: at the first setting it lacks, every setting of the
// user's "config.xml" and then every default it does not hold yet comes
// into memory. Nothing is saved and nothing it set changes.
void TakeHostDefaults(const char* name, VariableConfigurations::Type type) {
  if (g_loaded || g_hostDefaultsTaken || VariablesStore().Contains(name, type)) return;
  std::lock_guard<std::mutex> lock(g_managerMutex);
  if (g_loaded || g_hostDefaultsTaken.exchange(true)) return;
  VariablesStore().LoadMissingFromText(UserSettingsText(false));
  VariablesStore().LoadMissingFromText(DefaultsText());
}

}  // namespace

VariableConfigurations& ConfigManager::Variables() { return VariablesStore(); }

VariableConfigurations& ConfigManager::GetConstants() { return ConstantsStore(); }

std::string ConfigManager::GetDataArchivePassword() {
  return ConstantsStore().GetString(kDataArchivePasswordName);
}

std::string ConfigManager::GetCrashLogKey() { return ConstantsStore().GetString(kCrashLogKeyName); }

void ConfigManager::Init() { SetVariableChangedCallback({}); }

void ConfigManager::Free() {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  VariablesStore().Clear();
  ForgetChanges();
  ConstantsStore().Clear();
  SetBuiltInConstants(ConstantsStore());
  g_loaded = false;
  g_hostDefaultsTaken = false;
  g_variableChangedCallback = nullptr;
  g_variableChangedListeners.clear();
}

void ConfigManager::LoadConfig() {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  if (g_readOnly) {
    // Every default first, so that a name the user's file lacks reads
    // silently instead of being taken (and saved) at its first read.
    VariablesStore().LoadFromText(DefaultsText());
    VariablesStore().LoadFromText(UserSettingsText(false));
    g_loaded = true;
  } else if (const std::string users = UserSettingsText(true); !users.empty()) {
    VariablesStore().LoadFromText(users);
    g_loaded = true;
  } else {
    ResetConfigLocked(TakenDefaultsStore());
  }
  ConstantsStore().LoadFromFile(OpenForReading(kConstantsFile, Location::Resources));
}

bool ConfigManager::SaveConfig() {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  return SaveVariablesLocked();
}

bool ConfigManager::ResetConfig() {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  return ResetConfigLocked(ChangedStore());
}

bool ConfigManager::IsLoaded() { return g_loaded.load(); }

uint64_t ConfigManager::GetFailedSaveCount() { return g_failedSaves.load(); }

void ConfigManager::SetReadOnly(bool readOnly) { g_readOnly = readOnly; }

bool ConfigManager::HoldsVariable(const char* name) {
  for (int type = 0; type < VariableConfigurations::TypeCount; ++type) {
    const auto asType = static_cast<VariableConfigurations::Type>(type);
    if (VariablesStore().Contains(name, asType)) return true;
  }
  return false;
}

bool ConfigManager::ResetVariable(const char* name) {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  const std::string defaults = DefaultsText();
  VariablesStore().LoadVariableFromText(defaults, name);
  ChangedStore().LoadVariableFromText(defaults, name);
  return SaveVariablesLocked();
}

boost::filesystem::path ConfigManager::CreateTempConfig() {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  const UserFile current = ReadUserFile();
  if (current.exists && current.problem.empty()) {
    ReplaceUserFile(kSnapshotTempFile, kSnapshotFile, current.text);
  } else if (current.exists) {
    LOG_ERROR("%s is no settings file (%s); %s is left as it was", current.path.string().c_str(),
              current.problem.c_str(), kSnapshotFile);
  }
  return FileSystem::GetAbsolutePath(kSnapshotFile, Location::LocalAppData);
}

bool ConfigManager::CopyTempToConfig() {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  if (g_readOnly) return true;
  const UserFile snapshot = ReadUserFile(kSnapshotFile);
  if (!snapshot.exists) return false;
  if (!snapshot.problem.empty()) {
    LOG_ERROR("%s is no settings file (%s); config.xml is left as it was", snapshot.path.string().c_str(),
              snapshot.problem.c_str());
    return false;
  }
  const NQ::FileWriteLock settingsLock = LockSettingsFile();
  return settingsLock.Held() && ReplaceConfigFile(ReadUserFile(), snapshot.text);
}

void ConfigManager::SetVariableChangedCallback(const std::function<void()>& callback) {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  g_variableChangedCallback = callback;
}

ConfigManager::ListenerId ConfigManager::AddVariableChangedListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  g_variableChangedListeners.emplace_back(++g_lastListenerId, std::move(listener));
  return g_lastListenerId;
}

void ConfigManager::RemoveVariableChangedListener(ListenerId id) {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  std::erase_if(g_variableChangedListeners, [id](const auto& entry) { return entry.first == id; });
}

// The value is recorded as a change under the manager's lock, so that a
// save running on another thread either writes it or leaves it for this
// one. A save writes the changes alone into the user's file, so a host
// that never loaded the settings (holding defaults and session values)
// changes only that setting there. A read-only process saves nothing.
template <typename T, typename Setter>
bool ConfigManager::SetAndSave(const char* name, const T& value, Setter setter) {
  bool saved = false;
  {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    if (!(Variables().*setter)(name, value)) return false;
    (ChangedStore().*setter)(name, value);
    saved = SaveVariablesLocked();
  }
  CallVariableChangedListeners();
  return saved;
}


bool ConfigManager::GetBoolVariable(const char* name) {
  TakeHostDefaults(name, VariableConfigurations::Bool);
  return Variables().GetBool(name);
}
int ConfigManager::GetIntVariable(const char* name) {
  TakeHostDefaults(name, VariableConfigurations::Int);
  return Variables().GetInt(name);
}
float ConfigManager::GetFloatVariable(const char* name) {
  TakeHostDefaults(name, VariableConfigurations::Float);
  return Variables().GetFloat(name);
}
std::string ConfigManager::GetStringVariable(const char* name) {
  TakeHostDefaults(name, VariableConfigurations::String);
  return Variables().GetString(name);
}
glm::vec2 ConfigManager::GetVec2Variable(const char* name) {
  TakeHostDefaults(name, VariableConfigurations::Vec2);
  return Variables().GetVec2(name);
}
glm::vec3 ConfigManager::GetVec3Variable(const char* name) {
  TakeHostDefaults(name, VariableConfigurations::Vec3);
  return Variables().GetVec3(name);
}

bool ConfigManager::SetBoolVariable(const char* name, bool value) {
  return SetAndSave(name, value, &VariableConfigurations::SetBool);
}
bool ConfigManager::SetIntVariable(const char* name, int value) {
  return SetAndSave(name, value, &VariableConfigurations::SetInt);
}
bool ConfigManager::SetFloatVariable(const char* name, float value) {
  return SetAndSave(name, value, &VariableConfigurations::SetFloat);
}
bool ConfigManager::SetStringVariable(const char* name, const std::string& value) {
  return SetAndSave(name, value, &VariableConfigurations::SetString);
}
void ConfigManager::SetStringVariableForSession(const char* name, const std::string& value) {
  Variables().SetString(name, value);
}
bool ConfigManager::SetVec2Variable(const char* name, const glm::vec2& value) {
  return SetAndSave(name, value, &VariableConfigurations::SetVec2);
}
bool ConfigManager::SetVec3Variable(const char* name, const glm::vec3& value) {
  return SetAndSave(name, value, &VariableConfigurations::SetVec3);
}
