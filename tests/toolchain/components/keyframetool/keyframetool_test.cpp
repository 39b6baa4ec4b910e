// The key-frame tool on a headset with the grey cube open, without a
// display: stepping the time from the radial items and the 12-step dial
// (move mode dragging every frame), placing key frames with the trigger
// (the viewer's or the controller's camera), copying the previous camera,
// the trigger refused during a capture or without a project, the readout's
// text, the key frames stopping when the tool is put away, and the 360
// buttons' names.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/worldstatetrack.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "toolchain/components/keyframetool/keyframerotationbuttons.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/keyframetool/keyframetoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using KeyButton = NQ::VR::IController::Button;
using Record = StateSync::GlobalStateRecord;

// Equips the tool first and opens the project afterwards, so the tool is already in the hand when
// the project arrives. The folder is declared before the rig and so outlives the project whose
// files lie in it.
class KeyFrameToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->PoseHand(true, glm::vec3(0.3f, 0.2f, 1.1f));
    rig_->Start();
    tool_ = rig_->GetToolchain().EquipTool("KeyFrameTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<KeyFrameToolLogic>();
    scene_ = dynamic_cast<KeyFrameToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    keyFrames_ = rig_->GetCore().GetKeyFrameManager();
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "keys", 1).c_str(), false, false);
    rig_->GetCore().SetProject(project_);
    // Runs after the project is opened and set, so the tests start from default fields whatever
    // opening the project wrote into the world state.
    rig_->GetCore().GetWorldState()->ResetToDefaults();
  }

  // The tests read and fill track 1, which has to be a WorldStateTrack: the cast in States throws
  // for any other type.
  ITrack& Track() const { return *keyFrames_->GetKeyFrameTrack(1); }
  const WorldStateTrack& States() const { return dynamic_cast<const WorldStateTrack&>(Track()); }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  // Expects both halves of the click to be consumed, so a refused trigger fails here and not only
  // in the checks on the track.
  void PressAndRelease() {
    EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, KeyButton::Trigger));
    EXPECT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, KeyButton::Trigger));
  }
  // The dial at rest in `step` for one update of the scene.
  void DialAt(int step) {
    // The half step puts the dial in the middle of its 30 degree sector, so rounding cannot tip it
    // into a neighbour: step 5 becomes 5.5 times 30, or 165 degrees.
    scene_->GetDial().angle = (static_cast<float>(step) + 0.5f) * glm::two_pi<float>() / 12.0f;
    scene_->Update(0.0f);
  }
  StateSync::WorldState& World() { return *rig_->GetCore().GetWorldState(); }

  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  KeyFrameToolLogic* logic_ = nullptr;
  KeyFrameToolScene* scene_ = nullptr;
  KeyFrameManager* keyFrames_ = nullptr;
  // Owned by the Core once SetProject has been called, hence the plain pointer.
  VoxelProject* project_ = nullptr;
};

TEST_F(KeyFrameToolTest, HighlightedStepItemsMove100MsPer50MsAndTheTimeIsSetEveryFrame) {
  logic_->SetIncreasing(true);
  // 0.26 s holds five whole intervals of 0.05 s, which gives 5 times 100 = 500 ms and leaves 0.01
  // s for the next frame.
  logic_->Update(0.26f);
  EXPECT_EQ(keyFrames_->GetTime(), 500);
  EXPECT_NEAR(logic_->GetStepAccumulator(), 0.01f, 1e-5f);
  logic_->Update(0.03f);
  EXPECT_EQ(keyFrames_->GetTime(), 500) << "0.04 s collected: no step yet";
  // The 0.04 s collected so far grow to 0.06 s, enough for one step.
  logic_->Update(0.02f);
  EXPECT_EQ(keyFrames_->GetTime(), 600);

  // A frame without a step still sets the time: the last time catches up.
  logic_->SetIncreasing(false);
  // With neither direction set, 0.3 s moves nothing, though it would be worth six steps.
  logic_->Update(0.3f);
  EXPECT_EQ(keyFrames_->GetTime(), 600);
  EXPECT_EQ(keyFrames_->GetLastTime(), 600);

  keyFrames_->SetTime(50, false);
  logic_->SetDecreasing(true);
  logic_->Update(0.06f);
  // A step would lead to 50 - 100 = -50. It is dropped as a whole, so the time stays at 50 and is
  // not clamped to 0.
  EXPECT_EQ(keyFrames_->GetTime(), 50) << "below 0 is refused";
}

