// The tracing tool's menu in a running application: the channel names of
// the project, the per-hand channel, the node-type radio from "swcTypes",
// the graph controls while the helper graph is built, the helper graph
// recomputed in linking mode or deleted and built again, and a project
// change resetting both hands; assisted tracing's read-back of each
// channel and its framebuffer bindings kept, and its target on the axis of
// a streamed bright tube; the "Path not found" message held while a
// preview finds no route.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqrender/nqfbo.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "support/applicationgltest.h"
#include "support/freshsettings.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/hudtextpanel.h"
#include "support/tempfolder.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/swctool/swctoolgeometry.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// Each test starts with a two-channel cube project open and the tool equipped in a running
// application. The handler and the logic are raw pointers obtained from the tool, so they are used
// only while tool_ keeps it alive. Tests that read widgets must load menu_ themselves first.
class SWCToolMenuGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so this one has to stop
    // by itself before it uses app_.
    if (HasFatalFailure()) return;
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->Start();
    OpenCube(2);
    tool_ = app_.GetToolchain()->EquipTool("SWCTool");
    ASSERT_TRUE(tool_);
    handler_ = dynamic_cast<SWCToolMenuHandler*>(tool_->GetMenuHandler());
    logic_ = tool_->GetComponent<SWCToolLogic>();
    ASSERT_NE(handler_, nullptr);
    ASSERT_NE(logic_, nullptr);
  }
  void TearDown() override {
    // logic_ is still null when SetUp stopped early. Otherwise a helper graph job may be running,
    // and it has to end before the rig and the application it works with go away.
    if (logic_ != nullptr) logic_->WaitForHelperGraph();
    // The rig was built from the application's core and toolchain, so it goes before the base
    // class tears those down.
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  // The counter gives each conversion its own name in the shared folder, "cube1", then "cube2", so
  // a second cube does not overwrite the first.
  void OpenCube(int channels) {
    OpenProject(
        testing_support::ConvertGreyCubeProject(folder_.Path(), "cube" + std::to_string(++cubes_), channels));
  }
  // The project is handed to the core as a raw pointer and never deleted here; project_ only
  // observes it. After a second call project_ means the new project, so references taken from the
  // earlier one must not be kept.
  void OpenProject(const std::string& path) {
    auto* project = new VoxelProject(app_.GetCore());
    project->Init();
    project->OpenProjectFile(path.c_str(), false, false);
    app_.GetCore()->SetProject(project);
    project_ = project;
  }
  NQ::VR::IControllerPtr Hand() const { return tool_->GetController(); }
  glm::vec3 Tip() const { return logic_->GetControllerTipPositionInProject(Hand()); }
  // Poses whichever hand holds the tool, then runs one frame so that Tip() and the logic see the
  // new position.
  void PoseHand(const glm::vec3& position) {
    rig_->PoseHand(tool_->GetIsRight(), position);
    rig_->Frame(0.02f);
  }
  // A frame of the tool: its update and its drawing.
  void ToolFrame() {
    rig_->Frame(0.02f);
    logic_->Draw(Hand());
  }
  // The condition is tested before each frame, so no frame runs once it holds. After at most 400
  // frames it is asked once more, and a timeout comes back as false.
  bool ToolFramesUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < 400 && !done(); ++frame) ToolFrame();
    return done();
  }
  // Calls the handler directly with the event a widget would send, so the action runs at once and
  // needs no pointer or click.
  void Act(const char* action, const std::string& argument = "", bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = state;
    handler_->OnEvent(event);
  }
  // The name must belong to a radio button in menu_, which has to be loaded before the call.
  RadioButton& Radio(const char* name) const { return *dynamic_cast<RadioButton*>(menu_->FindChild(name)); }
  // The text of the group's `index`-th item (its children in order).
  std::string ItemLabel(const char* radio, int index) const {
    // A missing item or label yields a placeholder text, so the comparison in the test fails with
    // a readable message. A negative index becomes a huge size_t in the cast and also gives "<no
    // item>".
    RadioButton& group = Radio(radio);
    if (static_cast<size_t>(index) >= group.GetChildCount()) return "<no item>";
    const auto* const label = dynamic_cast<const Label*>(group.GetChild(index)->FindChild("CheckBoxLabel"));
    return label != nullptr ? label->GetText() : "<no label>";
  }
  // The prompt's button `option` clicked, and what it started run.
  void Answer(const char* option) {
    NQ::BasicEvents::GUIAction answer;
    answer.action = option;
    // Unlike Act, this goes through the event manager, masked to the prompt's display, because the
    // prompt and not the tool's menu handler has to receive it.
    app_.GetCore()->GetEventManager()->Publish(answer, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    TaskManager::GetInstance().Update();
  }
  bool IsActive(const char* name) const { return dynamic_cast<GUIWidget*>(menu_->FindChild(name))->IsActive(); }
  // Waiting ends the job itself; the task manager's update then runs what the job left for this
  // thread. Tests check node counts, mode and controls only after both steps.
  void FinishHelperGraph() {
    logic_->WaitForHelperGraph();
    TaskManager::GetInstance().Update();
  }

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  VoxelProject* project_ = nullptr;
  SWCToolMenuHandler* handler_ = nullptr;
  SWCToolLogic* logic_ = nullptr;
  std::unique_ptr<GUIElement> menu_;
  int cubes_ = 0;
};

