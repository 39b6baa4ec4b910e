// The transformation tool on a headset with both hands holding it: a
// still hand leaves the project exactly; one hand drags it rigidly; two
// hands scale it by their distances' ratio and turn it by half their turn
// about the grab midpoint; letting go with one hand continues without a
// jump; which project a press holds; the drag ticks; the boxes' colours;
// the radial actions; the registration pairs and their confirmation.
#include "toolchain/components/transformationtool/transformationtool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/molecules/manager/pdbmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/geometryvertex.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrecords/pdbstructure.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "projectfileio/dbaccessor.h"
#include "projects/itransformation.h"
#include "screensaver.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/glmexpect.h"
#include "support/headsetrig.h"
#include "support/recordingclient.h"
#include "support/tempfolder.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/defaulttoolobjectmover.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/transformationtool/transformationsharedstate.h"
#include "toolchain/components/transformationtool/transformationtoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolscene.h"

namespace {

using testing_support::HeadsetRig;
using TransformButton = NQ::VR::IController::Button;

// The two pulse lengths the tests tell apart: 500 for a grab or a stretch of drag, 2000 for a
// point set that cannot be confirmed.
constexpr uint16_t kTransformTickMicroseconds = 500;
constexpr uint16_t kTransformRefusalMicroseconds = 2000;
// The back end hands a pulse to the runtime with the frame after it was
// asked for, so the tests run one more frame before they look.

glm::vec3 ThroughTransformMatrix(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// Compares element by element with an absolute tolerance; the first index is the column, as glm
// stores matrices, so a failure in column 3 points at the translation.
void ExpectTransformMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "column " << c << " row " << r;
}

// Gives each test a started rig with a main project of scale 0.5 at z 1 and a transformation tool
// on either hand. Tests move and press the simulated hands, and a change reaches the tools when a
// frame is run.
class TransformationToolTest : public testing::Test {
 protected:
  // The hands start 0.3 apart and mirrored in x. Both positions lie within the main project's box,
  // which spans 0.5 to 1.5 in z, and the scaling tests count on the 0.3.
  const glm::vec3 kRightStart{0.15f, 0.0f, 1.1f};
  const glm::vec3 kLeftStart{-0.15f, 0.0f, 1.1f};

  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, kRightStart);
    rig_->PoseHand(false, kLeftStart);
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    // With boxes shown, a grab is displayed by the box colour; the test of the other display, a
    // lit controller, switches this off itself.
    ConfigManager::SetBoolVariable("showBoundingBox", true);
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->GetTransformation()->SetScale(0.5f);
    project_->GetTransformation()->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
    // The project is in the core before the tools are equipped, so they start with something to
    // hold; without a project a press is refused.
    rig_->GetCore().SetProject(project_);
    right_ = rig_->GetToolchain().EquipTool("transformTool");
    left_ = rig_->GetToolchain().EquipToolOtherHand("transformTool");
    ASSERT_TRUE(right_);
    ASSERT_TRUE(left_);
    // These raw pointers belong to the tools' components and stay usable while right_ and left_
    // keep the tools alive.
    rightLogic_ = right_->GetComponent<TransformationTool>();
    leftLogic_ = left_->GetComponent<TransformationTool>();
    ASSERT_NE(rightLogic_, nullptr);
    ASSERT_NE(leftLogic_, nullptr);
    ASSERT_NE(rightLogic_, leftLogic_);
    // One frame brings the start poses to the tools. The pulses gathered so far are then thrown
    // away, so that a test counts just those of its own actions.
    rig_->Frame(0.02f);
    rig_->TakePulses(true);
  }
  // These three are process-wide singletons that outlive the rig, so their root paths are cleared
  // lest the next test in the process inherit them.
  void TearDown() override {
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  glm::mat4 Placement() const { return project_->GetTransformation()->GetTransform(); }
  // The controller passed in decides whose tip is computed, so the right hand's tool can answer
  // for both hands.
  glm::vec3 Tip(bool right) const {
    const Toolchain& chain = rig_->GetToolchain();
    return rightLogic_->GetControllerTipPosition(right ? chain.GetRightController() : chain.GetLeftController());
  }
  // Pressing changes the simulated hardware alone; the frame that follows lets the tool see it. A
  // test that also looks at pulses needs one more frame.
  void Grab(bool right) {
    rig_->Press(right, NQ::OpenVR::kGripButton);
    rig_->Frame(0.02f);
  }
  void Let(bool right) {
    rig_->Unpress(right, NQ::OpenVR::kGripButton);
    rig_->Frame(0.02f);
  }
  // The attached project gets the main one's scale, so both boxes are equally large and position
  // alone decides which of them contains a tip.
  VoxelProject* AttachProject(const glm::vec3& position) {
    auto* attached = new VoxelProject(&rig_->GetCore(), true);
    attached->Init();
    attached->GetTransformation()->SetScale(0.5f);
    attached->GetTransformation()->SetPosition(position);
    rig_->GetCore().SetAttachedProject(attached);
    rig_->GetCore().ResetProjectSelection();
    return attached;
  }

  // Declared first and therefore destroyed last, after the tool pointers below have let go of
  // their tools.
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  TransformationTool* rightLogic_ = nullptr;
  TransformationTool* leftLogic_ = nullptr;
};