TEST_F(KeyFrameToolTest, TheDialSteps100MsPerStepWrappingBothWaysAndDragsTheKeyFrameInMoveMode) {
  struct Case {
    int from;
    int to;
    int32_t delta;
  };
  // Turning to a higher step takes time away and turning to a lower one adds it. The wrap counts
  // as a single step, so 11 to 0 is forwards and gives -100. Only the direction matters, not the
  // distance: 3 to 1 passes two steps and still gives 100.
  for (const Case& move : {Case{11, 0, -100}, Case{0, 11, 100}, Case{3, 1, 100}, Case{4, 6, -100}, Case{5, 5, 0}}) {
    DialAt(move.from);
    // Set after the dial has reached its starting step, because getting there may itself move the
    // time.
    keyFrames_->SetTime(1000, false);
    DialAt(move.to);
    EXPECT_EQ(keyFrames_->GetTime() - 1000, move.delta) << move.from << " to " << move.to;
  }
  EXPECT_EQ(KeyFrameToolScene::StepDelta(11, 0), -100);

  // Move mode: the key frame under the time follows the dial, and the
  // logic's frame keeps it where it is.
  Track().AddKeyFrame(1000, 0, true);
  Track().AddKeyFrame(3000, 0, true);
  DialAt(6);
  keyFrames_->SetTime(1000, false);
  logic_->SetMoveKeyFrame(true);
  DialAt(5);
  EXPECT_EQ(keyFrames_->GetTime(), 1100);
  // One more frame of both logic and scene with the dial at rest must not shift the key frames a
  // second time.
  logic_->Update(0.01f);
  scene_->Update(0.0f);
  EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int32_t, int32_t>{{1100, 0}, {3100, 0}}));
  EXPECT_EQ(keyFrames_->GetLastTime(), 1100) << "the unchanged time was set again";
}

// The key frame a drag held is deleted: the dial moves the time again.
TEST_F(KeyFrameToolTest, MoveModeEndsWhenNoKeyFrameIsUnderTheTime) {
  Track().AddKeyFrame(1000, 0, true);
  Track().AddKeyFrame(3000, 0, true);
  keyFrames_->SetTime(1000, false);
  logic_->SetMoveKeyFrame(true);
  // First the opposite case: with a key frame at exactly this time, the update leaves move mode
  // on.
  logic_->Update(0.0f);
  EXPECT_TRUE(logic_->GetMoveKeyFrame()) << "on a key frame";
  // The first pass deletes only the key frame at 1000 and leaves the one at 3000, so a key frame
  // elsewhere on the track does not keep the mode alive. The second pass empties the track.
  for (const bool all : {false, true}) {
    keyFrames_->SetTime(1000, false);
    if (all) {
      keyFrames_->DeleteAllKeyFrames();
    } else {
      keyFrames_->DeleteCurrentKeyFrame(1);
    }
    // Deleting may mark the menus as well. Clearing the flags here shows that ending move mode
    // marks both by itself.
    keyFrames_->SetAreMenusDirty(false, false);
    // Switched on again after the deletion, so that it is the update which has to end the mode.
    logic_->SetMoveKeyFrame(true);
    logic_->Update(0.0f);
    EXPECT_FALSE(logic_->GetMoveKeyFrame()) << all;
    EXPECT_TRUE(keyFrames_->GetAreMenusDirty().first && keyFrames_->GetAreMenusDirty().second) << all;
    DialAt(6);
    keyFrames_->SetTime(500, false);
    // From 6 to 5 adds 100 to the 500 set above, and no key frame is dragged along.
    DialAt(5);
    EXPECT_EQ(keyFrames_->GetTime(), 600) << all;
  }
}