TEST_F(SWCToolMenuGLTest, ATwoChannelProjectOffersNoneAndTwoChannelsAndAChoiceIsThisHandsOnly) {
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  // "None" takes index 0, so an item's index equals its channel number: two channels give three
  // items, and item 2 is "Ch. 2".
  ASSERT_EQ(Radio("swc_channel_radio_button").GetCount(), 3);
  EXPECT_EQ(ItemLabel("swc_channel_radio_button", 0), "None");
  EXPECT_EQ(ItemLabel("swc_channel_radio_button", 2), "Ch. 2");
  ConfigManager::SetIntVariable("assistedTracingCh.L", 0);
  Act("swctool_snapping", "2");
  EXPECT_EQ(ConfigManager::GetIntVariable(tool_->GetIsRight() ? "assistedTracingCh.R" : "assistedTracingCh.L"), 2);
  EXPECT_EQ(ConfigManager::GetIntVariable(tool_->GetIsRight() ? "assistedTracingCh.L" : "assistedTracingCh.R"), 0);
  // Neither text that is not a whole number nor a number outside 0 to 2 may change the setting,
  // which keeps the 2 chosen above.
  for (const char* bad : {"x", "2a", "9", "-1", ""}) {
    Act("swctool_snapping", bad);
    EXPECT_EQ(ConfigManager::GetIntVariable(tool_->GetIsRight() ? "assistedTracingCh.R" : "assistedTracingCh.L"), 2)
        << "'" << bad << "' is no channel";
  }
}

TEST_F(SWCToolMenuGLTest, TheNodeTypeRadioSelectsTheLogicsTypeAndAChoiceOutsideTheListIsIgnored) {
  // Entries are number:name pairs separated by semicolons, and the numbers need not follow the
  // order: here indices 0, 1 and 2 carry the types 0, 5 and 2.
  ConfigManager::SetStringVariable("swcTypes", "0:undefined;5:soma;2:axon");
  // The type is set before the menu is loaded, so the radio has to open on it: type 5 is the entry
  // at index 1.
  logic_->SetNodeType(5);
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  EXPECT_EQ(Radio("swc_color_radio_button").GetCount(), 3);
  EXPECT_EQ(Radio("swc_color_radio_button").GetSelectedIndex(), 1);
  Act("select_swc_color", "2");
  EXPECT_EQ(logic_->GetNodeType(), 2);
  for (const char* bad : {"3", "-1", "one"}) {
    Act("select_swc_color", bad);
    EXPECT_EQ(logic_->GetNodeType(), 2) << "'" << bad << "' names no entry";
  }
}

