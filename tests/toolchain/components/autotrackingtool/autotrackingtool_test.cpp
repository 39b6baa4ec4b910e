// The auto-tracking tool on a headset with a grey cube of 12 time points:
// new boxes around the tip, deleting by a hovered corner, a drag on the
// other hand blocking this one, the eight-step time dial with its ticks
// and readout, the tracking start at once or after the headset notice, and
// the tool unavailable on a single time point.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/dataarchive.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/autotrackingtool/autotrackingtoollogic.h"
#include "toolchain/components/autotrackingtool/autotrackingtoolmenuhandler.h"
#include "toolchain/components/autotrackingtool/autotrackingtoolscene.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using TrackingButton = NQ::VR::IController::Button;
// Time points run from 0 to 11, so the dial test can go eight forward and a little more without
// meeting the end.
constexpr int kTrackingFrames = 12;

class AutoTrackingToolTest : public testing::Test {
 protected:
  // The project must be open before the tools are equipped, and the closing frame lets both hands'
  // logic run once before a test reads tip positions. Both hands carry the same kind of tool,
  // because one test plays them against each other.
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->PoseHand(true, hands_[0]);
    rig_->PoseHand(false, hands_[1]);
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    Open(kTrackingFrames);
    right_ = rig_->GetToolchain().EquipTool("AutoTrackingTool");
    left_ = rig_->GetToolchain().EquipToolOtherHand("AutoTrackingTool");
    ASSERT_TRUE(right_ && left_);
    ASSERT_NE(Logic(right_), nullptr);
    ASSERT_NE(Logic(left_), nullptr);
    rig_->Frame(0.011f);
  }
  void TearDown() override {
    // The delay is static and the root paths belong to singletons, so what one test sets, such as
    // its 50 ms delay, would otherwise carry over into the next.
    AutoTrackingToolMenuHandler::SetHeadsetDelay(std::chrono::seconds(5));
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  // Can be called again in mid-test: the counter keeps the project names apart (track1, track2),
  // and the helpers that read project_ follow the new project from then on.
  void Open(int frames) {
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->OpenProjectFile(
        testing_support::ConvertGreyCubeProject(folder_.Path(), "track" + std::to_string(++cubes_), 1, frames).c_str(),
        false, false);
    project_->LoadFrame(0, false);
    rig_->GetCore().SetProject(project_);
  }
  static AutoTrackingToolLogic* Logic(const std::shared_ptr<Tool>& tool) {
    return tool->GetComponent<AutoTrackingToolLogic>();
  }
  static AutoTrackingToolMenuHandler* Handler(const std::shared_ptr<Tool>& tool) {
    return dynamic_cast<AutoTrackingToolMenuHandler*>(tool->GetMenuHandler());
  }
  AutoTracker& Tracker() const { return *project_->GetAutoTracker(); }
  NQ::VR::IControllerPtr Hand(bool right) const {
    return right ? rig_->GetToolchain().GetRightController() : rig_->GetToolchain().GetLeftController();
  }
  // Poses a hand so that its tip is at `point` (project units) and runs
  // frames until it is.
  void TipAt(bool right, const glm::vec3& point) {
    // Each pass measures where the tip really is, shifts the hand by the remaining error and runs
    // a frame so that the new pose takes effect. Repeating it removes what one correction leaves
    // over.
    for (int pass = 0; pass < 3; ++pass) {
      const glm::vec3 tip = Logic(right ? right_ : left_)->GetControllerTipPositionInProject(Hand(right));
      glm::vec3& hand = hands_[right ? 0 : 1];
      // Both points are converted to the world before subtracting, because hand poses are world
      // positions. The sum stays in hands_, so the next call starts from the present pose.
      hand += ProjectToWorldPoint(*project_, point) - ProjectToWorldPoint(*project_, tip);
      rig_->PoseHand(right, hand);
      rig_->Frame(0.011f);
    }
  }
  void Act(const std::string& action, float value = 0.0f) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.value = value;
    Handler(right_)->OnEvent(event);
  }
  glm::vec3 Centre() const {
    const BoundingBox box = project_->GetTransformation()->GetBoundingBox();
    return 0.5f * (box.minimum + box.maximum);
  }
  // Taken from the tool's own function, so that distances in the tests scale with the project;
  // only the first test checks the value itself.
  float Half() const { return AutoTrackingToolLogic::NewBoxHalfSize(project_->GetStackSize()); }
  // One finger step on the pad: `radians` round the centre (clockwise
  // negative), then a frame.
  void TurnFinger(float& angle, float radians) {
    // The caller's angle is updated, so successive calls go on from where the finger was. From 0,
    // a step of -0.2 puts the finger at about (0.88, -0.18), still at radius 0.9.
    angle += radians;
    rig_->SetStick(true, 0.9f * glm::vec2(std::cos(angle), std::sin(angle)));
    rig_->Frame(0.011f);
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  // Index 0 is the right hand and 1 the left; TipAt keeps these equal to the poses last given to
  // the rig.
  glm::vec3 hands_[2] = {{0.3f, 0.0f, 1.1f}, {-0.3f, 0.0f, 1.1f}};
  int cubes_ = 0;
};

