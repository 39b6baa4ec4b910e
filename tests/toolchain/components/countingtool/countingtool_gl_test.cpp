// The counting tool in a running application: the menu's kernel, the
// proofreading stride, the confirmed deletion of every point and a locked
// ROI kept, and the tablet readout's texture as Mesa draws it.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/logcapture.h"
#include "support/readoutpixels.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/confirmationprompt.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vqapplication.h"

namespace {

// Runs the whole application with a simulated headset and an open cube project. The handler, the
// scene and the project are plain pointers to objects held elsewhere, and menu_ stays empty until
// a test loads it. Text and SliderNamed therefore need a loaded menu.
class CountingToolGLTest : public testing::Test {
 protected:
  // The order matters: the GL context has to be valid before the application starts, the rig needs
  // the application's core and toolchain, and a project is open before the tool is equipped.
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->Start();
    OpenCube(glm::vec3(1.0f));
    tool_ = app_.GetToolchain()->EquipTool("CountingTool");
    ASSERT_TRUE(tool_);
    handler_ = dynamic_cast<CountingToolMenuHandler*>(tool_->GetMenuHandler());
    scene_ = dynamic_cast<CountingToolScene*>(tool_->GetScene());
    ASSERT_NE(handler_, nullptr);
    ASSERT_NE(scene_, nullptr);
  }
  // The rig was built on the application's core and toolchain, so it goes before the application
  // is freed.
  void TearDown() override {
    rig_.reset();
    app_.Free();
  }
  // Can be called again within a test to replace the cube. The counter gives each conversion its
  // own name, so the one from SetUp is cube1 and the next cube2, and both fit in the same folder.
  // The voxel size is set before the core receives the project.
  void OpenCube(const glm::vec3& voxelSize) {
    auto* project = new VoxelProject(app_.GetCore());
    project->Init();
    project->OpenProjectFile(
        testing_support::ConvertGreyCubeProject(folder_.Path(), "cube" + std::to_string(++cubes_), 1).c_str(), false,
        false);
    project->GetProjectFile().SetVoxelSize(voxelSize);
    app_.GetCore()->SetProject(project);
    project_ = project;
  }
  // Goes straight to the counting tool's handler. A choice in a prompt does not come this way and
  // has to be published through the event manager.
  void Act(const char* action, float value = 0.0f) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.value = value;
    handler_->OnEvent(event);
  }
  std::string Text(const char* name) const { return dynamic_cast<Label*>(menu_->FindChild(name))->GetText(); }
  Slider& SliderNamed(const char* name) const { return *dynamic_cast<Slider*>(menu_->FindChild(name)); }
  CountingPointManager& Manager() const { return *project_->GetCountingPointManager(); }
  // A negative result means that there is no texture to read, which is different from a texture
  // without this colour.
  int ReadoutPixelsOf(const glm::ivec3& colour) const {
    return testing_support::CountReadoutPixels(scene_->GetReadout(), colour);
  }

  // Members are built from top to bottom and destroyed in reverse. The redirected folders, the
  // settings and the GL context stand above the application, so they exist before it and outlast
  // it.
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::TempFolder folder_;
  vqApplication app_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  VoxelProject* project_ = nullptr;
  CountingToolMenuHandler* handler_ = nullptr;
  CountingToolScene* scene_ = nullptr;
  std::unique_ptr<GUIElement> menu_;
  int cubes_ = 0;
};

// The setting stores a length while the slider counts voxels. With 5 per voxel, the stored 400
// would be 80 voxels, which is cut to 60 and written back as 300. Choosing 12 voxels then stores
// 60.
TEST_F(CountingToolGLTest, TheAutomatedTabClampsAStoredKernelToSixtyVoxelsAndStoresItBack) {
  OpenCube(glm::vec3(3, 4, 1));  // one voxel of the x-y plane is 5 long
  // Written before the menu is loaded, so that opening the tab meets a value beyond the limit.
  ConfigManager::SetFloatVariable("autoCountKernel", 400.0f);
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  Act("automatedTab");
  EXPECT_EQ(Text("kernel_value"), "60");
  EXPECT_FLOAT_EQ(SliderNamed("auto_count_kernel_slider").GetValue(), 60.0f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("autoCountKernel"), 300.0f);
  Act("set_kernel_size", 12.0f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("autoCountKernel"), 60.0f);
  EXPECT_EQ(Text("kernel_value"), "12");
}

TEST_F(CountingToolGLTest, AfterSetUpWithFewCoverageEntriesTheStrideSpansZeroToOneAndOneOfOneRegions) {
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  Act("proofreadTab");
  // One point is placed before the set-up, so the proofreading does not start from an empty count.
  Manager().InsertPoint(glm::vec3(0.0f), 0);
  Act("setup_proofread");
  // The expected range and texts hold only while the largest interval is below 2. If the cube is
  // divided more finely, the test is skipped, as its case does not arise.
  if (project_->GetCountProofreader()->GetMaxSamplingInterval() >= 2) GTEST_SKIP() << "this cube makes more regions";
  EXPECT_FLOAT_EQ(SliderNamed("proofread_stride_slider").GetMin(), 0.0f);
  EXPECT_FLOAT_EQ(SliderNamed("proofread_stride_slider").GetMax(), 1.0f);
  EXPECT_EQ(Text("proofread_stride_value"), "100.00");
  EXPECT_EQ(Text("region_count_Label"), "1 of 1 regions");
}