TEST_F(TransformationToolTest, OneHandLeavesAStillProjectExactlyAndDragsItRigidly) {
  const glm::mat4 start = Placement();
  Grab(true);
  EXPECT_EQ(rightLogic_->GetGrabState(), TransformationTool::kHoldsMain);
  for (int frame = 0; frame < 3; ++frame) rig_->Frame(0.02f);
  // Compared without tolerance: a grab that rebuilt the placement from rounded products on every
  // frame would drift while the hand is still.
  EXPECT_EQ(Placement(), start);

  const glm::mat4 before = rightLogic_->GetControllerWorldMatrix(rig_->GetToolchain().GetRightController());
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(0.0f, 0.0f, 1.0f));
  rig_->PoseHand(true, kRightStart + glm::vec3(0.05f, 0.1f, -0.02f), turn);
  rig_->Frame(0.02f);
  const glm::mat4 after = rightLogic_->GetControllerWorldMatrix(rig_->GetToolchain().GetRightController());
  // The inverse of the hand's old pose followed by its new pose is the hand's motion in the world.
  // Applied on the left of the start placement it carries the project along as if fixed to the
  // hand, here by a turn of 0.6 rad and a shift at once.
  ExpectTransformMatrixNear(Placement(), after * glm::inverse(before) * start, 1e-5f);
  EXPECT_NEAR(project_->GetTransformation()->GetScale(), 0.5f, 1e-5f);
  // A drag by the user has to mark the placement as changed; the narration test below shows the
  // case in which it does not.
  EXPECT_TRUE(project_->GetIsTransformationDirty());
}

TEST_F(TransformationToolTest, TwoHandsScaleByTheirDistanceAndTurnHalfAboutTheGrabMidpoint) {
  const glm::mat4 start = Placement();
  Grab(true);
  Grab(false);
  // Taken from the tips and not from the hand positions, since the tips are what the grab
  // measures. Both hands already hold here, and neither has moved since gripping.
  const glm::vec3 midpoint = 0.5f * (Tip(true) + Tip(false));
  // Twice as far apart about the same midpoint.
  rig_->PoseHand(true, kRightStart + glm::vec3(0.15f, 0.0f, 0.0f));
  rig_->PoseHand(false, kLeftStart - glm::vec3(0.15f, 0.0f, 0.0f));
  rig_->Frame(0.02f);
  // The distance grows from 0.3 to 0.6, a ratio of 2, so the scale goes from 0.5 to 1.0.
  EXPECT_NEAR(project_->GetTransformation()->GetScale(), 1.0f, 1e-4f);
  // The new placement times the inverse of the old is the motion applied in the world; a point it
  // maps onto itself is the centre of the scaling.
  testing_support::ExpectNear(ThroughTransformMatrix(Placement() * glm::inverse(start), midpoint), midpoint, 1e-4f);

  // The hands turned 40 degrees about the vertical through the midpoint
  // (from where they are now) turn the project 20.
  const glm::mat4 scaled = Placement();
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(40.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  const glm::vec3 centre = 0.5f * (kRightStart + kLeftStart);
  // The offsets of 0.3 keep the hands 0.6 apart while they turn, so the scale must stay at 1.0 and
  // the rotation is tested by itself.
  rig_->PoseHand(true, centre + glm::vec3(turn * glm::vec4(0.3f, 0.0f, 0.0f, 0.0f)));
  rig_->PoseHand(false, centre - glm::vec3(turn * glm::vec4(0.3f, 0.0f, 0.0f, 0.0f)));
  rig_->Frame(0.02f);
  // Both matrices carry the same scale, so it cancels and a pure rotation remains. Its first
  // column holds the cosine and sine of the angle about z, which atan2 turns back into 20 degrees.
  const glm::mat3 relative = glm::mat3(Placement()) * glm::inverse(glm::mat3(scaled));
  EXPECT_NEAR(std::atan2(relative[0][1], relative[0][0]), glm::radians(20.0f), 1e-3f);
  EXPECT_NEAR(project_->GetTransformation()->GetScale(), 1.0f, 1e-4f);
}

TEST_F(TransformationToolTest, HandsAtOnePointKeepTheScale) {
  // The left hand joins the right before either grips, so the grab begins with a distance of zero,
  // which cannot serve as the divisor of a ratio. Moving apart afterwards must leave the scale
  // alone and every matrix element finite.
  rig_->PoseHand(false, kRightStart);
  rig_->Frame(0.02f);
  Grab(true);
  Grab(false);
  rig_->PoseHand(false, kRightStart + glm::vec3(0.2f, 0.0f, 0.0f));
  rig_->Frame(0.02f);
  const glm::mat4 placement = Placement();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(placement[i / 4][i % 4])) << i;
  EXPECT_NEAR(project_->GetTransformation()->GetScale(), 0.5f, 1e-5f);
}

