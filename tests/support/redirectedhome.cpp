// Every test of the test programs runs with the user folders pointed into a
// temporary folder, so that what a test leaves unredirected (settings that
// ConfigManager saves on each change, caches, logs) never reaches the real
// home folder of whoever runs the tests. Tests that need folders of their
// own still make a RedirectedUserFolders, which nests inside this one.
#include <memory>

#include <gtest/gtest.h>

#include "support/userfolders.h"

namespace {

class RedirectedHome : public testing::Environment {
 public:
  void SetUp() override { m_folders = std::make_unique<testing_support::RedirectedUserFolders>(); }
  void TearDown() override { m_folders.reset(); }

 private:
  std::unique_ptr<testing_support::RedirectedUserFolders> m_folders;
};

[[maybe_unused]] testing::Environment* const g_redirectedHome =
    testing::AddGlobalTestEnvironment(new RedirectedHome);

}  // namespace