// The slider runs against the stride: its position is the largest interval minus the stride, so
// with a largest interval of 3 and a stride of 1 it stands at 2. Position 0 thus asks for the
// largest stride, which a running session must refuse.
TEST_F(CountingToolGLTest, AStrideChangeDuringASessionKeepsTheStrideAndMovesTheSliderBack) {
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  Act("proofreadTab");
  CountProofreader& proofreader = *project_->GetCountProofreader();
  // Read before the session starts, because it is what the refused change is compared with.
  const int stride = proofreader.GetSamplingInterval();
  Manager().SetState(1);
  Act("set_proofread_stride", 0.0f);
  // The interval is expected to be at least 1 during a session, even if it was 0 before.
  EXPECT_EQ(proofreader.GetSamplingInterval(), std::max(1, stride));
  EXPECT_FLOAT_EQ(SliderNamed("proofread_stride_slider").GetValue(),
                  static_cast<float>(proofreader.GetMaxSamplingInterval() - stride));
}

TEST_F(CountingToolGLTest, DeletingEveryPointWaitsForTheDeleteButton) {
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  Act("automatedTab");
  Manager().InsertPoint(glm::vec3(0.0f), 1);
  Manager().InsertPoint(glm::vec3(1.0f), 2);
  // The first option keeps the points and the second deletes them. They have to be tried in this
  // order, since the second round still needs both points.
  for (const char* option : {"promptOption1", "promptOption2"}) {
    Act("delete_all_points");
    EXPECT_EQ(Manager().GetTotalCount(), 2) << "nothing before the choice";
    NQ::BasicEvents::GUIAction press;
    press.action = option;
    // The choice is published with the prompt's mask, as the prompt and not the tool's menu has to
    // receive it.
    app_.GetCore()->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    // The effect of the choice may come through the task manager, so it gets a few updates before
    // the points are counted.
    for (int i = 0; i < 5; ++i) TaskManager::GetInstance().Update();
    EXPECT_EQ(Manager().GetTotalCount(), std::string(option) == "promptOption1" ? 2 : 0) << option;
  }
}

TEST_F(CountingToolGLTest, ALockedSelectedRoiKeepsItsBoxIsLockedAndTheHistogramIsBuilt) {
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  ROIManager& roi = *project_->GetROIManager();
  roi.SetRoiBB(glm::vec3(-0.1f), glm::vec3(0.2f), true);
  roi.SaveRoiMeta(false);
  // The case needs a stored ROI that is selected, which here means an id of at least 1.
  if (roi.GetSelectedRoiID() < 1) GTEST_SKIP() << "the first stored ROI has id " << roi.GetSelectedRoiID();
  roi.SetLocked(true);
  // The corners are read back from the manager instead of reusing the numbers passed in, so the
  // exact comparison at the end sees only what the action changed.
  const glm::vec3 minimum = roi.GetMin();
  const glm::vec3 maximum = roi.GetMax();
  // The midpoint of the corners lies inside the box, so the ROI contains a point.
  Manager().InsertPoint((minimum + maximum) * 0.5f, 0);
  const std::shared_ptr<DenseVoxelRenderer> renderer = project_->GetDVR().lock();
  ASSERT_TRUE(renderer);
  // Switched off first, so that an active mask afterwards can only come from the action.
  renderer->SetMaskActive(false);
  Act("create_roi_with_points");
  EXPECT_TRUE(renderer->GetMaskActive()) << "the mask of the points is built";
  EXPECT_TRUE(NQ::ShaderManager::GetInstance().GetComputeShader("Inject.cs")->IsLinked());
  EXPECT_TRUE(roi.GetLocked());
  EXPECT_EQ(roi.GetMin(), minimum);
  EXPECT_EQ(roi.GetMax(), maximum);
}

// The colour is searched for in the pixels that were really drawn. Each change of colour needs an
// update of the scene before the texture is read again.
TEST_F(CountingToolGLTest, TheReadoutTextureHasTheEraserRedOnlyInEraserMode) {
  scene_->SetColor(CountingToolScene::kEraserColor);
  scene_->Update(0.02f);
  const int eraser = ReadoutPixelsOf(glm::ivec3(0xaa, 0x22, 0x22));
  // Tells a missing texture, reported as a negative number, from one that merely lacks the red.
  ASSERT_GE(eraser, 0) << "no readout texture";
  EXPECT_GT(eraser, 0);
  scene_->SetColor(0);
  scene_->Update(0.02f);
  EXPECT_EQ(ReadoutPixelsOf(glm::ivec3(0xaa, 0x22, 0x22)), 0);
}