TEST_F(SWCToolMenuGLTest, TheGraphControlsAreInactiveWhileTheHelperGraphIsBuiltAndActiveAfter) {
  CountingPointManager& points = *project_->GetCountingPointManager();
  // 400 distinct points, 0.01 apart from x = 0 to 3.99; the finished graph must hold one node for
  // each.
  for (int i = 0; i < 400; ++i) points.InsertPoint(glm::vec3(0.01f * static_cast<float>(i), 0.0f, 0.0f), 0);
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  Act("assistedTab");
  EXPECT_TRUE(IsActive("calculate_nodes"));
  // The inactive state is set by hand, because catching it during the real job would depend on how
  // long the job takes. The job started below must then turn the controls on again by itself.
  handler_->SetGraphControlsActive(false);
  EXPECT_FALSE(IsActive("calculate_nodes"));
  EXPECT_FALSE(IsActive("linker_type_checkbox"));
  Act("linker_type", "", true);
  FinishHelperGraph();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Link);
  EXPECT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 400);
  EXPECT_TRUE(IsActive("calculate_nodes")) << "the job's end turns them back on";
  EXPECT_TRUE(IsActive("knn_slider"));
  EXPECT_TRUE(dynamic_cast<CheckBox*>(menu_->FindChild("linker_type_checkbox"))->IsChecked());
}

TEST_F(SWCToolMenuGLTest, RecomputingTheGraphEndsInLinkingModeAndDeletingItLetsLinkingBuildItAgain) {
  std::vector<std::string> texts;
  app_.GetCore()->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&texts));
  CountingPointManager& points = *project_->GetCountingPointManager();
  points.InsertPoint(glm::vec3(0.0f), 0);
  points.InsertPoint(glm::vec3(1.0f, 0.0f, 0.0f), 0);
  menu_ = handler_->LoadMenu();
  Act("assistedTab");
  logic_->SetMode(SWCToolMode::Link);
  FinishHelperGraph();
  ASSERT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 2);
  // Several frames are drawn so that a message sent again on each frame would be counted more than
  // once.
  for (int frame = 0; frame < 3; ++frame) ToolFrame();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), SWCToolLogic::GraphMessage(2, 2)), 1) << "shown once";
  EXPECT_TRUE(app_.GetCore()->GetHUD()->IsMessageShowing());
  EXPECT_EQ(app_.GetCore()->GetHUD()->GetMessageDurationMs(), 5000);
  // The third point is added while a graph of two nodes exists. Entering Link keeps that graph,
  // and only the recalculation below picks the point up.
  points.InsertPoint(glm::vec3(2.0f, 0.0f, 0.0f), 0);
  logic_->SetMode(SWCToolMode::Link);
  FinishHelperGraph();
  EXPECT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 2) << "entering Link again starts no job";
  // Each recalculation must replace the graph: the count stays 3 in all five rounds, where adding
  // to the old nodes would give 6 after the second.
  for (int round = 0; round < 5; ++round) {
    Act("calculate_nodes");
    FinishHelperGraph();
    EXPECT_EQ(logic_->GetMode(), SWCToolMode::Link) << "round " << round;
    EXPECT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 3) << "round " << round;
  }
  // The action alone deletes nothing; it opens a prompt. The graph goes only when the second
  // option is answered, which also takes the tool out of linking mode.
  Act("clear_nodes");
  Answer("promptOption1");
  EXPECT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 3) << "Cancel keeps the graph";
  Act("clear_nodes");
  Answer("promptOption2");
  EXPECT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 0);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Idle);
  // With a fourth point the count tells a fresh build, 4, from the deleted graph of 3 nodes coming
  // back.
  points.InsertPoint(glm::vec3(3.0f, 0.0f, 0.0f), 0);
  logic_->SetMode(SWCToolMode::Link);
  FinishHelperGraph();
  EXPECT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 4) << "entering Link after Delete builds it again";
}

