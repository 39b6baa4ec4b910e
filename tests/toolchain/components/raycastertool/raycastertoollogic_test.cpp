// The ray caster tool on a headset with an 8-voxel grey cube whose voxels
// are 0.08 wide, so that one voxel is a hundredth of the stack's x side:
// the radial menu's longer and shorter rays, the box width snapped to
// voxels, the locked box turned to extend away from the user, the cast on
// the trigger's release (also while a narration records), and saving and
// resetting the active site.
#include "toolchain/components/raycastertool/raycastertoollogic.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <memory>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/raycaster.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/headsetrig.h"
#include "support/recordingclient.h"
#include "support/tempfolder.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using RayButton = NQ::VR::IController::Button;

class RayCasterToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    testing_support::UseArchiveResourceFolders();
    project_ = testing_support::StartHeadsetWithCube(*rig_, folder_.Path(), "rays");
    // The cube is 8 long along y and z, and 0.08 / 8 = 0.01, which is the step the box widths snap
    // to in the tests below.
    project_->GetProjectFile().SetVoxelSize(glm::vec3(0.08f, 1.0f, 1.0f));
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
    tool_ = rig_->GetToolchain().EquipTool("RayCasterTool");
    ASSERT_TRUE(tool_);
    // The logic and the radial menu come with the tool when it is equipped; the test looks them up
    // and does not add them.
    logic_ = tool_->GetComponent<RayCasterToolLogic>();
    ASSERT_NE(logic_, nullptr);
    radial_ = GetRadialMenuComponent(tool_.get());
    ASSERT_NE(radial_, nullptr);
    // One frame with the tool equipped lets the box take the controller's pose before a test reads
    // it.
    rig_->Frame(0.02f);
  }
  void TearDown() override {
    // The shader, texture and GUI managers are singletons that outlive the fixture, so the root
    // paths set for these tests must not carry over into later ones.
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  // Goes straight to the ray caster's logic, past the radial menu. The result tells whether the
  // release was consumed.
  bool Release(RayButton button) { return logic_->OnButtonUnpress(Hand(), nullptr, button); }
  RayCaster& Caster() const { return *project_->GetRayCaster(); }
  // The radial menu opened and the thumb resting at (x, y) for `frames`.
  void RestThumb(const glm::vec2& thumb, int frames) {
    radial_->OnButtonPress(Hand(), nullptr, RayButton::Touchpad);
    for (int frame = 0; frame < frames; ++frame) {
      rig_->SetStick(true, thumb);
      rig_->Frame(0.02f);
    }
    // The stick goes back to the middle, the pad is released and one more frame runs, so on return
    // the thumb no longer rests on the item and its effect has ended.
    rig_->SetStick(true, glm::vec2(0.0f));
    radial_->OnButtonUnpress(Hand(), nullptr, RayButton::Touchpad);
    rig_->Frame(0.02f);
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  RayCasterToolLogic* logic_ = nullptr;
  RadialMenuComponent* radial_ = nullptr;
};

TEST_F(RayCasterToolTest, TheRadialMenuNamesItsFourItems) {
  EXPECT_EQ(radial_->GetItemLabel(RadialDirection::Up), "Increase Max Distance");
  EXPECT_EQ(radial_->GetItemLabel(RadialDirection::Down), "Decrease Max Distance");
  EXPECT_EQ(radial_->GetItemLabel(RadialDirection::Left), "Reset Ray Caster");
  EXPECT_EQ(radial_->GetItemLabel(RadialDirection::Right), "Save Active Site");
}

TEST_F(RayCasterToolTest, RestingOnUpLengthensTheRaysToHalfAndDownStopsAtTheShortest) {
  ASSERT_FLOAT_EQ(logic_->GetMaxDistance(), RayCasterToolLogic::kDefaultMaxDistance);
  // Ten frames of about 0.0025 take the distance from 0.08 to about 0.105. The bounds allow 7 to
  // 13 steps, as opening and closing the menu may cost or add a frame.
  RestThumb({0.0f, 0.9f}, 10);
  const float afterTen = logic_->GetMaxDistance();
  EXPECT_GT(afterTen, 0.08f + 0.0025f * 7) << "about one step a frame";
  EXPECT_LT(afterTen, 0.08f + 0.0025f * 13);
  // 200 steps would add about 0.5 to the 0.105 reached so far, so the distance must be held at its
  // upper limit.
  RestThumb({0.0f, 0.9f}, 200);
  EXPECT_FLOAT_EQ(logic_->GetMaxDistance(), RayCasterToolLogic::kMaxMaxDistance);
  rig_->Frame(0.02f);
  EXPECT_FLOAT_EQ(logic_->GetMaxDistance(), RayCasterToolLogic::kMaxMaxDistance) << "leaving the item stops it";
  // 250 steps down amount to about 0.625, more than the whole range, so this must end exactly at
  // the lower limit.
  RestThumb({0.0f, -0.9f}, 250);
  EXPECT_FLOAT_EQ(logic_->GetMaxDistance(), RayCasterToolLogic::kMinMaxDistance);
}

TEST_F(RayCasterToolTest, TheBoxWidthSnapsToTheNearestWholeVoxelAndNeverBelowOne) {
  // With a step of 0.01, 0.0349 is 3.49 voxels and becomes 3, while 0.036 is 3.6 and becomes 4.
  // The width 0.004 would round to no voxel and is raised to one.
  for (const auto& [chosen, snapped] :
       {std::pair{0.0201f, 0.02f}, {0.004f, 0.01f}, {0.0349f, 0.03f}, {0.036f, 0.04f}}) {
    logic_->SetBoxWidth(chosen);
    EXPECT_NEAR(logic_->GetBoxWidth(), snapped, 1e-6f) << chosen;
    EXPECT_EQ(logic_->GetBoxDepth(), logic_->GetBoxWidth()) << chosen;
    // The tool's update must not snap again to another value, or the width would drift while
    // nobody touches it.
    rig_->Frame(0.02f);
    EXPECT_NEAR(logic_->GetBoxWidth(), snapped, 1e-6f) << chosen << ": the update keeps a snapped width";
  }
}

TEST_F(RayCasterToolTest, AnAxialLockAgainstTheAxisTurnsTheBoxHalfAboutXAndItStillExtendsAway) {
  logic_->SetLockMode(RayCasterToolLogic::kAxial);
  const glm::vec3 hand(0.3f, 0.0f, 1.1f);
  glm::mat4 boxes[2];
  for (int flipped = 0; flipped < 2; ++flipped) {
    // The controller's -y towards the world's -z (along the axial axis)
    // or +z (against it).
    const float angle = glm::radians(flipped != 0 ? -90.0f : 90.0f);
    // Turning by +90 degrees about x takes -y to -z, along the axis; turning by -90 takes it to +z
    // and has to set the flip.
    rig_->PoseHand(true, hand, glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1, 0, 0)));
    rig_->Frame(0.02f);
    rig_->Frame(0.02f);
    EXPECT_EQ(logic_->IsFlipped(), flipped != 0);
    boxes[flipped] = logic_->GetBoxTransform();
    const glm::mat4 toWorld = project_->GetTransformation()->GetCorrectedTransform();
    // The box spans -1 to 1 in its own space, so (0, 0, 0) is its centre and (0, 1, 1) lies on the
    // side where the rays start.
    const glm::vec3 centre(toWorld * boxes[flipped] * glm::vec4(0, 0, 0, 1));
    const glm::vec3 origin(toWorld * boxes[flipped] * glm::vec4(0, 1, 1, 1));
    // A w of 0 makes this a direction: the controller's position drops out and just its rotation
    // counts.
    const glm::vec3 pointing = logic_->GetControllerWorldMatrix(Hand()) * glm::vec4(0, -1, 0, 0);
    // The vector from the start of the rays to the centre must point the same way as the
    // controller, flipped or not.
    EXPECT_GT(glm::dot(centre - origin, pointing), 0.0f) << "flipped " << flipped << ": the rays go away";
  }
  // A half turn about x keeps the x column and negates y and z. The position column is left out,
  // since the two boxes extend to opposite sides of the hand.
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(boxes[1][0][row], boxes[0][0][row], 1e-5f);
    EXPECT_NEAR(boxes[1][1][row], -boxes[0][1][row], 1e-5f);
    EXPECT_NEAR(boxes[1][2][row], -boxes[0][2][row], 1e-5f);
  }
}