TEST_F(KeyFrameToolTest, TheTriggerPlacesAKeyFrameWithoutRotationAndAPreviewRequest) {
  keyFrames_->SetTime(1500, false);
  // Gives the live world a rotation, so that the zeros found in the placed key frame show it was
  // removed and not merely absent.
  World().SetField(Record::RotationCount, int32_t{2});
  World().SetField(Record::RotationDirection, glm::vec3(0.0f, 0.0f, 1.0f));
  ASSERT_FALSE(keyFrames_->GetAreKeyFramesActive());
  // Read before the click, as the pose the key frame has to hold.
  const glm::mat4 head = World().GetField<glm::mat4>(Record::HeadTransform);
  PressAndRelease();
  EXPECT_TRUE(keyFrames_->GetAreKeyFramesActive());
  EXPECT_TRUE(keyFrames_->GetIsCapturingPreview());
  // The map goes from a key frame's start time to its duration, both in milliseconds; a key frame
  // placed by the trigger has duration 0.
  EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int32_t, int32_t>{{1500, 0}}));
  const StateSync::WorldState placed = States().Evaluate(1500);
  EXPECT_EQ(placed.GetField<int32_t>(Record::RotationCount), 0);
  EXPECT_EQ(placed.GetField<glm::vec3>(Record::RotationDirection), glm::vec3(0.0f));
  EXPECT_EQ(placed.GetField<glm::vec3>(Record::RotationPoint), glm::vec3(0.0f));
  EXPECT_EQ(placed.GetField<glm::mat4>(Record::HeadTransform), head) << "the viewer's own camera";
  EXPECT_TRUE(keyFrames_->GetAreMenusDirty().first && keyFrames_->GetAreMenusDirty().second);

  // The controller's world pose: R x pose with the tracking origin added.
  ConfigManager::SetBoolVariable(KeyFrameToolLogic::kControllerPlacementSetting, true);
  NQ::VRWorldTransform& transform = *rig_->GetCore().GetVRWorldTransform();
  transform.SetRotation(0.7f);
  transform.SetPosition(glm::vec3(1.0f, -2.0f, 0.5f));
  // The controller turns about y and the tracking space about z. Turns about different axes do not
  // commute, so a product in the wrong order would fail the comparison.
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 1.0f, 0.0f));
  Hand()->SetRotation(turn);
  Hand()->SetPosition(glm::vec3(0.3f, 0.2f, 1.1f));
  keyFrames_->SetTime(4000, false);
  PressAndRelease();
  glm::mat4 expected = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                       glm::translate(glm::mat4(1.0f), Hand()->GetPosition()) * Hand()->GetOrientation();
  // The origin is added to the translation column after the rotation, so it is not itself turned
  // by the 0.7 radians. The last component gets 0 and stays 1.
  expected[3] += glm::vec4(1.0f, -2.0f, 0.5f, 0.0f);
  const glm::mat4 camera = States().Evaluate(4000).GetField<glm::mat4>(Record::HeadTransform);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) EXPECT_NEAR(camera[column][row], expected[column][row], 1e-6f) << column << row;
  }
  // The setting is not part of the fixture, so it is put back for the tests that follow.
  ConfigManager::SetBoolVariable(KeyFrameToolLogic::kControllerPlacementSetting, false);
}

TEST_F(KeyFrameToolTest, CopyingThePreviousCameraNeedsAKeyFrameAndTheTriggerNeedsAProjectAndNoCapture) {
  logic_->CopyPreviousKeyFrame();
  EXPECT_TRUE(Track().GetKeyFrameTimes().empty()) << "an empty track adds nothing";
  EXPECT_FALSE(keyFrames_->GetUsePrevCamera());

  const glm::mat4 first = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -3.0f, 1.6f));
  World().SetField(Record::HeadTransform, first);
  Track().AddKeyFrame(0, 0, true);
  // Moves the viewer away from the pose stored in the key frame at 0, so that a copy of the live
  // camera could not pass for a copy of the previous one.
  World().SetField(Record::HeadTransform, glm::translate(glm::mat4(1.0f), glm::vec3(2.0f, 2.0f, 1.6f)));
  keyFrames_->SetTime(2000, false);
  logic_->CopyPreviousKeyFrame();
  EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int32_t, int32_t>{{0, 0}, {2000, 0}}));
  EXPECT_EQ(States().Evaluate(2000).GetField<glm::mat4>(Record::HeadTransform), first);
  EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, KeyButton::Grip)) << "only the trigger is the tool's";

  // During a capture the press, the release and the copy are all refused: the attempt at 3000
  // leaves the two key frames at 0 and 2000.
  keyFrames_->SetIsCapturing(true);
  EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, KeyButton::Trigger));
  EXPECT_FALSE(logic_->OnButtonUnpress(Hand(), nullptr, KeyButton::Trigger));
  keyFrames_->SetTime(3000, false);
  logic_->CopyPreviousKeyFrame();
  keyFrames_->SetIsCapturing(false);
  EXPECT_EQ(Track().GetKeyFrameTimes().size(), 2u);
  rig_->GetCore().SetProject(nullptr);
  // Counted after the project is gone, so the check holds whatever removing the project does to
  // the track.
  const size_t left = Track().GetKeyFrameTimes().size();
  EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, KeyButton::Trigger));
  EXPECT_FALSE(logic_->OnButtonUnpress(Hand(), nullptr, KeyButton::Trigger));
  logic_->CopyPreviousKeyFrame();
  EXPECT_EQ(Track().GetKeyFrameTimes().size(), left) << "nothing without a project";

  // The radial toggle still works, and its item follows the manager.
  keyFrames_->SetAreKeyFramesActive(true);
  logic_->Update(0.0f);
  const RadialMenuComponent* const radial = GetRadialMenuComponent(tool_.get());
  ASSERT_NE(radial, nullptr);
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Turn Off Key Frames");
  logic_->ToggleKeyFrames();
  EXPECT_FALSE(keyFrames_->GetAreKeyFramesActive());
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Turn On Key Frames");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Down), "Copy Previous Keyframe");
}