TEST_F(SWCToolMenuGLTest, AProjectChangeZeroesBothHandsChannelsAndClearsTheGraph) {
  project_->GetCountingPointManager()->InsertPoint(glm::vec3(0.0f), 0);
  logic_->SetMode(SWCToolMode::Link);
  FinishHelperGraph();
  // Both hands get a nonzero channel, so the zeros below show a reset of the hand without the tool
  // as well.
  ConfigManager::SetIntVariable("assistedTracingCh.R", 3);
  ConfigManager::SetIntVariable("assistedTracingCh.L", 1);
  // The reload is called directly, with the same project still open, so the graph count below is
  // read from the very manager that held the graph.
  handler_->ReloadProjectDependentMenu();
  EXPECT_EQ(ConfigManager::GetIntVariable("assistedTracingCh.R"), 0);
  EXPECT_EQ(ConfigManager::GetIntVariable("assistedTracingCh.L"), 0);
  EXPECT_EQ(project_->GetSWCManager()->GetHelperNodeCount(), 0);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Idle);
}

TEST_F(SWCToolMenuGLTest, EachChannelReadsItsOwnColourOfThePatch) {
  NQ::FBO patch;
  ASSERT_EQ(patch.Init(512, 512, false, true, true, false), 0);
  patch.Bind();
  // Four different values, each a whole number of 255ths, so every colour component comes back as
  // a known byte and a mix-up between them shows.
  glClearColor(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 40.0f / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  patch.Unbind();
  struct Case {
    int channel;
    int value;
  };
  // Channels 1 to 4 read red, green, blue and alpha, so channel 3 gives 30. Numbers outside that
  // range, here 7 and 0, fall back to red and give 10.
  for (const Case& c : {Case{1, 10}, Case{2, 20}, Case{3, 30}, Case{4, 40}, Case{7, 10}, Case{0, 10}}) {
    const uint8_t* const bytes = SWCToolLogic::ReadPatchChannel(patch, c.channel);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], c.value) << "channel " << c.channel;
    // The result holds one byte per pixel, so the last of the 512 by 512 pixels is at index
    // 262143. Checking both ends shows that the whole patch was read.
    EXPECT_EQ(bytes[512 * 512 - 1], c.value) << "channel " << c.channel;
  }
  NQ::FBO small;
  ASSERT_EQ(small.Init(64, 64, false, true, true, false), 0);
  EXPECT_EQ(SWCToolLogic::ReadPatchChannel(small, 1), nullptr) << "a texture smaller than the patch";
}

TEST_F(SWCToolMenuGLTest, AssistedTracingRendersThePatchAndLeavesBothFramebufferBindingsAsTheyWere) {
  ConfigManager::SetIntVariable(tool_->GetIsRight() ? "assistedTracingCh.R" : "assistedTracingCh.L", 1);
  // Drawing and reading get different framebuffers, so restoring one saved binding to both targets
  // would fail one of the two checks.
  NQ::FBO draw;
  NQ::FBO read;
  ASSERT_EQ(draw.Init(8, 8, false, false, true, false), 0);
  ASSERT_EQ(read.Init(8, 8, false, false, true, false), 0);
  draw.BindDraw();
  read.BindRead();
  const glm::vec3 before = logic_->GetAssistedTarget();
  logic_->Draw(tool_->GetController());
  GLint drawBinding = 0;
  GLint readBinding = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
  EXPECT_EQ(static_cast<uint32_t>(drawBinding), draw.GetId());
  EXPECT_EQ(static_cast<uint32_t>(readBinding), read.GetId());
  EXPECT_NE(logic_->GetAssistedTarget(), before) << "the estimate ran on the read-back patch";
  EXPECT_GT(project_->GetDataSliceRenderer()->GetSliceRecordCount(), 0u) << "the patch is shown";
}

