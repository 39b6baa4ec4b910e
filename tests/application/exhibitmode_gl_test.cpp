// Exhibit mode in the running application: what the attract loop does to
// the menus, the in-VR display's menu views and the opened volume's
// foveation, reached through the screen saver that the frame updates.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "glfwcallbacks/enginekeys.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "screensaver.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vqapplication.h"

namespace {

constexpr int kMenuViews[] = {2, 3, 4, 5};

class ExhibitModeGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    ConfigManager::SetStringVariableForSession("exhibitModeKeywords", "");
  }
  void TearDown() override {
    TheCore().GetScreenSaver()->SetIsExhibitMode(false);
    app_.Free();
  }

  Core& TheCore() const { return *app_.GetCore(); }

  // A one-channel cube opened as the main project; its renderer.
  std::shared_ptr<DenseVoxelRenderer> OpenCube() {
    const std::string path = testing_support::ConvertGreyCubeProject(projects_.Path(), "cube", 1);
    auto* project = new VoxelProject(&TheCore());
    project->Init();
    project->OpenProjectFile(path.c_str(), false, false);
    TheCore().SetProject(project);
    return project->GetDVR().lock();
  }
  void PutLibraryEntry(const std::string& name, const std::string& path) {
    VolumeLibrary::LibraryEntry entry;
    entry.name = name;
    entry.notes = "demo";
    entry.path = path;
    TheCore().GetVolumeLibrary()->PutEntry(entry);
  }
  size_t CountLines(const std::string& needle) const {
    size_t count = 0;
    for (const std::string& line : log_.Calls()) count += line.find(needle) != std::string::npos;
    return count;
  }
  void RunFor(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) app_.Update(0.1f);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::TempFolder projects_;
  vqApplication app_;
};

// Switching exhibit mode on leaves no menu panel open in the headset's
// display; the loop closes the desktop's menu and draws the volume at full
// detail; the visitor who moves gets the foveated view back.
TEST_F(ExhibitModeGLTest, TheLoopClosesTheMenusAndSwitchesTheVolumesFoveation) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = OpenCube();
  ASSERT_NE(renderer, nullptr);
  renderer->SetFoveated(true);
  VirtualDisplay& display = *TheCore().GetVirtualDisplay();
  for (int view : kMenuViews) display.SetViewVisible(view, true);
  ScreenSaver& saver = *TheCore().GetScreenSaver();
  saver.SetIsExhibitMode(true);
  for (int view : kMenuViews) EXPECT_FALSE(display.IsViewVisible(view)) << view;

  MenuStateMachine& menus = *TheCore().GetMenuStateMachine();
  menus.SetIsMenuOpen(true);
  RunFor(14.5f);
  ASSERT_FALSE(saver.GetIsScreenSaverOn());
  EXPECT_TRUE(menus.IsMenuOpen());
  EXPECT_TRUE(renderer->GetFoveated());
  RunFor(1.0f);
  ASSERT_TRUE(saver.GetIsScreenSaverOn());
  EXPECT_FALSE(menus.IsMenuOpen());
  EXPECT_FALSE(renderer->GetFoveated());

  app_.OnKeyPressed({EngineKey::W, 0, NQ::BasicEvents::kActionPress});
  app_.Update(0.1f);
  app_.OnKeyPressed({EngineKey::W, 0, NQ::BasicEvents::kActionRelease});
  EXPECT_FALSE(saver.GetIsScreenSaverOn());
  EXPECT_TRUE(renderer->GetFoveated());
}

// A library project that no longer opens (its file cut after the magic)
// is tried once in the loop's turn, and the loop shows the next one.
TEST_F(ExhibitModeGLTest, TheLoopPassesOverAProjectThatDoesNotOpen) {
  ConfigManager::SetStringVariableForSession("exhibitModeKeywords", "demo");
  const std::string broken = (projects_.Path() / "broken.vqg").string();
  std::ofstream(broken, std::ios::binary) << "velq";
  PutLibraryEntry("broken", broken);
  PutLibraryEntry("cube", testing_support::ConvertGreyCubeProject(projects_.Path(), "cube", 1));
  ScreenSaver& saver = *TheCore().GetScreenSaver();
  saver.SetIsExhibitMode(true);
  RunFor(15.1f);
  ASSERT_TRUE(saver.GetIsScreenSaverOn());
  RunFor(2.0f);
  ASSERT_NE(TheCore().GetProject(), nullptr);
  EXPECT_EQ(TheCore().GetProject()->GetProjectName(), "cube");
  EXPECT_EQ(CountLines(broken + " could not be opened"), 1u) << log_.Text();
}

}  // namespace
