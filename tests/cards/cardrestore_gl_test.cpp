// Card restore in an application with a window: what a card of the view
// brings back matches what it saved, render settings included.
#include <gtest/gtest.h>

#include <json/json.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <thread>

#include "cards/cardmanager.h"
#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/samplevolumereader.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projectfileio/projectcreation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "vqapplication.h"

namespace {

class CardRestoreGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    ProjectIO::Project created = ProjectIO::CreateProject(folder_.Path(), "sample", false);
    ConversionDriver driver;
    driver.SetInput(OpenSampleVolume(glm::ivec3(32)));
    driver.SetOutput(created);
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    created.Close();
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
  }
  void TearDown() override {
    TaskManager::GetInstance().WaitForAll();
    app_.Free();
  }

  // Frames until a restore has run and its project has opened.
  VoxelProject* RunUntilRestored() {
    CardManager& cards = *app_.GetCore()->GetCardManager();
    for (int frame = 0; frame < 600; ++frame) {
      app_.Update(0.016f);
      VoxelProject* project = app_.GetCore()->GetCurrentProject();
      if (!cards.IsRestorePending() && project != nullptr && !project->IsBusy()) return project;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }

  testing_support::HiddenGLContext context_;
  testing_support::TempFolder folder_;
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  vqApplication app_;
};

// Switching render carries the sliders over; a card taken after the user
// set the new render's own values keeps them, and restoring it opens the
// project in that render with those values, not the ones of the render a
// project opens in.
TEST_F(CardRestoreGLTest, ACardBringsBackItsRenderWithTheValuesItSaved) {
  ASSERT_TRUE(app_.OpenProjectByPath((folder_.Path() / "sample" / "sample.vqg").string()));
  VoxelProject* project = RunUntilRestored();
  ASSERT_NE(project, nullptr);
  RenderSchemes& schemes = *project->GetRenderSchemes();
  const int opening = schemes.GetCurrentRenderID();
  schemes.IncreaseCurrentRender();
  ASSERT_NE(schemes.GetCurrentRenderID(), opening);
  bool set = false;
  for (FloatSlider& slider : schemes.GetCurrentRender()->GetFloatVect()) {
    if (slider.uniform != "u_brightness") continue;
    slider.value = 0.375f;
    set = true;
  }
  ASSERT_TRUE(set) << "the render has a brightness";
  CardManager& cards = *app_.GetCore()->GetCardManager();
  const CardRecord card = cards.CreateCard();
  const Json::Value saved = schemes.Serialize();

  ASSERT_TRUE(cards.RestoreState(card));
  VoxelProject* restored = RunUntilRestored();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetRenderSchemes()->Serialize(), saved)
      << restored->GetRenderSchemes()->Serialize().toStyledString() << "\nsaved:\n" << saved.toStyledString();
}

// What a closed project still writes lands before its folder goes.
void LetClosedProjectsWritesLand() {
  TaskManager::GetInstance().WaitForAll();
  TaskManager::GetInstance().Update();
}

// A card of a project converted again with another channel count: the
// renders that mix channels follow the project's channels, as on opening,
// not the card's; a one-channel project drawn as colours, or two channels
// drawn as one, would be what the card's settings said.
TEST_F(CardRestoreGLTest, TheRendersFollowTheChannelsTheProjectHasNow) {
  for (const int before : {2, 1}) {
    const int now = 3 - before;
    const std::string path = testing_support::ConvertGreyCubeProject(folder_.Path(), "cube", before);
    ASSERT_TRUE(app_.OpenProjectByPath(path));
    VoxelProject* project = RunUntilRestored();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetRenderSchemes()->GetCurrentRender()->IsOptionEnabled("COLORRGB"), before > 1);
    CardManager& cards = *app_.GetCore()->GetCardManager();
    const CardRecord card = cards.CreateCard();
    app_.GetCore()->SetProject(nullptr);
    LetClosedProjectsWritesLand();
    boost::filesystem::remove_all(folder_.Path() / "cube");
    ASSERT_EQ(testing_support::ConvertGreyCubeProject(folder_.Path(), "cube", now), path);

    ASSERT_TRUE(cards.RestoreState(card));
    VoxelProject* restored = RunUntilRestored();
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->GetChannelCount(), now);
    EXPECT_EQ(restored->GetRenderSchemes()->GetCurrentRender()->IsOptionEnabled("COLORRGB"), now > 1)
        << "a card of " << before << " channels";
    app_.GetCore()->SetProject(nullptr);
    LetClosedProjectsWritesLand();
    boost::filesystem::remove_all(folder_.Path() / "cube");
  }
}

}  // namespace