// The patch across a bright tube along the project's z, the tube's axis a
// third of the way from the patch's left edge and 0.6 of its depth ahead
// of the tip: the estimate on the read-back patch finds the axis, and a
// press places the node there.
TEST_F(SWCToolMenuGLTest, AssistedTracingOnABrightTubePutsTheTargetOnItsAxisAndAPressPlacesTheNodeThere) {
  OpenProject(testing_support::ConvertTubeProject(folder_.Path(), "tube"));
  ASSERT_TRUE(testing_support::StreamProject(*project_));
  const BoundingBox box = project_->GetTransformation()->GetBoundingBox();
  // The size of one voxel in project units; the distances and tolerances below are multiples of
  // it.
  const float voxel = (box.maximum.x - box.minimum.x) / static_cast<float>(testing_support::kTubeSide);
  // A patch 24 voxels wide and deep (the setting is twice the side).
  const float side = 24.0f * voxel;
  ConfigManager::SetFloatVariable(tool_->GetIsRight() ? "patchSizeR" : "patchSizeL", 2.0f * side);
  ConfigManager::SetIntVariable(tool_->GetIsRight() ? "assistedTracingCh.R" : "assistedTracingCh.L", 1);

  // The controller's y (the patch's normal) along the project's z.
  const glm::mat4 model = project_->GetTransformation()->GetTransform();
  // With w = 0 the transform's translation drops out, and normalizing removes its scale, which
  // leaves pure directions for the rotation.
  const glm::vec3 across = glm::normalize(glm::vec3(model * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f)));
  const glm::vec3 along = glm::normalize(glm::vec3(model * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)));
  // The columns are the controller's axes: x across the tube, y along it, and their cross product
  // as z, which keeps the matrix a right-handed rotation.
  const glm::mat4 turn(glm::vec4(across, 0.0f), glm::vec4(along, 0.0f), glm::vec4(glm::cross(across, along), 0.0f),
                       glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  glm::vec3 hand(0.3f, 0.0f, 1.1f);
  rig_->PoseHand(tool_->GetIsRight(), hand, turn);
  // This first frame only applies the turn, so that the patch's axes can be read. The hand is
  // moved to its final place afterwards.
  rig_->Frame(0.02f);
  const glm::mat4 frame = logic_->GetPatchFrameInProject(Hand());
  // The absolute value accepts a normal pointing either way along the tube. A z component above
  // 0.999 means a tilt of less than about 2.6 degrees.
  ASSERT_GT(std::abs(frame[1].z), 0.999f) << "the patch lies across the tube";
  const glm::vec3 axis(box.minimum.x + testing_support::kTubeAxisX * voxel,
                       box.minimum.y + testing_support::kTubeAxisY * voxel, 0.0f);
  // Solves for the tip from the wanted place of the axis in the patch. A third from the left edge
  // is 1/3 - 1/2 = -1/6 of the side from the middle, or 4 of 24 voxels towards -x; the depth of
  // 0.6 is 14.4 voxels along -z. Subtracting this offset from the axis gives the tip.
  const glm::vec3 wanted = axis - side * ((1.0f / 3.0f - 0.5f) * glm::vec3(frame[0]) - 0.6f * glm::vec3(frame[2]));
  // The remaining distance is turned from project to world space as a direction. Since the turn
  // stays the same, the tip moves exactly as the hand does, and one correction is enough.
  hand += glm::vec3(model * glm::vec4(wanted - Tip(), 0.0f));
  rig_->PoseHand(tool_->GetIsRight(), hand, turn);
  rig_->Frame(0.02f);
  ASSERT_LT(glm::distance(Tip(), wanted), 0.05f * voxel);

  logic_->Draw(Hand());
  const glm::vec3 target = logic_->GetAssistedTarget();
  // Only x and y are compared, because the tube runs along z and every z lies on its axis; the
  // next check covers z separately.
  EXPECT_LE(glm::distance(glm::vec2(target), glm::vec2(axis)), voxel)
      << "target " << target.x << " " << target.y << ", axis " << axis.x << " " << axis.y;
  EXPECT_NEAR(target.z, 0.0f, 0.05f * voxel) << "in the patch's plane";
  EXPECT_TRUE(std::isfinite(logic_->GetCursorRadius()));
  logic_->OnButtonPress(Hand(), nullptr, NQ::VR::IController::Button::Trigger);
  SWCManager& skeleton = *project_->GetSWCManager();
  ASSERT_EQ(skeleton.GetGraph().vertices.size(), 1u);
  // The node's position is in the y, z and w components of the returned vector, so those three are
  // compared with the target.
  const glm::vec4 node = skeleton.GetVertex(skeleton.GetGraph().vertices.front().id, true);
  EXPECT_LT(glm::distance(glm::vec3(node.y, node.z, node.w), target), 0.05f * voxel);
}