TEST_F(RayCasterToolTest, ReleasingTheTriggerCastsThroughTheBoxAndAReleaseDuringTheCastIsNotConsumed) {
  EXPECT_FALSE(Release(RayButton::Grip));
  // A copy, because the checks below compare the box after the controller has moved with the box
  // at the moment of the cast.
  const glm::mat4 box = logic_->GetBoxTransform();
  ASSERT_NE(box, glm::mat4(1.0f)) << "the box follows the controller";
  EXPECT_TRUE(Release(RayButton::Trigger));
  EXPECT_TRUE(Caster().GetCastPending());
  EXPECT_TRUE(RayCasterToolLogic::IsCasting(*project_));
  EXPECT_EQ(Caster().GetTransform(), box);
  // The cast changes what both hands' panels show, so both are marked for a refresh.
  EXPECT_EQ(Caster().GetAreMenusDirty(), std::make_pair(true, true));
  // Moves the hand while the cast runs. A box that followed would no longer match the transform
  // being cast.
  rig_->PoseHand(true, glm::vec3(0.1f, 0.2f, 1.0f));
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetBoxTransform(), box) << "the box stays while the cast runs";
  // A release during a running cast returns false and leaves the caster's transform as it was, so
  // the cast is not restarted halfway.
  EXPECT_FALSE(Release(RayButton::Trigger));
  EXPECT_EQ(Caster().GetTransform(), box);
}