TEST_F(TransformationToolTest, LettingGoWithOneHandContinuesTheDragWithoutAJump) {
  Grab(true);
  Grab(false);
  rig_->PoseHand(true, kRightStart + glm::vec3(0.1f, 0.0f, 0.0f));
  rig_->Frame(0.02f);
  // Recorded while both hands hold and one has moved, so it differs from the placement at the
  // grab; falling back to that older reference on release would show as a jump.
  const glm::mat4 twoHanded = Placement();
  Let(false);
  EXPECT_EQ(leftLogic_->GetGrabState(), 0);
  ExpectTransformMatrixNear(Placement(), twoHanded, 1e-6f);
  // The remaining hand is measured from its pose after the release. The expected drag builds on
  // the two-handed result, which holds only if the tool took new references when the other hand
  // let go.
  const glm::mat4 before = rightLogic_->GetControllerWorldMatrix(rig_->GetToolchain().GetRightController());
  rig_->PoseHand(true, kRightStart + glm::vec3(0.1f, 0.05f, 0.05f));
  rig_->Frame(0.02f);
  const glm::mat4 after = rightLogic_->GetControllerWorldMatrix(rig_->GetToolchain().GetRightController());
  ExpectTransformMatrixNear(Placement(), after * glm::inverse(before) * twoHanded, 1e-5f);
}

TEST_F(TransformationToolTest, APressHoldsTheProjectUnderTheTipOrBoth) {
  VoxelProject* attached = AttachProject(glm::vec3(3.0f, 0.0f, 1.0f));
  // The right tip is inside the main project's box (centred at z 1, half
  // size 0.5), the attached one is far away.
  ASSERT_LT(std::abs(Tip(true).z - 1.0f), 0.5f);
  Grab(true);
  EXPECT_EQ(rightLogic_->GetGrabState(), TransformationTool::kHoldsMain);
  Let(true);

  // The places are swapped: the attached project now surrounds the tip and the main one is 5 away
  // in y, so the same press has to pick the other project.
  attached->GetTransformation()->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
  project_->GetTransformation()->SetPosition(glm::vec3(0.0f, 5.0f, 1.0f));
  Grab(true);
  EXPECT_EQ(rightLogic_->GetGrabState(), TransformationTool::kHoldsAttached);
  Let(true);

  // Now neither box contains the tip, one lying at y 5 and the other at y -5, and a press outside
  // both takes both.
  attached->GetTransformation()->SetPosition(glm::vec3(0.0f, -5.0f, 1.0f));
  const glm::mat4 mainStart = Placement();
  const glm::mat4 attachedStart = attached->GetTransformation()->GetTransform();
  Grab(true);
  EXPECT_EQ(rightLogic_->GetGrabState(), TransformationTool::kHoldsBoth);
  rig_->PoseHand(true, kRightStart + glm::vec3(0.0f, 0.1f, 0.0f));
  rig_->Frame(0.02f);
  const glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.1f, 0.0f));
  // The hand only shifts, so one and the same translation is expected in front of both start
  // placements and the projects keep their arrangement to each other.
  ExpectTransformMatrixNear(Placement(), shift * mainStart, 1e-5f);
  ExpectTransformMatrixNear(attached->GetTransformation()->GetTransform(), shift * attachedStart, 1e-5f);
  EXPECT_EQ(project_->GetBoundingBoxColor(), TransformationTool::kHeldBoxColor);
  EXPECT_EQ(attached->GetBoundingBoxColor(), TransformationTool::kHeldBoxColor);
  Let(true);
  EXPECT_EQ(project_->GetBoundingBoxColor(), TransformationTool::kIdleBoxColor);
  EXPECT_EQ(attached->GetBoundingBoxColor(), TransformationTool::kIdleBoxColor);

  // The lock holds both even with the tip inside one box.
  TransformationTool::SetProjectLock(&rig_->GetCore(), true);
  rig_->PoseHand(true, kRightStart);
  // The tip is inside the main box alone again, which without the lock would give kHoldsMain as in
  // the first case.
  project_->GetTransformation()->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
  rig_->Frame(0.02f);
  Grab(true);
  EXPECT_EQ(rightLogic_->GetGrabState(), TransformationTool::kHoldsBoth);
}

TEST_F(TransformationToolTest, TheDragTicksEveryFiveCentimetres) {
  Grab(true);
  rig_->Frame(0.02f);
  // The grab gives a tick of its own, and taking it here keeps it out of the count for the drag.
  EXPECT_EQ(rig_->TakePulses(true), std::vector<uint16_t>{kTransformTickMicroseconds});
  // Twelve steps of 1 cm pass the 5 cm and 10 cm marks in separate frames and stop short of 15 cm,
  // so two ticks are due.
  for (int step = 1; step <= 12; ++step) {
    rig_->PoseHand(true, kRightStart + glm::vec3(0.01f * static_cast<float>(step), 0.0f, 0.0f));
    rig_->Frame(0.02f);
  }
  rig_->Frame(0.02f);
  EXPECT_EQ(rig_->TakePulses(true), (std::vector<uint16_t>{kTransformTickMicroseconds, kTransformTickMicroseconds}));
}

