#pragma once
// The process-wide settings (ConfigManager) empty at both ends of the
// object's lifetime: freed, and the user's saved "config.xml" and snapshot
// removed, when it is made, so a test starts as a fresh user's process
// whatever ran before it, and again when it goes, so nothing the test
// loaded, set, saved or registered as a callback reaches the next test.
// Declared after a fixture's RedirectedUserFolders, it goes first, while
// the folders the settings were saved in still exist. Outside redirected
// folders (RedirectedUserFolders, or the test program's own redirected
// home) it removes no file, so that a test never deletes the real user's
// settings, and fails the test that made it.
namespace testing_support {

class FreshSettings {
 public:
  FreshSettings();
  ~FreshSettings();
  FreshSettings(const FreshSettings&) = delete;
  FreshSettings& operator=(const FreshSettings&) = delete;
};

}  // namespace testing_support
