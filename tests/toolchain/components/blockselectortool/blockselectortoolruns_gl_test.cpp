// The block selector's runs and the auto-tracking tool's delete prompt in a
// running application with the grey cube open: the organ segmentation's
// metadata check, the exported TIFF stack as python3-tifffile reads it, the
// closed project and the outcome messages with the project chosen again;
// one cell run for two starts behind the anaglyph back end's notice; Cancel
// in the delete prompt keeping every tracking series.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/autoannotation/cellsegmentation/icellsegmenter.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "support/hudtextpanel.h"
#include "support/pythonoutput.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/blockselectortool/blockselectortoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "vrselector/vrselector.h"

namespace {
class CountingSegmenter : public ICellSegmenter {
 public:
  bool Segment(VoxelProject&, int, int) override {
    ++runs;
    return true;
  }
  int runs = 0;
};

// The main menu's choices published on the Core's event manager.
struct ChoiceListener : NQ::EventListener<NQ::BasicEvents::GUIAction> {
  std::vector<std::string> chosen;
  void OnEvent(const NQ::BasicEvents::GUIAction& action) override {
    if (action.action == "dense_voxel_action") chosen.push_back(action.argument);
  }
};

class BlockSelectorRunsGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override {
    StartWith("BlockSelectorTool");
    app_.GetCore()->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&hud_));
    menu_ = Handler()->LoadMenu();
  }
  void TearDown() override {
    BlockSelectorToolMenuHandler::SetOrganSegmenter({});
    BlockSelectorToolMenuHandler::SetHeadsetDelay(std::chrono::seconds(5));
    CellSegmentation::SetFactory({});
    menu_.reset();
    AnnotationToolApplication::TearDown();
  }
  BlockSelectorToolMenuHandler* Handler() const {
    return dynamic_cast<BlockSelectorToolMenuHandler*>(tool_->GetMenuHandler());
  }
  bool HudShowed(const std::string& part) const {
    return std::any_of(hud_.begin(), hud_.end(), [&part](const std::string& text) {
      std::string joined = text;
      std::replace(joined.begin(), joined.end(), '\n', ' ');
      return joined.find(part) != std::string::npos;
    });
  }
  // Runs frames' jobs and completions until `done` or 10 s.
  template <typename Done>
  void RunUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      TaskManager::GetInstance().Update();
    }
  }
  void RunOrgans(bool succeeds) {
    project_->GetProjectFile().GetDBAccessor().PutValue("niftiAffine", glm::mat4(2.0f));
    BlockSelectorToolMenuHandler::SetOrganSegmenter(
        [this, succeeds](const boost::filesystem::path& file, const glm::mat4& affine, const glm::vec4&) {
          segmented_ = file.stem().string();
          affine_ = affine;
          return succeeds;
        });
    Act("select_ml_model", "1");
    app_.GetCore()->GetEventManager()->Subscribe<NQ::BasicEvents::GUIAction>(&choices_, NQ::kAllEventCategories);
    Act("do_inference");
    RunUntil([this] { return !Handler()->IsTotalSegmentatorRunning(); });
    app_.GetCore()->GetEventManager()->Unsubscribe<NQ::BasicEvents::GUIAction>(&choices_);
  }

  std::unique_ptr<GUIElement> menu_;
  std::vector<std::string> hud_;
  ChoiceListener choices_;
  std::string segmented_;
  glm::mat4 affine_{0.0f};
};

TEST_F(BlockSelectorRunsGLTest, AnOrganRunWithoutTheNIfTIAffineExplainsAndLeavesTheProjectOpen) {
  NQ::FileSystem::Delete(BlockSelectorToolMenuHandler::kResultsFolder, NQ::Location::ProgramData);
  Act("select_ml_model", "1");
  testing::internal::CaptureStdout();
  Act("do_inference");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Unfortunately we don't have enough metadata to apply totalsegmentator to this project."),
            std::string::npos)
      << printed;
  EXPECT_FALSE(Handler()->IsTotalSegmentatorRunning());
  EXPECT_EQ(app_.GetCore()->GetCurrentProject(), project_);
  EXPECT_FALSE(NQ::FileSystem::IsDirectory(BlockSelectorToolMenuHandler::ResultsFolder(), NQ::Location::ProgramData))
      << "nothing exported";
}