TEST_F(RayCasterToolTest, WhileANarrationRecordsTheReleaseSharesTheBoxAndCastsLocally) {
  MultiplayerClient& client = *rig_->GetCore().GetMultiplayerClient();
  testing_support::StartRecordingClient(client);
  ASSERT_EQ(client.GetState(), MultiplayerClient::Recording);
  rig_->Frame(0.02f);
  // The box is read after the frame that follows the start of the recording, so it is the one the
  // release will share.
  const glm::mat4 box = logic_->GetBoxTransform();
  EXPECT_TRUE(Release(RayButton::Trigger));
  const StateSync::WorldState& world = *rig_->GetCore().GetWorldState();
  // The release writes the box into the world state and marks it as not saved, and it starts the
  // local cast as well.
  EXPECT_EQ(world.GetField<glm::mat4>(StateSync::GlobalStateRecord::RayCasterTransform), box);
  EXPECT_EQ(world.GetField<uint8_t>(StateSync::GlobalStateRecord::IsRayCasterSaved), 0);
  EXPECT_TRUE(Caster().GetCastPending());
  logic_->ResetRayCaster();
  // The identity matrix in the shared field stands for no box, so a reset is visible there too.
  EXPECT_EQ(world.GetField<glm::mat4>(StateSync::GlobalStateRecord::RayCasterTransform), glm::mat4(1.0f));
}

TEST_F(RayCasterToolTest, SavingNeedsACastAndAResetReturnsToTheLastSavedBox) {
  logic_->SaveActiveSite();
  EXPECT_TRUE(Caster().GetSites().empty()) << "no cast, nothing saved";
  // Twenty frames lengthen the rays to about 0.13, away from the default, so a reset to the
  // defaults could not pass for a reset to the saved site.
  RestThumb({0.0f, 0.9f}, 20);
  logic_->SetBoxWidth(0.03f);
  const float savedDistance = logic_->GetMaxDistance();
  ASSERT_GT(savedDistance, RayCasterToolLogic::kDefaultMaxDistance);
  ASSERT_TRUE(Release(RayButton::Trigger));
  logic_->SaveActiveSite();
  EXPECT_EQ(Caster().GetSites().size(), 1u);
  // Saving uses up the pending cast, which is why the second save below adds nothing.
  EXPECT_FALSE(Caster().GetCastPending());
  logic_->SaveActiveSite();
  EXPECT_EQ(Caster().GetSites().size(), 1u) << "a second save without a new cast does nothing";
  // The test lowers the octree's flag itself instead of waiting for a cast to deliver, before it
  // changes the distance and width again.
  project_->GetOctree()->SetGetIntenVsDis(false);
  // Distance and width both move away from the saved values, so the reset has something to restore
  // in each.
  RestThumb({0.0f, -0.9f}, 10);
  logic_->SetBoxWidth(0.05f);
  ASSERT_NE(logic_->GetMaxDistance(), savedDistance);
  // Clears the pulses of the radial menu, so those found after the reset come from the reset.
  rig_->TakePulses(true);
  logic_->ResetRayCaster();
  EXPECT_FLOAT_EQ(logic_->GetMaxDistance(), savedDistance);
  EXPECT_NEAR(logic_->GetBoxWidth(), 0.03f, 1e-6f);
  rig_->Frame(0.0f);
  EXPECT_FALSE(rig_->TakePulses(true).empty()) << "the reset is felt";
  // One more frame shows that no lengthening or shortening is left running to pull the restored
  // distance away.
  rig_->Frame(0.02f);
  EXPECT_FLOAT_EQ(logic_->GetMaxDistance(), savedDistance) << "a reset stops lengthening";
}

}  // namespace