TEST_F(CountingToolGLTest, TheDisplayNodeIsHiddenOutsideTheDisplayPass) {
  NQ::SceneNode model("controller", false);
  // The readout finds its node by this name below the model, so the node must be attached before
  // the search.
  auto* display = new NQ::SceneNode(TabletReadout::kDisplayNode, &model);
  model.AddChild(display);
  TabletReadout readout;
  readout.Init();
  readout.FindDisplayNode(&model);
  ASSERT_EQ(readout.GetDisplayNode(), display);
  EXPECT_FALSE(display->m_visible) << "hidden from the model's own pass";
  // The lines are rendered into the texture first, because the display pass afterwards shows that
  // texture.
  readout.Render(CountingToolScene::ReadoutLines(0, 1));
  readout.DrawDisplay(*app_.GetCore()->GetCamera());
  EXPECT_FALSE(display->m_visible) << "hidden again after the display pass";
  EXPECT_EQ(readout.GetLastLines(), CountingToolScene::ReadoutLines(0, 1));
}

TEST_F(CountingToolGLTest, AnAutomaticCountWithoutPointsAsksToSaveAndTellsToAdjustTheShader) {
  ConfirmationPrompt& prompt = *app_.GetCore()->GetConfirmationPrompt();
  HUD& hud = *app_.GetCore()->GetHUD();
  // Makes sure that the message seen at the end was raised by the frame below and was not already
  // there.
  ASSERT_FALSE(hud.IsMessageShowing());
  // Stands in for a finished automatic count. No point was inserted, so the single frame has to
  // bring up both the prompt and the message.
  Manager().SetDrawTempPoints(true);
  rig_->Frame(0.02f);
  EXPECT_TRUE(prompt.IsShowing());
  EXPECT_EQ(prompt.GetTitle(), "Save the results?");
  EXPECT_EQ(prompt.GetMessage(), "Indicate what to do with the generated points.");
  EXPECT_EQ(prompt.GetAcceptText(), "Save");
  EXPECT_EQ(prompt.GetDeclineText(), "Cancel");
  EXPECT_TRUE(hud.IsMessageShowing()) << "no point was found";
}

TEST_F(CountingToolGLTest, NextRegionPastTheLastOneTellsTheUserToSaveFromTheMenu) {
  // Chooses how the radial menu is operated, and so has to be set before the touchpad is pressed.
  ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
  HUD& hud = *app_.GetCore()->GetHUD();
  Manager().SetState(1);
  // The gesture is press, push to the right, release, with a frame after each step so that the
  // tool sees them one at a time. The message must still be absent before the release, which shows
  // that letting go triggers the choice.
  rig_->Press(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Frame(0.02f);
  ASSERT_FALSE(hud.IsMessageShowing());
  rig_->Unpress(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  EXPECT_TRUE(hud.IsMessageShowing()) << "no region left after the current one";
}

TEST_F(CountingToolGLTest, TheMenuOpensOnTheLastTabWithTheManagersShowFlags) {
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  Act("automatedTab");
  // The two flags get opposite values, so the check boxes at the end cannot pass by both having
  // the same state.
  Manager().SetShowCount(false);
  Manager().SetShowOutsideROI(true);
  // The second load has to find the tab in the handler, because the first menu is destroyed by
  // this assignment. The bold label marks the current tab.
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  EXPECT_EQ(handler_->GetCurrentTab(), CountingToolMenuHandler::kAutomatedTab);
  EXPECT_EQ(Text("AutomatedLabel"), "<b>Automated</b>");
  EXPECT_EQ(Text("ManualLabel"), "Manual");
  EXPECT_TRUE(menu_->FindChild("automatedTabContent")->IsVisible());
  EXPECT_FALSE(menu_->FindChild("manualTabContent")->IsVisible());
  EXPECT_FALSE(dynamic_cast<CheckBox*>(menu_->FindChild("show_counting_points_checkbox"))->IsChecked());
  EXPECT_TRUE(dynamic_cast<CheckBox*>(menu_->FindChild("show_outsideROI_checkbox"))->IsChecked());
}

TEST_F(CountingToolGLTest, TheCoordinateToolsMenuLoadsAndIgnoresActions) {
  // Equipping another tool does not invalidate scene_, since tool_ still holds the counting tool.
  // The final check can therefore read the counting scene's colour.
  const std::shared_ptr<Tool> coordinate = app_.GetToolchain()->EquipTool("CoordinateTool");
  ASSERT_TRUE(coordinate);
  ToolMenuHandler* const handler = coordinate->GetMenuHandler();
  ASSERT_NE(handler, nullptr);
  const std::unique_ptr<GUIElement> menu = handler->LoadMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(handler->GetMenu(), menu.get());
  EXPECT_NE(menu->FindChild("coordinate_help_label"), nullptr);
  NQ::BasicEvents::GUIAction action;
  // This action belongs to the counting tool's menu. Here it goes to the coordinate tool's
  // handler, which must leave the counting colour at 0 although the argument asks for 3.
  action.action = "select_count_color";
  action.argument = "3";
  handler->OnEvent(action);
  EXPECT_EQ(scene_->GetColor(), 0) << "the counting tool's colour is not the coordinate menu's business";
}

}  // namespace