TEST_F(BlockSelectorRunsGLTest, AnOrganRunExportsTheChannelClosesTheProjectAndChoosesItAgainWithTheOutcome) {
  const std::string name = project_->GetProjectFile().GetPathToVqgFile().stem().string();
  RunOrgans(true);
  EXPECT_EQ(app_.GetCore()->GetProject(), nullptr) << "closed for the outside step";
  EXPECT_EQ(segmented_, name);
  EXPECT_EQ(affine_, glm::mat4(2.0f));
  EXPECT_TRUE(HudShowed("We are creating masks for your data. This may take several minutes."));
  EXPECT_TRUE(HudShowed("TotalSegmentator has created masks for your data!"));
  EXPECT_EQ(choices_.chosen, std::vector<std::string>{name});
  const std::string script =
      "import sys, glob, numpy, tifffile\n"
      "files = sorted(glob.glob(sys.argv[1] + \"/Image/*.tif*\"))\n"
      "stack = numpy.stack([tifffile.imread(f) for f in files])\n"
      "print(stack.shape, int(stack.min()), int(stack.max()))\n";
  EXPECT_EQ(testing_support::Python3Output(script, BlockSelectorToolMenuHandler::ResultsFolder().string()),
            "(8, 8, 8) 128 128\n");
}

TEST_F(BlockSelectorRunsGLTest, AFailedOrganRunSaysSoAndStillChoosesTheProjectAgain) {
  const std::string name = project_->GetProjectFile().GetPathToVqgFile().stem().string();
  RunOrgans(false);
  EXPECT_TRUE(HudShowed("TotalSegmentator has failed to create masks for your data. Please contact us for support."));
  EXPECT_FALSE(HudShowed("TotalSegmentator has created masks"));
  EXPECT_EQ(choices_.chosen, std::vector<std::string>{name});
}

TEST_F(BlockSelectorRunsGLTest, TwoStartsBehindTheHeadsetNoticeMakeOneRunAndTheDesktopStartsAtOnce) {
  auto segmenter = std::make_shared<CountingSegmenter>();
  CellSegmentation::SetFactory([segmenter] { return segmenter; });
  project_->GetBlockSelector()->SelectAll();
  ASSERT_TRUE(app_.GetCore()->GetVRSelector()->TrySetState(VRSelector::Anaglyph));
  BlockSelectorToolMenuHandler::SetHeadsetDelay(std::chrono::milliseconds(200));
  Act("do_inference");
  EXPECT_TRUE(BlockSelectorToolMenuHandler::IsInferencePending());
  EXPECT_TRUE(HudShowed("Inference will begin shortly, turning VR off. Please remove the VR headset."));
  Act("do_inference");
  RunUntil([&segmenter] { return segmenter->runs > 0 && !BlockSelectorToolMenuHandler::IsInferencePending(); });
  for (int frame = 0; frame < 5; ++frame) TaskManager::GetInstance().Update();
  EXPECT_EQ(segmenter->runs, 1);
  EXPECT_EQ(app_.GetCore()->GetVRSelector()->GetCurrentState(), VRSelector::Desktop) << "left for the run";

  Act("do_inference");
  EXPECT_FALSE(BlockSelectorToolMenuHandler::IsInferencePending()) << "the desktop does not wait";
  TaskManager::GetInstance().Update();
  EXPECT_EQ(segmenter->runs, 2);
}

class AutoTrackingPromptGLTest : public testing_support::AnnotationToolApplication {};

TEST_F(AutoTrackingPromptGLTest, CancelInTheDeletePromptKeepsEverySeriesAndDeleteRemovesThem) {
  StartWith("AutoTrackingTool");
  OnionTrackingManager& series = *project_->GetOnionTrackingManager();
  const int first = series.GetNextID();
  series.CreatePointSeries(0, glm::vec3(0.0f), glm::ivec3(255, 0, 0));
  const int second = series.GetNextID();
  series.CreatePointSeries(0, glm::vec3(1.0f), glm::ivec3(0, 255, 0));
  Act("delete_all_tracks");
  EXPECT_EQ(PromptText("promptTitle"), "Delete Series?");
  Press("promptOption1");
  EXPECT_TRUE(series.DoesMapContainID(first));
  EXPECT_TRUE(series.DoesMapContainID(second));
  Act("delete_all_tracks");
  Press("promptOption2");
  EXPECT_FALSE(series.DoesMapContainID(first));
  EXPECT_FALSE(series.DoesMapContainID(second));
}

}  // namespace