// The fortieth is half an edge, so the whole edge is a twentieth of the diagonal: a stack of 2 x 2
// x 1 has diagonal 3, half size 0.075 and edge 0.15.
TEST_F(AutoTrackingToolTest, ATriggerOverNothingAddsACubeOfAFortiethOfTheDiagonalAroundTheTip) {
  const glm::vec3 stack = project_->GetStackSize();
  EXPECT_FLOAT_EQ(Half(), glm::length(stack) / 40.0f);
  TipAt(true, Centre());
  // Read back after posing rather than taken from Centre, so that a small error left by TipAt does
  // not count against the box.
  const glm::vec3 tip = Logic(right_)->GetControllerTipPositionInProject(Hand(true));
  EXPECT_TRUE(Logic(right_)->OnButtonPress(Hand(true), Hand(false), TrackingButton::Trigger));
  ASSERT_EQ(Tracker().GetBoxes().size(), 1u);
  const AutoTracker::BoundingBox& box = Tracker().GetBoxes().begin()->second;
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(box.min[axis], tip[axis] - Half(), 1e-5f) << axis;
    EXPECT_NEAR(box.max[axis], tip[axis] + Half(), 1e-5f) << axis;
  }
  EXPECT_EQ(box.frame, 0);
}

TEST_F(AutoTrackingToolTest, GripAndTriggerOverACornerDeleteItsBoxAndOverEmptySpaceNothing) {
  TipAt(true, Centre());
  Logic(right_)->OnButtonPress(Hand(true), Hand(false), TrackingButton::Trigger);
  Logic(right_)->OnButtonUnpress(Hand(true), Hand(false), TrackingButton::Trigger);
  ASSERT_EQ(Tracker().GetBoxes().size(), 1u);
  const AutoTracker::BoundingBox box = Tracker().GetBoxes().begin()->second;

  // Three half sizes out along each axis is about 5.2 half sizes from the nearest corner, well
  // away from any hover.
  TipAt(true, box.max + glm::vec3(3.0f * Half()));
  // The grip stays down until the end of the test, so both trigger presses below happen in delete
  // mode; without it the first would add a box.
  Logic(right_)->OnButtonPress(Hand(true), Hand(false), TrackingButton::Grip);
  EXPECT_TRUE(Logic(right_)->IsDeleteMode());
  Logic(right_)->OnButtonPress(Hand(true), Hand(false), TrackingButton::Trigger);
  EXPECT_EQ(Tracker().GetBoxes().size(), 1u) << "nothing hovered: nothing deleted, nothing added";
  Logic(right_)->OnButtonUnpress(Hand(true), Hand(false), TrackingButton::Trigger);

  TipAt(true, box.max);
  // The first element of the pair is the id of the box whose corner is hovered; it is negative
  // when there is none.
  EXPECT_EQ(Tracker().GetGrabbedCorner(true).first, Tracker().GetBoxes().begin()->first) << "the corner is hovered";
  Logic(right_)->OnButtonPress(Hand(true), Hand(false), TrackingButton::Trigger);
  EXPECT_TRUE(Tracker().GetBoxes().empty());
  Logic(right_)->OnButtonUnpress(Hand(true), Hand(false), TrackingButton::Grip);
  EXPECT_FALSE(Logic(right_)->IsDeleteMode());
}

TEST_F(AutoTrackingToolTest, WhileTheOtherHandDragsACornerThisHandNeitherDragsNorAdds) {
  TipAt(true, Centre());
  Logic(right_)->OnButtonPress(Hand(true), Hand(false), TrackingButton::Trigger);
  Logic(right_)->OnButtonUnpress(Hand(true), Hand(false), TrackingButton::Trigger);
  // A copy, so that the corners used below stay those from before the drag.
  const AutoTracker::BoundingBox box = Tracker().GetBoxes().begin()->second;
  TipAt(false, box.min);
  ASSERT_GE(Tracker().GetGrabbedCorner(false).first, 0);
  Logic(left_)->OnButtonPress(Hand(false), Hand(true), TrackingButton::Trigger);
  ASSERT_TRUE(Logic(left_)->IsDragging());

  // The opposite corner of the same box: the right tip would hover it if the left hand were not
  // dragging.
  TipAt(true, box.max);
  EXPECT_LT(Tracker().GetGrabbedCorner(true).first, 0) << "this hand's hover does not change";
  Logic(right_)->OnButtonPress(Hand(true), Hand(false), TrackingButton::Trigger);
  EXPECT_FALSE(Logic(right_)->IsDragging());
  // Still one box, so the blocked press did not fall through to adding a new one either.
  EXPECT_EQ(Tracker().GetBoxes().size(), 1u);

  // Moves the corner outward, away from the box's centre, by a quarter of its edge, so min and max
  // cannot change places during the drag.
  const glm::vec3 dragged = box.min - glm::vec3(0.5f * Half());
  TipAt(false, dragged);
  Logic(left_)->OnButtonUnpress(Hand(false), Hand(true), TrackingButton::Trigger);
  EXPECT_FALSE(Logic(left_)->IsDragging());
  const glm::vec3 moved = Tracker().GetBoxes().begin()->second.min;
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(moved[axis], dragged[axis], 1e-4f) << axis;
}