// The pad stays with teleporting while the hand teleports, except in
// exhibit mode; without a project no press is taken.
TEST_F(TransformationToolTest, ThePadIsTakenFromTeleportingOnlyWhenTheHandDoesNotTeleport) {
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  ScreenSaver& saver = *rig_->GetCore().GetScreenSaver();
  struct Case {
    bool teleports;
    bool exhibit;
    bool taken;
  };
  // Exhibit mode matters only to a hand that teleports; a hand that does not has its pad taken
  // without it.
  for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
    ConfigManager::SetBoolVariable("primaryTeleport", c.teleports);
    saver.SetIsExhibitMode(c.exhibit);
    // The handler is called directly, because its return value, which tells whether the tool took
    // the press, cannot be read through the rig.
    EXPECT_EQ(rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Touchpad), c.taken)
        << c.teleports << " " << c.exhibit;
  }
  saver.SetIsExhibitMode(false);
  rig_->GetCore().SetProject(nullptr);
  EXPECT_FALSE(rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Grip));
  EXPECT_EQ(rightLogic_->GetGrabState(), 0);
}

TEST_F(TransformationToolTest, RotateDataOutsideASessionFlipsTheSpin) {
  // The labels are read from the right hand's radial menu, where the entries show what the next
  // choice will do: once the pointer is on, the lower entry offers to turn it off.
  RadialMenuComponent* radial = GetRadialMenuComponent(right_.get());
  ASSERT_NE(radial, nullptr);
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Rotate Data");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Transform Surfaces Only");
  EXPECT_FALSE(project_->GetRotateZ());
  rightLogic_->RotateData();
  EXPECT_TRUE(project_->GetRotateZ());
  rightLogic_->RotateData();
  EXPECT_FALSE(project_->GetRotateZ());

  rightLogic_->TogglePointer();
  EXPECT_TRUE(rightLogic_->IsPointerOn());
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Down), "Turn Off Pointer");
}

// The gizmo: three double-headed arrows at the tip, shafts of ±0.02
// (width 0.001, 0.002 while grabbing) and heads from width 0.005 at ±0.02
// to 0 at ±0.05, in "AccentSolid"; nothing in a point-set mode. The laser:
// 0.25 long, 0.002 wide, in "Accent".
TEST_F(TransformationToolTest, TheGizmoAndTheLaserHaveTheirSizesAndColours) {
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  const glm::vec3 tip = Tip(true);
  // The first column of the hand's matrix is its x axis in the world, along which the gizmo's
  // first arrow lies.
  const glm::vec3 axis(rightLogic_->GetControllerWorldMatrix(hand)[0]);
  // The theme stores colours as 0 to 1 and the vertices as bytes, hence the factor 255.
  const glm::vec4 accentSolid = GUILoader::GetInstance().GetColorVariable("AccentSolid") * 255.0f;
  // Clearing before each draw leaves just the vertices of the call under test, so they can be
  // addressed by index.
  renderer.Clear(false);
  rightLogic_->DrawPointer(-1);
  const std::vector<GeometryVertex>& gizmo = renderer.GetVertices();
  // Three axes, each with a shaft and two heads of two vertices, make 18. Entries 0 and 1 are the
  // first shaft, 2 and 3 its positive head, which narrows from 0.005 to a point.
  ASSERT_EQ(gizmo.size(), 18u);
  testing_support::ExpectNear(gizmo[0].position, tip - 0.02f * axis, 1e-6f);
  testing_support::ExpectNear(gizmo[1].position, tip + 0.02f * axis, 1e-6f);
  EXPECT_FLOAT_EQ(gizmo[0].size, 0.001f);
  testing_support::ExpectNear(gizmo[3].position, tip + 0.05f * axis, 1e-6f);
  EXPECT_FLOAT_EQ(gizmo[2].size, 0.005f);
  EXPECT_FLOAT_EQ(gizmo[3].size, 0.0f);
  // The cast through int cuts the fraction off, so a channel of 127.5 is compared as 127 and not
  // rounded up.
  EXPECT_EQ(gizmo[0].color[0], static_cast<uint8_t>(static_cast<int>(accentSolid.r)));
  EXPECT_EQ(gizmo[0].color[2], static_cast<uint8_t>(static_cast<int>(accentSolid.b)));

  Grab(true);
  renderer.Clear(false);
  rightLogic_->DrawPointer(-1);
  ASSERT_EQ(renderer.GetVertices().size(), 18u);
  EXPECT_FLOAT_EQ(renderer.GetVertices()[0].size, 0.002f);
  Let(true);

  rightLogic_->SetPointSetMode(TransformationTool::kSurfacesPointSet);
  renderer.Clear(false);
  rightLogic_->DrawPointer(-1);
  EXPECT_TRUE(renderer.GetVertices().empty());
  rightLogic_->SetPointSetMode(TransformationTool::kNoPointSet);

  rightLogic_->TogglePointer();
  renderer.Clear(false);
  // The laser is drawn by the frame itself, unlike the gizmo calls above, and its two vertices are
  // expected at the front of the list.
  rig_->Frame(0.02f);
  const glm::vec4 accent = GUILoader::GetInstance().GetColorVariable("Accent") * 255.0f;
  const std::vector<GeometryVertex>& lines = renderer.GetVertices();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].size, 0.002f);
  EXPECT_NEAR(glm::distance(lines[0].position, lines[1].position), 0.25f - 0.05f, 1e-5f);
  EXPECT_EQ(lines[0].color[1], static_cast<uint8_t>(static_cast<int>(accent.g)));
}

