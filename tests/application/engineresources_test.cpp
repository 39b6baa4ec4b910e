// One run's data archive and settings, taken out of the process-wide
// services when the run ends, the settings only with the last of several
// runs.
#include "engineresources.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

class EngineResourcesTest : public testing::Test {
 protected:
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
};

// The build information is a resource of the archive alone.
bool ArchiveMounted() { return NQ::FileSystem::IsFile("buildInfo.txt"); }

void Start(EngineResources& run) {
  ASSERT_TRUE(run.MountDataArchive());
  run.LoadSettings();
}

TEST_F(EngineResourcesTest, ARunTakesItsArchiveAndTheSettingsOutWhenItEnds) {
  ASSERT_FALSE(ArchiveMounted());
  {
    EngineResources run;
    Start(run);
    EXPECT_TRUE(ArchiveMounted());
    EXPECT_TRUE(ConfigManager::IsLoaded());
    EXPECT_FALSE(ConfigManager::GetStringVariable("swcTypes").empty()) << "a default from the archive";
  }
  EXPECT_FALSE(ArchiveMounted());
  EXPECT_FALSE(ConfigManager::IsLoaded());
  EXPECT_FALSE(ConfigManager::HoldsVariable("swcTypes"));
}

TEST_F(EngineResourcesTest, TheSettingsStayUntilTheLastOverlappingRunEnds) {
  auto first = std::make_unique<EngineResources>();
  EngineResources second;
  Start(*first);
  Start(second);
  first.reset();
  EXPECT_TRUE(ArchiveMounted()) << "the second run's own";
  EXPECT_TRUE(ConfigManager::IsLoaded());
  second.Release();
  EXPECT_FALSE(ArchiveMounted());
  EXPECT_FALSE(ConfigManager::IsLoaded());
  ConfigManager::SetStringVariableForSession("afterwards", "kept");
  second.Release();
  EXPECT_TRUE(ConfigManager::HoldsVariable("afterwards")) << "a second release frees nothing";
}

TEST_F(EngineResourcesTest, AMountAgainReplacesTheArchiveAndAMoveHandsTheRunOver) {
  EngineResources run;
  ASSERT_TRUE(run.MountDataArchive());
  Start(run);
  EngineResources taken(std::move(run));
  run.Release();
  EXPECT_TRUE(ArchiveMounted());
  EXPECT_TRUE(ConfigManager::IsLoaded());
  EngineResources assigned;
  assigned = std::move(taken);
  taken.Release();
  EXPECT_TRUE(ArchiveMounted());
  EXPECT_TRUE(ConfigManager::IsLoaded());
  assigned = EngineResources();
  EXPECT_FALSE(ArchiveMounted()) << "one archive mounted, however often the run mounted it";
  EXPECT_FALSE(ConfigManager::IsLoaded());
}

}  // namespace
