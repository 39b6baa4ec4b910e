// The block selector's runs and the auto-tracking tool's delete prompt in a
// running application with the grey cube open: the organ segmentation's
// metadata check, the exported TIFF stack as python3-tifffile reads it, the
// closed project, the engine's windows hidden for the run and shown again
// by the render thread, the stand-in script's labels as the new mask and
// the outcome messages with the project chosen again;
// one cell run for two starts behind the anaglyph back end's notice; Cancel
// in the delete prompt keeping every tracking series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/autoannotation/cellsegmentation/icellsegmenter.h"
#include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "processwindows.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/project.h"
#include "projectfileio/projectcreation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "support/hudtextpanel.h"
#include "support/pythonoutput.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/autotrackingtool/autotrackingtoolmenuhandler.h"
#include "toolchain/components/blockselectortool/blockselectortoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "vrselector/vrselector.h"

namespace {
// Carries the tools' delayed and background work to its end inside a test by calling TaskManager's
// Update by hand. The heavy parts are replaced: this counter is installed through
// CellSegmentation's factory, and a small Python script takes the place of the organ segmentation.
// A test sends an action to the handler, lets the queued work run, and then reads the HUD texts,
// the published menu choices or the mask file on disk. The factory, the script runner and the
// headset delays are static and outlive a test, so the fixtures' TearDown sets them again.
class CountingSegmenter : public ICellSegmenter {
 public:
  // Reports success without painting anything, so a test can count runs without a model or a
  // changed mask.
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
    // The listener is subscribed to all categories and sees other GUI actions as well, so the name
    // filters out the project choice.
    if (action.action == "dense_voxel_action") chosen.push_back(action.argument);
  }
};

class BlockSelectorRunsGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override {
    StartWith("BlockSelectorTool");
    // The panel gets the address of `hud_`, so the vector has to stay alive as long as the panel
    // can be shown a text.
    app_.GetCore()->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&hud_));
    menu_ = Handler()->LoadMenu();
  }
  void TearDown() override {
    // Drops the runner that points into this test's temporary scripts folder.
    BlockSelectorToolMenuHandler::SetOrganScriptRunner(std::nullopt);
    // Null unless the test went through RunOrgans.
    if (window_ != nullptr) {
      // Taken off the list before it is destroyed, or ProcessWindows would keep a handle to a dead
      // window.
      ProcessWindows::Remove(window_);
      glfwDestroyWindow(window_);
    }
    // Undoes the short delay of the headset test for whatever runs next in the process.
    BlockSelectorToolMenuHandler::SetHeadsetDelay(std::chrono::seconds(5));
    CellSegmentation::SetFactory({});
    menu_.reset();
    AnnotationToolApplication::TearDown();
  }
  BlockSelectorToolMenuHandler* Handler() const {
    return dynamic_cast<BlockSelectorToolMenuHandler*>(tool_->GetMenuHandler());
  }
  // Joins the collected texts for failure messages, with brackets showing where one ends and the
  // next begins.
  std::string HudTexts() const {
    std::string all;
    for (const std::string& text : hud_) all += "[" + text + "]";
    return all;
  }
  // True when any collected text contains `part` once line breaks are turned into spaces. For
  // example "several<n>minutes" matches "several minutes", so the expectations do not depend on
  // where the panel wraps.
  bool HudShowed(const std::string& part) const {
    return std::any_of(hud_.begin(), hud_.end(), [&part](const std::string& text) {
      // Word-wrapped texts break lines with the text engine's "<n>".
      std::string joined = text;
      // Each pass replaces one marker of three characters by a single space, so the search runs
      // out of markers and the loop ends.
      for (size_t at = joined.find("<n>"); at != std::string::npos; at = joined.find("<n>")) joined.replace(at, 3, " ");
      std::replace(joined.begin(), joined.end(), '\n', ' ');
      return joined.find(part) != std::string::npos;
    });
  }
  // Runs frames' jobs and completions until `done` or 10 s.
  template <typename Done>
  void RunUntil(Done done) {
    // A steady clock keeps the limit independent of changes to the system time. Running out of
    // time is not reported here: the caller's own expectations have to notice it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
      // Gives work outside this thread time to progress, while completions are handled by the
      // Update below.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      TaskManager::GetInstance().Update();
    }
  }
  // The organ run with a stand-in of the segmentation script, which notes
  // the transform's first entry and then fails, or leaves labels of the
  // cube's 8 voxels a side: id 5 in the lower half of z.
  void RunOrgans(bool succeeds) {
    // The run is refused without this entry. A matrix built from 2.0f has 2 on its diagonal, so
    // the script is expected to receive "2.000000" as the first element.
    project_->GetProjectFile().GetDBAccessor().PutValue("niftiAffine", glm::mat4(2.0f));
    // Remembered now, because the run closes the project and MaskHasBlocks opens the file again
    // afterwards.
    projectFile_ = project_->GetProjectFile().GetPathToVqgFile();
    boost::filesystem::create_directories(scripts_ / "totalSegmentatorRunner");
    // Both variants first write their second argument to the file "a00", which shows that the
    // script was started and with what. The failing one then exits with status 1, and the other
    // leaves its labels at the path where the segmenter looks for its result.
    scripts_.WriteFile("totalSegmentatorRunner/generateTotalSegmentatorMask.py",
                       "import os, sys\n"
                       "open('" + (scripts_ / "a00").string() + "', 'w').write(sys.argv[2])\n" +
                           (succeeds ? "import numpy, tifffile\n"
                                       "labels = numpy.zeros((8, 8, 8), numpy.uint16)\n"
                                       "labels[0:4] = 5\n"
                                       "result = '" + CTScanOrganSegmenter::ResultFile().string() + "'\n"
                                       "os.makedirs(os.path.dirname(result), exist_ok=True)\n"
                                       "tifffile.imwrite(result, labels)\n"
                                     : std::string("sys.exit(1)\n")));
    BlockSelectorToolMenuHandler::SetOrganScriptRunner(ScriptRunner(scripts_.Path().string()));
    // An engine window for the console to hide and show.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // The window has to start visible, otherwise hiding it for the run could not be told from its
    // initial state.
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    window_ = glfwCreateWindow(64, 64, "engine", nullptr, nullptr);
    // Window hints are global to GLFW and would otherwise apply to windows created later.
    glfwDefaultWindowHints();
    ASSERT_NE(window_, nullptr);
    // Registered before the run, since the hiding works on the windows known to ProcessWindows.
    ProcessWindows::Add(window_);
    Act("select_ml_model", "1");
    // Local: a listener leaves its event manager when it ends.
    ChoiceListener choices;
    // Subscribed before the run starts, so a choice published at any point of it is caught.
    app_.GetCore()->GetEventManager()->Subscribe<NQ::BasicEvents::GUIAction>(&choices, NQ::kAllEventCategories);
    Act("do_inference");
    // Sampled before the first TaskManager update, so the windows must already be hidden when the
    // action returns.
    hiddenDuringRun_ = !Visible();
    // The updates in this loop also deliver the run's completion, which shows the windows, posts
    // the outcome on the HUD and chooses the project again.
    RunUntil([this] { return !Handler()->IsTotalSegmentatorRunning(); });
    app_.GetCore()->GetEventManager()->Unsubscribe<NQ::BasicEvents::GUIAction>(&choices);
    chosen_ = choices.chosen;
    a00_ = scripts_.ReadFile("a00");
  }
  bool Visible() const { return glfwGetWindowAttrib(window_, GLFW_VISIBLE) == GLFW_TRUE; }
  // Whether the project's mask file holds a painted block, read as the
  // project reads it.
  bool MaskHasBlocks() const {
    const ProjectIO::Project project = ProjectIO::OpenProject(projectFile_);
    ProjectIO::MaskFile mask;
    if (!mask.Init(project.GetPathToVqkFile(), project.GetTreeK(), project.GetBlockSize(), project.GetFrameCount(),
                   project.GetPyramidHeight()) ||
        mask.Open(false) != ProjectIO::MaskFile::OpenResult::kOpened)
      return false;
    // Looks through all nodes of frame 0, and one record is enough.
    for (int64_t node = 0; node < mask.GetNodesPerFrame(); ++node)
      if (mask.HasRecord(0, node)) return true;
    return false;
  }

  std::unique_ptr<GUIElement> menu_;
  std::vector<std::string> hud_;
  std::vector<std::string> chosen_;
  testing_support::TempFolder scripts_;
  boost::filesystem::path projectFile_;
  GLFWwindow* window_ = nullptr;
  bool hiddenDuringRun_ = false;
  std::string a00_;
};