// A recording client writes the spin into the shared state and turns the
// data at once; its laser is in the avatar colour.
// A playing narration: the trigger's grab pauses it, the grip's does not;
// what the hands move while it plays is not marked as the user's change.
TEST_F(TransformationToolTest, ATriggerGrabPausesAPlayingNarrationWhoseMovesAreNotTheUsers) {
  NarrationPlayer& player = *rig_->GetCore().GetNarrationPlayer();
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  // The state is forced through the test access, so the tool sees a playing narration without one
  // having to be loaded.
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Playing);
  // Cleared first, so that the check after the drag speaks for this drag and not for the placing
  // done in SetUp.
  project_->SetIsTransformationDirty(false);
  const glm::mat4 start = Placement();
  Grab(true);
  EXPECT_EQ(player.GetState(), NarrationPlayer::Playing) << "the grip";
  rig_->PoseHand(true, kRightStart + glm::vec3(0.05f, 0.0f, 0.0f));
  rig_->Frame(0.02f);
  EXPECT_NE(Placement(), start) << "the hand still moves the data";
  EXPECT_FALSE(project_->GetIsTransformationDirty());
  Let(true);

  // The trigger is passed straight to the handler; the grab it starts pauses the player at once,
  // with no frame in between.
  ASSERT_TRUE(rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Trigger));
  EXPECT_EQ(player.GetState(), NarrationPlayer::Paused);
  rightLogic_->OnButtonUnpress(hand, nullptr, TransformButton::Trigger);
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
}

// A hand that teleports keeps its pad, but not while a key-frame capture
// records a playing narration.
TEST_F(TransformationToolTest, AKeyFrameCaptureOfAPlayingNarrationTakesThePad) {
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  NarrationPlayer& player = *rig_->GetCore().GetNarrationPlayer();
  KeyFrameManager& keyFrames = *rig_->GetCore().GetKeyFrameManager();
  // With teleporting on, the pad is normally refused, so a press that is taken can be put down to
  // the capture.
  ConfigManager::SetBoolVariable("primaryTeleport", true);
  struct Case {
    bool capturing;
    int32_t narration;
    bool taken;
  };
  // Both conditions are needed together: capturing while the narration is idle or paused leaves
  // the pad with teleporting, and so does playing without a capture.
  for (const Case& c : {Case{true, NarrationPlayer::Playing, true}, Case{true, NarrationPlayer::Idle, false},
                        Case{false, NarrationPlayer::Playing, false}, Case{true, NarrationPlayer::Paused, false}}) {
    keyFrames.SetIsCapturing(c.capturing);
    NarrationPlayerTestAccess::SetState(player, c.narration);
    EXPECT_EQ(rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Touchpad), c.taken)
        << c.capturing << " " << c.narration;
  }
  keyFrames.SetIsCapturing(false);
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
}

TEST_F(TransformationToolTest, RotateDataWhileRecordingSendsTheSpinAndTurns) {
  MultiplayerClient* const client = rig_->GetCore().GetMultiplayerClient();
  ASSERT_NE(client, nullptr);
  // From here on the client counts as being in a session, so the spin has to reach the shared
  // world state as well as the project.
  testing_support::StartRecordingClient(*client);
  ASSERT_EQ(client->GetState(), MultiplayerClient::Recording);
  rightLogic_->RotateData();
  EXPECT_TRUE(project_->GetRotateZ());
  // The spin is stored as one byte, 1 for turning and 0 for still. Checking it beside the
  // project's own flag shows that the two change together in both directions.
  EXPECT_EQ(rig_->GetCore().GetWorldState()->GetField<uint8_t>(StateSync::GlobalStateRecord::SpinData), 1);
  rightLogic_->RotateData();
  EXPECT_FALSE(project_->GetRotateZ());
  EXPECT_EQ(rig_->GetCore().GetWorldState()->GetField<uint8_t>(StateSync::GlobalStateRecord::SpinData), 0);

  // In a session the laser takes the avatar colour.
  ConfigManager::SetIntVariable("avatarColorARGB", 3381759);
  rightLogic_->TogglePointer();
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  renderer.Clear(false);
  rig_->Frame(0.02f);
  ASSERT_FALSE(renderer.GetVertices().empty());
  const GeometryColor laser = renderer.GetVertices()[0].color;
  // 3381759 is 0x3399FF, so red is 0x33 = 51, green 0x99 = 153 and blue 0xFF = 255.
  EXPECT_EQ(glm::ivec3(laser[0], laser[1], laser[2]), glm::ivec3(51, 153, 255));
}