TEST_F(SWCToolMenuGLTest, PathNotFoundStaysWhileThePreviewFindsNoRouteAndGoesWithin200Ms) {
  std::vector<std::string> texts;
  app_.GetCore()->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&texts));
  const glm::vec3 start(0.3f, 0.0f, 1.1f);
  const glm::vec3 step(0.5f, 0.0f, 0.0f);
  // The far position is visited first only to record its tip. The two points then lie exactly
  // where the tip will be at the two poses, and the hand ends on the first.
  PoseHand(start + step);
  const glm::vec3 second = Tip();
  PoseHand(start);
  CountingPointManager& points = *project_->GetCountingPointManager();
  points.InsertPoint(Tip(), 0);
  points.InsertPoint(second, 0);
  // Neighbours closer than half their distance only: no edge between them.
  const SWCToolGeometry geometry(*project_);
  SWCManager& skeleton = *project_->GetSWCManager();
  // The radius is set in the skeleton's coordinates, so both tips are converted before measuring.
  // It has to be in place before Link mode builds the graph.
  skeleton.SetHelperGraphRadius(0.5f * glm::distance(geometry.ProjectToSkeleton(Tip()),
                                                      geometry.ProjectToSkeleton(second)));
  logic_->SetMode(SWCToolMode::Link);
  FinishHelperGraph();
  // Hovering is worked out during a frame, so one must run before the press; the press then takes
  // node 0 as the start of the path.
  ToolFrame();
  ASSERT_EQ(logic_->GetHoveredNode(), 0);
  logic_->OnButtonPress(Hand(), nullptr, NQ::VR::IController::Button::Trigger);
  logic_->OnButtonUnpress(Hand(), nullptr, NQ::VR::IController::Button::Trigger);
  ASSERT_EQ(logic_->GetMode(), SWCToolMode::LinkPath);
  PoseHand(start + step);
  ASSERT_TRUE(ToolFramesUntil([this] { return logic_->IsPathNotFound(); }));
  HUD& hud = *app_.GetCore()->GetHUD();
  const int32_t shown = HUD::Now();
  // Lasts twice the message's own time, 400 ms for a message of 200, so a message shown once and
  // not renewed would vanish during the loop.
  while (HUD::Now() - shown < 2 * SWCToolLogic::kPathNotFoundMs) {
    ToolFrame();
    ASSERT_TRUE(hud.IsMessageShowing()) << "held while the flag is";
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Path not found");
  const int32_t left = HUD::Now();
  // Moves the tip away from both nodes. The flag must drop within the single frame PoseHand runs,
  // while the message may stay until its time is up.
  PoseHand(start + glm::vec3(0.0f, 0.0f, 0.5f));
  EXPECT_FALSE(logic_->IsPathNotFound());
  // Waited for by the clock: 400 fast frames can pass within the message's 200 ms.
  while (hud.IsMessageShowing() && HUD::Now() - left <= 1000) ToolFrame();
  EXPECT_FALSE(hud.IsMessageShowing());
  // The extra 100 ms allow for the length of the frames between the message's end and the check
  // that notices it.
  EXPECT_LE(HUD::Now() - left, SWCToolLogic::kPathNotFoundMs + 100) << "gone within the message's time";
}

// The list is "None" plus one name per channel, capped at four: 0 channels leave only "None", and
// 7 give 1 + 4 = 5 entries.
TEST(SWCToolMenuNamesTest, ChannelNamesFollowTheChannelCountUpToFour) {
  EXPECT_EQ(SWCToolMenuHandler::ChannelNames(0), (std::vector<std::string>{"None"}));
  EXPECT_EQ(SWCToolMenuHandler::ChannelNames(2), (std::vector<std::string>{"None", "Ch. 1", "Ch. 2"}));
  EXPECT_EQ(SWCToolMenuHandler::ChannelNames(7).size(), 5u);
}

}  // namespace
