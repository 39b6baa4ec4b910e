// Exhibit mode on a Core without a display: the screen saver made with the
// Core, its station reading the library, the setting and the desktop camera,
// and the loop's scene changes reaching the installed controls (or nothing
// without them).
#include "coreexhibitstation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "attractloopcontrols.h"
#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "screensaver.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

using testing::ElementsAre;

namespace {

struct RecordingControls : AttractLoopControls {
  void SetPlayIntroSequence(bool play) override { calls.push_back(play ? "intro on" : "intro off"); }
  void RestartCameraPath() override { calls.push_back("camera path"); }
  void SetDroneEnabled(bool enabled) override { calls.push_back(enabled ? "drone on" : "drone off"); }
  void CloseMenu() override { calls.push_back("menu closed"); }
  void RestoreDefaultTools() override { calls.push_back("default tools"); }
  void HideMenuViews() override { calls.push_back("views hidden"); }
  void SetFoveated(bool foveated) override { calls.push_back(foveated ? "foveated" : "full"); }
  std::vector<std::string> calls;
};

class CoreExhibitStationTest : public testing::Test {
 protected:
  void SetUp() override { ConfigManager::SetStringVariableForSession("exhibitModeKeywords", "museum, demo"); }

  // A library entry whose file starts with the project magic.
  VolumeLibrary::LibraryEntry ProjectEntry(const std::string& name, const std::string& notes) const {
    const std::string path = (folders_.Root() / (name + ".vqg")).string();
    std::ofstream(path, std::ios::binary) << "velq";
    VolumeLibrary::LibraryEntry entry;
    entry.name = name;
    entry.notes = notes;
    entry.path = path;
    return entry;
  }
  static void RunFor(ScreenSaver& saver, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) saver.Update(0.1f);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
};

TEST_F(CoreExhibitStationTest, AFullCoreMakesTheScreenSaverAndALibraryOnlyCoreNone) {
  Core full(glm::ivec2(96, 96), true, false);
  ASSERT_NE(full.GetScreenSaver(), nullptr);
  ASSERT_NE(full.GetExhibitStation(), nullptr);
  EXPECT_FALSE(full.GetScreenSaver()->GetIsExhibitMode());
  Core library(glm::ivec2(96, 96), false, false);
  EXPECT_EQ(library.GetScreenSaver(), nullptr);
}

TEST_F(CoreExhibitStationTest, TheStationReadsTheCoresLibrarySettingAndDesktop) {
  Core core(glm::ivec2(96, 96), true, false);
  core.GetVolumeLibrary()->PutEntry(ProjectEntry("A", "demo"));
  CoreExhibitStation& station = *core.GetExhibitStation();
  EXPECT_EQ(station.GetExhibitKeywords(), "museum, demo");
  ASSERT_EQ(station.GetLibraryEntries().size(), 1u);
  EXPECT_TRUE(station.IsAProjectFile(station.GetLibraryEntries()[0].path));
  EXPECT_FALSE(station.IsAProjectFile((folders_.Root() / "missing.vqg").string()));
  EXPECT_FALSE(station.HasProject());
  EXPECT_EQ(station.GetProjectName(), "");
  EXPECT_FALSE(station.UsesHeadset());
  EXPECT_FALSE(station.IsHeadsetWorn());
  EXPECT_FALSE(station.IsDesktopCameraMoving());
}

TEST_F(CoreExhibitStationTest, WithoutControlsExhibitModeAndTheLoopChangeNothingElse) {
  Core core(glm::ivec2(96, 96), true, false);
  ScreenSaver& saver = *core.GetScreenSaver();
  // No toolchain, key frames or menu exist: switching on and looping over
  // an empty library must neither fail nor open anything.
  saver.SetIsExhibitMode(true);
  RunFor(saver, 16.0f);
  EXPECT_TRUE(saver.GetIsScreenSaverOn());
  EXPECT_EQ(core.GetProject(), nullptr);
}

TEST_F(CoreExhibitStationTest, TheLoopDrivesTheControlsAndOpensAKeywordProject) {
  RecordingControls controls;
  {
    Core core(glm::ivec2(96, 96), true, false);
    core.GetVolumeLibrary()->PutEntry(ProjectEntry("A", "a demo"));
    core.GetExhibitStation()->SetControls(&controls);
    ScreenSaver& saver = *core.GetScreenSaver();
    saver.SetIsExhibitMode(true);
    EXPECT_THAT(controls.calls, ElementsAre("default tools", "views hidden"));
    controls.calls.clear();

    RunFor(saver, 14.5f);
    EXPECT_TRUE(controls.calls.empty());
    // The loop starts, and with no project on show opens the library's
    // "demo" project through a card at the next frame.
    RunFor(saver, 1.0f);
    EXPECT_THAT(controls.calls, ElementsAre("drone off", "intro on", "full", "menu closed"));
    EXPECT_TRUE(core.GetCardManager()->GetIsRestoringSharedCard().first);
    EXPECT_EQ(core.GetCardManager()->GetIsRestoringSharedCard().second.m_projectName, "A");
    core.GetExhibitStation()->SetControls(nullptr);
  }
  // The placing job of the opened project outlives the Core: it does nothing.
  controls.calls.clear();
  TaskManager::GetInstance().Update();
  EXPECT_TRUE(controls.calls.empty());
}

}  // namespace