TEST_F(AutoTrackingToolTest, AFullClockwiseTurnAdvancesEightTimePointsWithEightTicksAndAReleaseMidStepSettles) {
  auto* const scene = dynamic_cast<AutoTrackingToolScene*>(right_->GetScene());
  ASSERT_NE(scene, nullptr);
  // The dial settles in the middle of its first step.
  for (int frame = 0; frame < 40; ++frame) rig_->Frame(0.011f);
  ASSERT_EQ(project_->GetCurrentFrameId(), 0);
  float angle = 0.0f;
  // The finger is placed before the touch begins, at angle 0 to match the variable, so that the
  // first contact does not itself turn the dial.
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.011f);
  // Throws away pulses from the setup, so that the count below covers the turn alone.
  rig_->TakePulses(true);
  // 0.2 rad of the finger turns the dial 0.08 rad: 79 of them make a turn
  // and a little.
  for (int frame = 0; frame < 79; ++frame) TurnFinger(angle, -0.2f);
  // A step is 0.785 rad and the dial starts mid-step, so the borders lie at 0.393, 1.178 and so on
  // up to the eighth at 5.890 and the ninth at 6.676. The 79 moves reach 6.32, past eight borders
  // but not the ninth.
  EXPECT_EQ(project_->GetCurrentFrameId(), 8);
  EXPECT_EQ(rig_->TakePulses(true).size(), 8u);
  EXPECT_EQ(scene->GetReadout().GetLastLines(), AutoTrackingToolScene::ReadoutLines(8));
  // The readout counts from one, so time point 8 is shown as 9.
  EXPECT_EQ(AutoTrackingToolScene::ReadoutLines(8)[0].text, "Frame: <c#a0a010ff>9</c>");

  // A quarter step further, then the finger leaves: the dial drifts back.
  for (int frame = 0; frame < 3; ++frame) TurnFinger(angle, -0.2f);
  rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
  for (int frame = 0; frame < 40; ++frame) rig_->Frame(0.011f);
  EXPECT_EQ(project_->GetCurrentFrameId(), 8);
  EXPECT_TRUE(rig_->TakePulses(true).empty());

  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.011f);
  // Turns back 1.6 rad, from the settled 6.283 to about 4.68. That crosses the borders at 5.890
  // and 5.105 but not the one at 4.320, hence two time points back.
  for (int frame = 0; frame < 20; ++frame) TurnFinger(angle, 0.2f);
  EXPECT_EQ(project_->GetCurrentFrameId(), 6) << "counter-clockwise goes back";
}

TEST_F(AutoTrackingToolTest, TrackingStartsAtOnceOnTheDesktopAndAfterTheNoticeInAHeadset) {
  Tracker().SetFinishedFlags(0);
  Handler(right_)->StartTracking(false);
  EXPECT_EQ(Tracker().GetFinishedFlags(), std::make_pair(true, true)) << "ran at once";

  AutoTrackingToolMenuHandler::SetHeadsetDelay(std::chrono::milliseconds(50));
  // Cleared again, as the desktop run has just set both flags and the check after the delay would
  // pass without a second run.
  Tracker().SetFinishedFlags(0);
  Handler(right_)->StartTracking(true);
  TaskManager::GetInstance().Update();
  EXPECT_EQ(Tracker().GetFinishedFlags(), std::make_pair(false, false)) << "not before the delay";
  // The delayed start needs Update to be called, so the loop polls; the deadline turns a start
  // that never comes into a failed check instead of a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Tracker().GetFinishedFlags().first == false && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TaskManager::GetInstance().Update();
  }
  EXPECT_EQ(Tracker().GetFinishedFlags(), std::make_pair(true, true));
}

TEST_F(AutoTrackingToolTest, OnlyAProjectOfOneTimePointMakesTheToolUnavailable) {
  EXPECT_FALSE(Logic(right_)->IsUnavailable());
  // The tool stays equipped while the project changes, so the answer has to come from the project
  // open now, not from the one at equipping. With no project at all the tool counts as available.
  Open(1);
  EXPECT_TRUE(Logic(right_)->IsUnavailable());
  rig_->GetCore().SetProject(nullptr);
  project_ = nullptr;
  EXPECT_FALSE(Logic(right_)->IsUnavailable());
}

}  // namespace