// Connected to a room, the frame draws each hand's gizmo as this user's:
// in the avatar colour the room holds for its slot.
TEST_F(TransformationToolTest, InARoomTheGizmoTakesTheUsersColourFromTheRoom) {
  MultiplayerClient& client = *rig_->GetCore().GetMultiplayerClient();
  constexpr int32_t kSlot = 3;
  MultiplayerClientTestAccess::SetUserId(client, kSlot);
  MultiplayerClientTestAccess::SetState(client, MultiplayerClient::Connected);
  // The colours are an array of 4-byte values inside the state, so slot 3 lies 12 bytes after its
  // start. The value is read as alpha, red, green, blue, which makes 0xFF102030 the colour 10, 20,
  // 30 in hexadecimal.
  rig_->GetCore().GetWorldState()->SetField<int32_t>(
      StateSync::GlobalStateRecord::UserColors + kSlot * sizeof(int32_t), static_cast<int32_t>(0xFF102030u));
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  renderer.Clear(false);
  rig_->Frame(0.02f);
  // Set back before the first ASSERT, which would leave the test early and let the rig shut down
  // while still marked as connected.
  MultiplayerClientTestAccess::SetState(client, MultiplayerClient::Offline);
  // The gizmos' vertices lie within 5 cm of the tips.
  std::vector<GeometryVertex> gizmos;
  for (const GeometryVertex& vertex : renderer.GetVertices()) {
    // The frame can draw more than gizmos, so vertices are picked by distance. The heads end 0.05
    // from the tip, and the extra millimetre allows for rounding.
    if (std::min(glm::distance(vertex.position, Tip(true)), glm::distance(vertex.position, Tip(false))) <= 0.051f)
      gizmos.push_back(vertex);
  }
  // Each hand contributes 18 vertices, so a missing gizmo or a stray line near a tip shows up here
  // before the colours are compared.
  ASSERT_EQ(gizmos.size(), 36u) << "both hands' gizmos";
  for (const GeometryVertex& vertex : gizmos)
    EXPECT_EQ(glm::ivec3(vertex.color[0], vertex.color[1], vertex.color[2]), glm::ivec3(0x10, 0x20, 0x30));
}

TEST_F(TransformationToolTest, SurfacesOnlyOnAProjectWithoutSurfacesChangesNothing) {
  // The project holds nothing this mode could move, so the toggle is refused as a whole: the
  // project's flag, the shared switch and the label all keep their values.
  rightLogic_->ToggleSurfacesOnly();
  EXPECT_FALSE(project_->GetMoveMeshOnly());
  EXPECT_FALSE(TransformationTool::GetSurfacesOnly(&rig_->GetCore()));
  EXPECT_EQ(GetRadialMenuComponent(right_.get())->GetItemLabel(RadialDirection::Right), "Transform Surfaces Only");
}

// A molecular structure is what moves in surfaces-only mode as much as a
// surface is.
TEST_F(TransformationToolTest, SurfacesOnlyTogglesOnAProjectWithAStructure) {
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder.Path() / "structure.vqg");
  // The placement and the structure are stored under the same name, ONE, in two different groups.
  // An empty structure is enough, since the test needs only that the manager reports having one.
  db.PutExperimentValue("pdb::ONE", glm::mat4(1.0f));
  db.PutExperimentRecord("embeddedPDBs::ONE", PDBStructure{});
  project_->GetPDBManager()->InjectDB(db);
  ASSERT_TRUE(project_->GetPDBManager()->HasPDBs());
  rightLogic_->ToggleSurfacesOnly();
  EXPECT_TRUE(project_->GetMoveMeshOnly());
  EXPECT_TRUE(TransformationTool::GetSurfacesOnly(&rig_->GetCore()));
  EXPECT_EQ(GetRadialMenuComponent(right_.get())->GetItemLabel(RadialDirection::Right), "Transform All Objects");
  // The indicator follows the mode when a frame runs, not at the toggle, so a frame is needed
  // before each look at it.
  rig_->Frame(0.02f);
  EXPECT_TRUE(right_->GetScene()->IsIndicatorShown()) << "the controller shows the surfaces-only mode";
  // Only the right hand toggled, but the mode is shared, so the left controller has to show it
  // too.
  EXPECT_TRUE(left_->GetScene()->IsIndicatorShown());
  rightLogic_->ToggleSurfacesOnly();
  EXPECT_FALSE(project_->GetMoveMeshOnly());
  rig_->Frame(0.02f);
  EXPECT_FALSE(right_->GetScene()->IsIndicatorShown());
}

// Collecting registration points is a mode the hand keeps: the switching
// gesture does not take the tool away until the mode ends, by the menu's
// "None" or by a project change; the gesture then switches as before.
TEST_F(TransformationToolTest, APointSetModeKeepsTheToolOnItsHandUntilTheModeEnds) {
  auto* const menu = dynamic_cast<TransformationToolMenuHandler*>(right_->GetMenuHandler());
  ASSERT_NE(menu, nullptr);
  // Sends the action as the menu's page would, so the handler's own reading of the action name and
  // its text argument is part of the test.
  const auto act = [menu](const char* action, const char* argument) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    menu->OnEvent(event);
  };
  // These controllers have an A button: its release is the switching gesture.
  const auto tap = [this] {
    // The press and the release each get their own frame; the gesture is the release, which cannot
    // be noticed if both fall between two frames.
    rig_->Press(true, NQ::OpenVR::kAButton);
    rig_->Frame(0.02f);
    rig_->Unpress(true, NQ::OpenVR::kAButton);
    rig_->Frame(0.02f);
    return rig_->ActiveTool(true);
  };
  const struct {
    const char* way;
    std::function<void()> end;
  } endings[] = {{"None", [&] { act("enable_point_set", "0"); }},
                 {"project change", [menu] { menu->ReloadProjectDependentMenu(); }}};
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.way);
    // The previous round ended by switching the tool away, so the hand is put back on slot 0,
    // where the transformation tool sits.
    ASSERT_EQ(rig_->GetToolchain().SelectToolSlot(true, 0), right_);
    act("enable_point_set", "1");
    EXPECT_TRUE(right_->IsBusy());
    EXPECT_EQ(tap(), right_);
    // A second tap shows that the first was refused for the mode's sake and did not use the
    // protection up.
    EXPECT_EQ(tap(), right_);
    ending.end();
    EXPECT_FALSE(right_->IsBusy());
    EXPECT_EQ(rightLogic_->GetPointSetMode(), TransformationTool::kNoPointSet);
    EXPECT_NE(tap(), right_);
  }
}