TEST_F(BlockSelectorRunsGLTest, AnOrganRunWithoutTheNIfTIAffineExplainsAndLeavesTheProjectOpen) {
  // An export left by an earlier run would make the check for a missing folder at the end fail.
  NQ::FileSystem::Delete(BlockSelectorToolMenuHandler::kResultsFolder, NQ::Location::ProgramData);
  Act("select_ml_model", "1");
  // The explanation goes to standard output, so the capture surrounds just the action.
  testing::internal::CaptureStdout();
  Act("do_inference");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Unfortunately we don't have enough metadata to apply totalsegmentator to this project."),
            std::string::npos)
      << printed;
  EXPECT_FALSE(Handler()->IsTotalSegmentatorRunning());
  // The metadata check comes before the project is closed, so a refused run leaves it current.
  EXPECT_EQ(app_.GetCore()->GetCurrentProject(), project_);
  EXPECT_FALSE(NQ::FileSystem::IsDirectory(BlockSelectorToolMenuHandler::ResultsFolder(), NQ::Location::ProgramData))
      << "nothing exported";
}

TEST_F(BlockSelectorRunsGLTest, AnOrganRunExportsTheChannelClosesTheProjectAndChoosesItAgainWithTheOutcome) {
  // Taken before the run closes the project. The same name is expected in the published choice.
  const std::string name = project_->GetProjectFile().GetPathToVqgFile().stem().string();
  RunOrgans(true);
  // Closing leaves the project's viewer for the main menu, whose project
  // browser then takes the published choice.
  const IState* const front = app_.GetCore()->GetMenuStateMachine()->GetFrontState();
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->GetID(), IState::kMainMenuState) << "closed for the outside step";
  EXPECT_EQ(a00_, "2.000000") << "the project's affine reaches the script";
  EXPECT_TRUE(hiddenDuringRun_);
  EXPECT_TRUE(Visible()) << "shown again when the run ended";
  EXPECT_TRUE(MaskHasBlocks()) << log_.Text();
  // The intermediate mask beside the project must be gone once its content has become the
  // project's mask.
  EXPECT_FALSE(boost::filesystem::exists(projectFile_.parent_path() / (name + ".segmentation.vqk")));
  EXPECT_TRUE(HudShowed("We are creating masks for your data. This may take several minutes.")) << HudTexts();
  EXPECT_TRUE(HudShowed("TotalSegmentator has created masks for your data!")) << HudTexts();
  // Comparing the whole vector also rules out a second choice.
  EXPECT_EQ(chosen_, std::vector<std::string>{name});
  // Stacks the exported slices in name order. Eight images of 8 x 8 give the shape (8, 8, 8), and
  // the uniform grey of the cube gives 128 as both minimum and maximum.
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
  EXPECT_TRUE(hiddenDuringRun_);
  EXPECT_TRUE(Visible());
  EXPECT_FALSE(MaskHasBlocks());
  EXPECT_TRUE(HudShowed("TotalSegmentator has failed to create masks for your data. Please contact us for support."));
  // Just the beginning of the success text, so that no variant of it passes beside the failure
  // text.
  EXPECT_FALSE(HudShowed("TotalSegmentator has created masks"));
  EXPECT_EQ(chosen_, std::vector<std::string>{name});
}

