#pragma once
// The process-wide settings (ConfigManager) empty at both ends of the
// object's lifetime: freed when it is made, so a test starts from a process
// that has loaded no settings whatever ran before it, and freed when it
// goes, so nothing the test loaded, set or registered as a callback
// reaches the next test. Declared after a fixture's RedirectedUserFolders,
// it goes first, while the folders the settings were saved in still exist.
namespace testing_support {

class FreshSettings {
 public:
  FreshSettings();
  ~FreshSettings();
  FreshSettings(const FreshSettings&) = delete;
  FreshSettings& operator=(const FreshSettings&) = delete;
};

}  // namespace testing_support