// Without bounding boxes the controller lights up while it holds the
// project, and the tool's object mover, which would put that light out
// and hover the room's objects, keeps off until the grab ends.
TEST_F(TransformationToolTest, WithoutBoxesTheHoldingControllerLightsUpAndTheMoverStopsHovering) {
  ConfigManager::SetBoolVariable("showBoundingBox", false);
  auto point = std::make_shared<InteractivePoint>();
  int hoverStarts = 0;
  // Counts the starts of hovering, so being hovered over several frames still adds one.
  point->SetOnHoverStart([&hoverStarts](bool) { ++hoverStarts; });
  Grab(true);
  // The frame inside Grab delivers the press; this second one gives the controller light and the
  // mover's suspension time to show.
  rig_->Frame(0.02f);
  EXPECT_TRUE(right_->GetScene()->IsHighlighted());
  EXPECT_TRUE(right_->GetObjectMover()->IsHoverSuspended());
  // An object comes under the holding hand's tip.
  point->SetTransform(glm::mat4(1.0f), Tip(true));
  // The object is added only now, with the grab already running, so it cannot have been hovered
  // before the mover was suspended.
  rig_->GetCore().GetObjectScene()->AddObject(point, "Default");
  // Removes the tick of the grab itself, so any pulse found afterwards would come from hovering.
  rig_->TakePulses(true);
  for (int frame = 0; frame < 3; ++frame) rig_->Frame(0.02f);
  EXPECT_TRUE(right_->GetScene()->IsHighlighted());
  EXPECT_EQ(hoverStarts, 0);
  EXPECT_TRUE(rig_->TakePulses(true).empty()) << "no hover pulse for the object";
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  // Two frames are run in place of the single one in Let, so that the mover is released and can
  // then find the object still lying under the tip.
  for (int frame = 0; frame < 2; ++frame) rig_->Frame(0.02f);
  EXPECT_FALSE(right_->GetObjectMover()->IsHoverSuspended());
  EXPECT_EQ(hoverStarts, 1) << "the free hand hovers the object again";
}

// Mode 1: the trigger places first, then second points in the project's
// frame; labels are not checked here (they need GL).
TEST_F(TransformationToolTest, TheTriggerPlacesPairsUpToNinetyNine) {
  rightLogic_->SetPointSetMode(TransformationTool::kSurfacesPointSet);
  // The set is started after the mode is chosen; from then on the trigger places points and does
  // not grab, as the grab state of 0 confirms.
  rightLogic_->StartNewPointSet();
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  EXPECT_TRUE(rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Trigger));
  EXPECT_TRUE(rightLogic_->IsWaitingForSecondPoint());
  EXPECT_EQ(rightLogic_->GetGrabState(), 0);
  // With the press above this makes 210 presses, enough for 105 pairs and so beyond the limit of
  // 99.
  for (int i = 1; i < 2 * 105; ++i) {
    // The spots cycle through 20 heights 2 cm apart and creep 1 mm in z with each press, so a
    // repeated height is 2 cm further on. No new spot comes under an earlier point, where the
    // press would be taken as hovering and add nothing.
    rig_->PoseHand(true, kRightStart + glm::vec3(0.0f, 0.02f * static_cast<float>(i % 20), 0.001f * i));
    rig_->Frame(0.02f);
    rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Trigger);
  }
  // 99 complete pairs and the open one: the rest were refused.
  EXPECT_FALSE(rightLogic_->IsWaitingForSecondPoint());
  EXPECT_TRUE(rightLogic_->HasEnoughPairs());
  const std::vector<PointPair>& pairs = TransformationSharedState::Of(&rig_->GetCore()).registrationPairs;
  // The list ends with an open pair that is still empty, so 99 finished pairs give a size of 100.
  // A point at the origin stands for one not yet placed, and entry 98 is the last finished pair.
  ASSERT_EQ(pairs.size(), 100u);
  EXPECT_EQ(pairs.back().first, glm::vec3(0.0f));
  EXPECT_NE(pairs[98].second, glm::vec3(0.0f));
}