TEST_F(BlockSelectorRunsGLTest, TwoStartsBehindTheHeadsetNoticeMakeOneRunAndTheDesktopStartsAtOnce) {
  // Shared between the test and the factory, so one counter sees all runs however often the
  // factory is asked.
  auto segmenter = std::make_shared<CountingSegmenter>();
  CellSegmentation::SetFactory([segmenter] { return segmenter; });
  // A cell run needs selected blocks, or it stops with a request to select some.
  project_->GetBlockSelector()->SelectAll();
  // Anaglyph counts as a state to leave before the run, which brings up the headset notice without
  // a real headset.
  ASSERT_TRUE(app_.GetCore()->GetVRSelector()->TrySetState(VRSelector::Anaglyph));
  // Long enough for the second start to arrive while the first is still waiting, and short enough
  // for a test.
  BlockSelectorToolMenuHandler::SetHeadsetDelay(std::chrono::milliseconds(200));
  Act("do_inference");
  EXPECT_TRUE(BlockSelectorToolMenuHandler::IsInferencePending());
  EXPECT_TRUE(HudShowed("Inference will begin shortly, turning VR off. Please remove the VR headset."));
  Act("do_inference");
  // Waits for both conditions, so the desktop part below does not begin with a start still
  // pending.
  RunUntil([&segmenter] { return segmenter->runs > 0 && !BlockSelectorToolMenuHandler::IsInferencePending(); });
  // A second queued run would get its chance in these updates, before the count is checked.
  for (int frame = 0; frame < 5; ++frame) TaskManager::GetInstance().Update();
  EXPECT_EQ(segmenter->runs, 1);
  EXPECT_EQ(app_.GetCore()->GetVRSelector()->GetCurrentState(), VRSelector::Desktop) << "left for the run";

  // The first run left the selector on the desktop, so this start shows no notice and one update
  // is enough for the second run.
  Act("do_inference");
  EXPECT_FALSE(BlockSelectorToolMenuHandler::IsInferencePending()) << "the desktop does not wait";
  TaskManager::GetInstance().Update();
  EXPECT_EQ(segmenter->runs, 2);
}

TEST_F(BlockSelectorRunsGLTest, ACellRunWithoutASegmenterOrBlocksSaysSoAndChangesNothing) {
  // No factory is installed and no block is selected. The text shows that the segmenter is checked
  // before the blocks.
  Act("do_inference");
  EXPECT_TRUE(HudShowed("Cell segmentation is not available in this build."));
  auto segmenter = std::make_shared<CountingSegmenter>();
  CellSegmentation::SetFactory([segmenter] { return segmenter; });
  // Emptied so that the comparison covers exactly the texts of the next action.
  hud_.clear();
  Act("do_inference");
  EXPECT_EQ(hud_, std::vector<std::string>{"Please use block selector tool to select inference area."});
  // Selected, then deselected: the flag stays until the grid's update.
  project_->GetBlockSelector()->SetCellSelected({0, 0, 0}, true);
  project_->GetBlockSelector()->SetCellSelected({0, 0, 0}, false);
  hud_.clear();
  Act("do_inference");
  EXPECT_EQ(hud_, std::vector<std::string>{"Please use block selector tool to select inference area."});
  // A run queued in spite of the message would execute here and raise the count.
  for (int frame = 0; frame < 3; ++frame) TaskManager::GetInstance().Update();
  EXPECT_EQ(segmenter->runs, 0);
  EXPECT_FALSE(project_->GetROIManager()->GetIsRoiDrawn());
}

TEST_F(BlockSelectorRunsGLTest, WithoutAProjectOnlyTheModelChoiceWorksAndTheRestAsksForOne) {
  app_.GetCore()->SetProject(nullptr);
  // The fixture's pointer is cleared along with the Core's, so nothing here goes on using the
  // closed project.
  project_ = nullptr;
  Act("select_ml_model", "1");
  EXPECT_EQ(Handler()->GetModel(), BlockSelectorToolMenuHandler::kOrganModel);
  EXPECT_TRUE(hud_.empty());
  // Covers selection, setting, run and level actions: each must answer with this one text and
  // nothing else.
  for (const char* action : {"select_all", "set_cell_size", "do_inference", "set_resolution_level"}) {
    hud_.clear();
    Act(action);
    EXPECT_EQ(hud_, std::vector<std::string>{"Please open a project"}) << action;
  }
  // No expectation follows: both calls just have to return without a project.
  Handler()->Update(0.011f);
  Handler()->RefreshPanel();
}

// Has no SetUp of its own, so each test must call StartWith before it uses `tool_` or `project_`.
class AutoTrackingPromptGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void TearDown() override {
    AutoTrackingToolMenuHandler::SetHeadsetDelay(std::chrono::seconds(5));
    AnnotationToolApplication::TearDown();
  }
  // Hands the value to the handler as a moved slider would, without the range a real slider
  // imposes.
  void Slide(float value) {
    NQ::BasicEvents::GUIAction event;
    event.action = "set_lambda_tta";
    event.value = value;
    tool_->GetMenuHandler()->OnEvent(event);
  }
};

