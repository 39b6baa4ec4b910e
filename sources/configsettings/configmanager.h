#pragma once
// ConfigManager: the process-wide settings. The user's settings live in
// "config.xml" in the product's local application-data folder, over the
// defaults "DefaultVarConfig.xml" and beside the constants
// "ConstantsConfig.xml" (both resources of the packed data archive). Every
// part of the engine reads its settings by name here; every set saves at
// once and then calls the variable-changed listeners: the engine's own (the
// cloud settings upload) and the host's one callback.
//
// Two engines of one user (two application windows, the application and a
// Python host) each hold the settings they read, so a save never writes
// what it holds whole: it takes "config.xml" as it is on the disk then and
// writes into it what this engine changed since it read the file or last
// saved it (the values set or reset, over the file's; the defaults taken at
// a name's first read, only where the file lacks the name), every other
// setting staying as the file has it, a setting another engine removed
// included. Saves of two processes take turns on the lock file
// "config.lock" beside "config.xml", held from the read to the rename; a
// save that cannot have it within kConfigLockWaitMilliseconds (or whose
// write fails) logs an error, leaves the file as it was and keeps the
// changes for the next save. The settings in memory are not reloaded: an
// engine reads what another saved only where it takes a default.
//
// A name missing from the user's settings is taken from the defaults at its
// first read and written into "config.xml" (where another engine has not
// saved one meanwhile: then that one is read); a name the defaults lack as
// well is reported once and reads as false, 0, 0.0, zero or "". The
// defaults are the resources' "DefaultVarConfig.xml" or, where no resources
// are mounted, the same file built into the library (builtindefaults.h).
// A host that never loads the settings reads the user's "config.xml" over
// the defaults, silently, wherever it has not set a value itself; a value
// it sets is saved into the user's "config.xml" alone, the rest of that
// file kept as it was. A read-only process (SetReadOnly) writes no file.
//
// A "config.xml" that cannot be taken as settings (it does not parse, has
// no `config` root, cannot be read, is larger than 4 MiB, is empty or no
// file at all: a folder, a pipe or a device, none of them read) is never
// replaced unseen: the process that would replace it first renames it to
// the first free "config.refused.xml", "config.refused.2.xml", ... beside
// it and logs that as an error; until then the defaults stand in for it,
// with an error logged where the application loads it and a warning where
// a read-only process or a host that never loads reads it.
//
// "config.xml" is only ever replaced whole: a save writes "config.tmp.PID"
// (the process's own, so that two engines of one user never write one
// temporary file) and syncs it, reads it back, renames it over the old file
// and syncs the folder, so a save that fails before its rename leaves the
// old settings in place. The snapshot "temp_config.xml" is replaced the same
// way, through "temp_config.tmp.PID". Files go through the current storage
// (nqstorage.h); the lock file is the disk's.
//
// The settings, the loaded flag, the listeners and the constants read from
// "ConstantsConfig.xml" last until Free, so that an engine made again in the
// same process reads its settings afresh instead of meeting the last one's
// (EngineResources frees them when the last run ends).
//
// Threads: any thread may get and set. The manager's lock (inside
// configmanager.cpp) serialises loading, saving, resets and the snapshot
// copies; each store's own lock guards its maps. The manager's lock is taken
// before a store's lock, never the other way round. The listeners run on the
// setting thread with no lock held, so one may set or listen again.
#include <cstdint>
#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class VariableConfigurations;