// Two engines in one process (a room test, a host with two) keep their own
// grab and switches: a second engine's tool starts its own state afresh.
TEST_F(TransformationToolTest, AnotherEnginesToolLeavesThisEnginesLockAndPairs) {
  // This engine gets a lock and a half-finished pair, two kinds of state that a start in a shared
  // store would wipe.
  TransformationTool::SetProjectLock(&rig_->GetCore(), true);
  rightLogic_->SetPointSetMode(TransformationTool::kSurfacesPointSet);
  rightLogic_->StartNewPointSet();
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Trigger);
  rightLogic_->OnButtonUnpress(hand, nullptr, TransformButton::Trigger);
  ASSERT_TRUE(rightLogic_->IsWaitingForSecondPoint());

  HeadsetRig other("HTC");
  other.Start();
  // Equipping is what makes the second engine's tool set up its state. The lock must then read
  // false there and true here, which works because the state is looked up by core.
  ASSERT_TRUE(other.GetToolchain().EquipTool("transformTool"));
  EXPECT_FALSE(TransformationTool::GetProjectLock(&other.GetCore()));
  EXPECT_TRUE(TransformationTool::GetProjectLock(&rig_->GetCore()));
  EXPECT_TRUE(rightLogic_->IsWaitingForSecondPoint());
}

// A point under the tip is hovered: the trigger adds nothing, and while
// it stays pressed and touched the point follows the tip.
TEST_F(TransformationToolTest, AHoveredPointTakesNoNewPointAndFollowsTheHeldTrigger) {
  rightLogic_->SetPointSetMode(TransformationTool::kSurfacesPointSet);
  rightLogic_->StartNewPointSet();
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Trigger);
  rightLogic_->OnButtonUnpress(hand, nullptr, TransformButton::Trigger);
  const std::vector<PointPair>& pairs = TransformationSharedState::Of(&rig_->GetCore()).registrationPairs;
  ASSERT_EQ(pairs.size(), 1u);
  // Copied by value, since pairs refers to the live list and would show a moved point on both
  // sides of the later comparison.
  const glm::vec3 placed = pairs[0].first;
  // 5 mm from the placed point is near enough to hover it, but without the trigger the point must
  // stay where it is.
  rig_->PoseHand(true, kRightStart + glm::vec3(0.005f, 0.0f, 0.0f));
  rig_->Frame(0.02f);
  EXPECT_TRUE(rightLogic_->IsHoveringPoint());
  EXPECT_EQ(pairs[0].first, placed);
  // Pressed through the rig and not by calling the handler, because following depends on the
  // button being held and touched from frame to frame.
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  // Still waiting for the second point and still one pair: the press took hold of the hovered
  // point and placed nothing.
  EXPECT_TRUE(rightLogic_->IsWaitingForSecondPoint());
  ASSERT_EQ(pairs.size(), 1u);
  rig_->PoseHand(true, kRightStart + glm::vec3(0.012f, 0.0f, 0.0f));
  rig_->Frame(0.02f);
  // Points are kept in the project's frame, so the stored one is taken back to the world before it
  // is compared with the tip.
  testing_support::ExpectNear(project_->GetTransformation()->LocalToWorld(pairs[0].first), Tip(true), 1e-5f);
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  // The trigger is released before the hand moves 10 cm away; held, it would pull the point along
  // and the hovering would not end.
  rig_->PoseHand(true, kRightStart + glm::vec3(0.1f, 0.0f, 0.0f));
  rig_->Frame(0.02f);
  EXPECT_FALSE(rightLogic_->IsHoveringPoint());
}

TEST_F(TransformationToolTest, ConfirmingThreePairsOnlyPulses) {
  rightLogic_->SetPointSetMode(TransformationTool::kProjectsPointSet);
  // The second project is attached before the set is started, as this mode pairs points of two
  // projects.
  VoxelProject* attached = AttachProject(glm::vec3(0.0f, 0.0f, 1.0f));
  rightLogic_->StartNewPointSet();
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  const glm::vec3 spots[] = {{0.1f, 0.0f, 1.0f}, {0.0f, 0.1f, 1.1f}, {-0.1f, 0.0f, 0.9f}};
  for (const glm::vec3& spot : spots) {
    for (int second = 0; second < 2; ++second) {
      // The second point of a pair lies 5 cm in x and 30 cm in z from the first, far enough not to
      // hover it, so all six presses place a point and make three pairs.
      rig_->PoseHand(true, spot + glm::vec3(0.05f * second, 0.0f, 0.3f * second));
      rig_->Frame(0.02f);
      rightLogic_->OnButtonPress(hand, nullptr, TransformButton::Trigger);
      rightLogic_->OnButtonUnpress(hand, nullptr, TransformButton::Trigger);
    }
  }
  // Empties the pulses left from placing the points, so that the refusal is the one pulse found
  // below.
  rig_->TakePulses(true);
  const glm::mat4 before = attached->GetTransformation()->GetTransform();
  EXPECT_FALSE(rightLogic_->HasEnoughPairs());
  EXPECT_FALSE(rightLogic_->ConfirmPointSet());
  rig_->Frame(0.02f);
  EXPECT_EQ(rig_->TakePulses(true), std::vector<uint16_t>{kTransformRefusalMicroseconds});
  // Exact equality, as a refused confirmation must not write the attached project's placement at
  // all, not even with nearly the same values.
  EXPECT_EQ(attached->GetTransformation()->GetTransform(), before);
}

}  // namespace