TEST_F(AutoTrackingPromptGLTest, ALambdaOutsideTheRangeShowsClampedAndStaysStoredUntilTheSliderMoves) {
  StartWith("AutoTrackingTool");
  auto* const handler = dynamic_cast<AutoTrackingToolMenuHandler*>(tool_->GetMenuHandler());
  ASSERT_NE(handler, nullptr);
  // Set before the menu is loaded, so the clamping has to happen in what the menu shows at first.
  ConfigManager::SetFloatVariable(AutoTrackingToolMenuHandler::kLambdaSetting, 1.7f);
  std::unique_ptr<GUIElement> menu = handler->LoadMenu();
  auto* const label = dynamic_cast<Label*>(menu->FindChild("lambda_tta_value"));
  auto* const slider = dynamic_cast<Slider*>(menu->FindChild("lambda_tta_slider"));
  ASSERT_TRUE(label != nullptr && slider != nullptr);
  EXPECT_EQ(label->GetText(), "1.00");
  EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
  // The refresh must not write the clamped 1.0 back. The block selector's cell size behaves
  // differently: there a refresh does store the correction.
  for (int frame = 0; frame < 3; ++frame) handler->Update(0.011f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable(AutoTrackingToolMenuHandler::kLambdaSetting), 1.7f);
  Slide(0.25f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable(AutoTrackingToolMenuHandler::kLambdaSetting), 0.25f);
  handler->Update(0.011f);
  EXPECT_EQ(label->GetText(), "0.25");
  // NaN compares false with both bounds, so a plain clamp would let it through. The setting is
  // expected to become 0.1 instead.
  Slide(NAN);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable(AutoTrackingToolMenuHandler::kLambdaSetting), 0.1f);
  // The text is clamped at the lower end too and keeps two decimals: -3 becomes "0.00".
  EXPECT_EQ(AutoTrackingToolMenuHandler::LambdaText(-3.0f), "0.00");
}

TEST_F(AutoTrackingPromptGLTest, InAHeadsetTrackingWaitsBehindTheNoticeToTakeItOff) {
  StartWith("AutoTrackingTool");
  std::vector<std::string> hud;
  app_.GetCore()->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&hud));
  AutoTrackingToolMenuHandler::SetHeadsetDelay(std::chrono::milliseconds(20));
  dynamic_cast<AutoTrackingToolMenuHandler*>(tool_->GetMenuHandler())->StartTracking(true);
  // Checked right after the call with no update between, so the notice appears at once, as the
  // single text.
  EXPECT_EQ(hud, std::vector<std::string>{"Auto Tracking will begin shortly, turning VR off.\nPlease remove the VR headset."});
}

TEST_F(AutoTrackingPromptGLTest, CancelInTheDeletePromptKeepsEverySeriesAndDeleteRemovesThem) {
  StartWith("AutoTrackingTool");
  OnionTrackingManager& series = *project_->GetOnionTrackingManager();
  // Read before each creation, as it names the ID that the next series will get.
  const int first = series.GetNextID();
  series.CreatePointSeries(0, glm::vec3(0.0f), glm::ivec3(255, 0, 0));
  const int second = series.GetNextID();
  series.CreatePointSeries(0, glm::vec3(1.0f), glm::ivec3(0, 255, 0));
  Act("delete_all_tracks");
  EXPECT_EQ(PromptText("promptTitle"), "Delete Series?");
  // The first option cancels and the second deletes. Finding both series after Cancel is what
  // gives their absence at the end its meaning.
  Press("promptOption1");
  EXPECT_TRUE(series.DoesMapContainID(first));
  EXPECT_TRUE(series.DoesMapContainID(second));
  // Cancel has closed the prompt, so it has to be asked for again.
  Act("delete_all_tracks");
  Press("promptOption2");
  EXPECT_FALSE(series.DoesMapContainID(first));
  EXPECT_FALSE(series.DoesMapContainID(second));
}

}  // namespace
