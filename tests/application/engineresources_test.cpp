// One run's data archive and settings, taken out of the process-wide
// services when the run ends, the settings and the assertions' Ignore
// answers only with the last of several runs.
#include "engineresources.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/messagebox.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

class EngineResourcesTest : public testing::Test {
 protected:
  // The assertion sites a test silenced report again in the next.
  void TearDown() override { ForgetAssertIgnores(); }

  // The members are built from here down and destroyed in the opposite order, so the settings, the
  // log capture and the box recorder are gone before the user folders are put back.
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
};

// The build information is a resource of the archive alone.
bool ArchiveMounted() { return NQ::FileSystem::IsFile("buildInfo.txt"); }

// An ASSERT in a void helper leaves only the helper. If the mount fails, the settings are not
// loaded and the calling test goes on to its own checks.
void Start(EngineResources& run) {
  ASSERT_TRUE(run.MountDataArchive());
  run.LoadSettings();
}

TEST_F(EngineResourcesTest, ARunTakesItsArchiveAndTheSettingsOutWhenItEnds) {
  // An archive left mounted from before would make the checks after the block meaningless, so the
  // test first makes sure there is none.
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
  // Held by pointer so that this run can end in the middle of the test while the later one goes
  // on.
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
  // Set after the last run has ended. A further Release that cleared the settings once more would
  // take this variable with it.
  ConfigManager::SetStringVariableForSession("afterwards", "kept");
  second.Release();
  EXPECT_TRUE(ConfigManager::HoldsVariable("afterwards")) << "a second release frees nothing";
}

TEST_F(EngineResourcesTest, AssertionsIgnoredInARunReportAgainOnceTheLastRunHasEnded) {
  boxes_.SetFallback(MESSAGEBOX_ANSWER_NO);  // Ignore
  int evaluations = 0;
  // The condition is false at each evaluation, and the counter shows whether it was evaluated at
  // all. An ignored site skips it, so two passes count 1; after the last run has ended, two more
  // bring it to 2, with one box for each count.
  const auto site = [&evaluations] { VQASSERT(++evaluations < 0, "a rule broken at every pass"); };
  auto first = std::make_unique<EngineResources>();
  EngineResources second;
  Start(*first);
  Start(second);
  site();
  site();
  EXPECT_EQ(evaluations, 1);
  first.reset();
  site();
  EXPECT_EQ(evaluations, 1) << "the second run goes on";
  second.Release();
  site();
  site();
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
}

TEST_F(EngineResourcesTest, AMountAgainReplacesTheArchiveAndAMoveHandsTheRunOver) {
  EngineResources run;
  ASSERT_TRUE(run.MountDataArchive());
  // Start mounts a second time on the same run, so the release at the end has to undo both mounts.
  Start(run);
  EngineResources taken(std::move(run));
  // The moved-from run no longer owns anything, so releasing it must leave the archive and the
  // settings to the new owner.
  run.Release();
  EXPECT_TRUE(ArchiveMounted());
  EXPECT_TRUE(ConfigManager::IsLoaded());
  EngineResources assigned;
  assigned = std::move(taken);
  taken.Release();
  EXPECT_TRUE(ArchiveMounted());
  EXPECT_TRUE(ConfigManager::IsLoaded());
  // Assigning an empty run must first let go of what the target held, just as its destruction
  // would.
  assigned = EngineResources();
  EXPECT_FALSE(ArchiveMounted()) << "one archive mounted, however often the run mounted it";
  EXPECT_FALSE(ConfigManager::IsLoaded());
}

}  // namespace