class ConfigManager {
 public:
  // Empties the host's variable-changed callback; the engine's listeners
  // stay.
  static void Init();
  // Back to a process that has loaded nothing: no settings, not loaded, no
  // listeners, and only the built-in constants. Nothing is saved (changes
  // a failed save kept are forgotten); the files stay as they are. For when no other thread uses the settings: a get
  // while it runs may find its setting missing.
  static void Free();
  // "config.xml" when it exists and reads as settings, else the defaults
  // (then written to "config.xml", a refused file kept aside first); then
  // the constants. A read-only process takes every default and then
  // "config.xml" over them, and writes nothing.
  static void LoadConfig();
  // Saves this engine's changes into "config.xml" as it is now (see above).
  // Returns false (and logs) when the lock file could not be had in time
  // or the new file could not be written or renamed, the old file then
  // staying and the changes kept for the next save, or when the folder
  // could not be synced after the rename.
  static bool SaveConfig();
  // How many saves of this process have failed so far (a set's, a reset's,
  // SaveConfig's): a caller that reads it before and after what it changes
  // learns whether any of it was not saved. Kept across Free.
  static uint64_t GetFailedSaveCount();
  // Every default back, then saved over what the file holds of them.
  // Answers whether the save landed (false, logged: the defaults are held
  // and kept for the next save).
  static bool ResetConfig();
  // Whether LoadConfig or ResetConfig has brought the settings in since the
  // process started or Free last ran. A host that never does (the command
  // line's convert and info) has what it set itself over the defaults.
  static bool IsLoaded();
  // For a host whose runs must leave the user's files as they are (the
  // velquor commands: two of them with one home would otherwise rewrite
  // "config.xml" in turn, and a command's own values, such as a server's
  // port, would become the application's). While set, every set, reset,
  // save and snapshot stays in this process's memory and SaveConfig
  // answers true, nothing having been asked of the disk. Kept across Free.
  static void SetReadOnly(bool readOnly);
  // Whether the settings in memory hold `name`, of any type; reads no
  // default and logs nothing.
  static bool HoldsVariable(const char* name);
  // The first default named `name` back (whatever its type), then saved;
  // answers whether the save landed, as ResetConfig does.
  static bool ResetVariable(const char* name);
  // Copies "config.xml" to "temp_config.xml" and returns the copy's
  // absolute path (empty when it cannot be resolved). A "config.xml" that
  // is no settings file (see above) is not copied (logged): the snapshot
  // stays as it was.
  static boost::filesystem::path CreateTempConfig();
  // Puts "temp_config.xml" in place of "config.xml", whole, under the lock
  // file; the settings in memory are not reloaded. Answers whether it did
  // (true in a read-only process, which asks nothing of the disk). Without
  // a snapshot, with one that is no settings file (a download cut short:
  // logged, and the snapshot is left as it is), without the lock or when
  // the write fails (logged), "config.xml" stays as it is.
  static bool CopyTempToConfig();
  // The host's one variable-changed callback, replaced by each call (an
  // empty function removes it). The engine's listeners below are not in
  // this slot, so a host setting its callback takes none of theirs away.
  static void SetVariableChangedCallback(const std::function<void()>& callback);
  // An engine listener heard after each set has saved, before the host's
  // callback, until removed by the id this answers (never 0).
  using ListenerId = uint64_t;
  static ListenerId AddVariableChangedListener(std::function<void()> listener);
  // Unknown ids (0, or removed already) are ignored.
  static void RemoveVariableChangedListener(ListenerId id);

  static bool GetBoolVariable(const char* name);
  static int GetIntVariable(const char* name);
  static float GetFloatVariable(const char* name);
  static std::string GetStringVariable(const char* name);
  static glm::vec2 GetVec2Variable(const char* name);
  static glm::vec3 GetVec3Variable(const char* name);

  // Each set holds the value, saves and then calls the listeners. It
  // answers whether the value is held and saved: false when it is refused
  // (a float or vector that is not finite, logged: the setting keeps its
  // value, nothing is saved and no listener hears of it) or when the save
  // failed (logged: the value is held and kept for the next save).
  static bool SetBoolVariable(const char* name, bool value);
  static bool SetIntVariable(const char* name, int value);
  static bool SetFloatVariable(const char* name, float value);
  static bool SetStringVariable(const char* name, const std::string& value);
  static bool SetVec2Variable(const char* name, const glm::vec2& value);
  // Sets a string setting in memory only: nothing is saved and no listener
  // is called. For hosts that never load the user's settings (the
  // command line), whose save would replace the user's file with theirs.
  static void SetStringVariableForSession(const char* name, const std::string& value);
  static bool SetVec3Variable(const char* name, const glm::vec3& value);

  // The constants: "ConstantsConfig.xml" over the built-in ones below.
  static VariableConfigurations& GetConstants();
  // Built-in constants, known before any file is read: the packed data
  // archive's password and the key of the scrambled crash log.
  static std::string GetDataArchivePassword();
  static std::string GetCrashLogKey();

  static constexpr const char* kConfigFile = "config.xml";
  // Temporary files are these names followed by "." and the process id.
  static constexpr const char* kConfigTempFile = "config.tmp";
  // Held by each replacement of "config.xml"; empty, and left in place.
  static constexpr const char* kConfigLockFile = "config.lock";
  // How long a save waits for another engine's save to let the lock go:
  // far longer than a save of a few kilobytes takes, short enough for a
  // setting changed on the render thread.
  static constexpr int kConfigLockWaitMilliseconds = 2000;
  static constexpr const char* kSnapshotFile = "temp_config.xml";
  static constexpr const char* kSnapshotTempFile = "temp_config.tmp";
  static constexpr const char* kDefaultsFile = "DefaultVarConfig.xml";
  static constexpr const char* kConstantsFile = "ConstantsConfig.xml";
  static constexpr const char* kDataArchivePasswordName = "dataArchivePassword";
  static constexpr const char* kCrashLogKeyName = "crashLogKey";

 private:
  static VariableConfigurations& Variables();
  template <typename T, typename Setter>
  static bool SetAndSave(const char* name, const T& value, Setter setter);
};