TEST_F(KeyFrameToolTest, TheReadoutShowsTheTimeAndTheNumberOfTheKeyFrameHoldingIt) {
  Track().AddKeyFrame(0, 0, true);
  // Starts at 10000 and holds for 5000, so it covers the time up to 15000. 12340 lies inside and
  // reads as number 2, counted from 1, with the seconds cut to 12.3. 16000 lies past the end and
  // before the key frame at 20000, so it reads as None.
  Track().AddKeyFrame(10000, 5000, true);
  Track().AddKeyFrame(20000, 0, true);
  keyFrames_->SetTime(12340, false);
  scene_->Update(0.0f);
  ASSERT_EQ(scene_->GetReadout().GetLastLines().size(), 1u);
  EXPECT_EQ(scene_->GetReadout().GetLastLines()[0].text,
            "<b><c#60c060ff>Time (s):  </c></b>12.3\n<b><c#6060c0ff>Frame:  </c></b> #2 ");
  EXPECT_EQ(scene_->GetReadout().GetLastLines()[0].font, "Regular");
  keyFrames_->SetTime(16000, false);
  scene_->Update(0.0f);
  EXPECT_EQ(scene_->GetReadout().GetLastLines()[0].text,
            "<b><c#60c060ff>Time (s):  </c></b>16.0\n<b><c#6060c0ff>Frame:  </c></b>None");
  // The second argument is a start and duration pair; 500 is not among the starts in the map, so
  // there is no number to show.
  EXPECT_EQ(KeyFrameToolScene::FrameLabel({{0, 0}}, {500, 0}), "None") << "a start no key frame has";
}

TEST_F(KeyFrameToolTest, PuttingTheToolAwayStopsTheKeyFramesAndRewinds) {
  keyFrames_->SetAreKeyFramesActive(true);
  keyFrames_->SetTime(700, false);
  rig_->GetToolchain().EquipTool("KeyFrameTool");
  EXPECT_TRUE(keyFrames_->GetAreKeyFramesActive()) << "the same tool again changes nothing";
  // tool_ still holds the old tool, so the key frames have to stop when the tools are exchanged
  // and not when the old one is destroyed.
  ASSERT_TRUE(rig_->GetToolchain().EquipTool("CountingTool"));
  EXPECT_FALSE(keyFrames_->GetAreKeyFramesActive());
  EXPECT_EQ(keyFrames_->GetTime(), 0);
}

TEST(KeyFrameRotationButtonsTest, NamesAreExactAndUnknownArgumentsNameNoDirection) {
  EXPECT_EQ(RotationButtonName(glm::vec3(0.0f, 0.0f, -1.0f)), "z_neg");
  EXPECT_EQ(RotationButtonName(glm::vec3(1.0f, 0.0f, 0.0f)), "x_pos");
  // Only the exact unit axes have a name. Any other direction is custom, even one along x with
  // half the length, and the zero vector, which is no direction, gives an empty name.
  EXPECT_EQ(RotationButtonName(glm::vec3(0.5f, 0.0f, 0.0f)), "custom");
  EXPECT_EQ(RotationButtonName(glm::vec3(0.0f)), "");
  EXPECT_EQ(RotationButtonDirection("y_neg"), glm::vec3(0.0f, -1.0f, 0.0f));
  // The whole name has to match: cut-off names, an unknown axis and an extra letter are refused.
  // So is custom, which RotationButtonName can return but which stands for no single direction.
  for (const char* unknown : {"x", "xp", "x_po", "w_pos", "x_posx", "custom"})
    EXPECT_FALSE(RotationButtonDirection(unknown).has_value()) << unknown;
}

}  // namespace
