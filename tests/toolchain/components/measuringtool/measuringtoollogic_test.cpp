// The measuring tool on a headset: polylines, single segments, angles,
// cut planes, finishing and hiding, dragging stored anchors (sent every
// 0.05 s; peers' updates ignored during the drag and taken again at every
// end of it, the grip-held one included), the mode
// switch and the readout.
#include "toolchain/components/measuringtool/measuringtoollogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "interactiveobject/interactivepointdualtransformation.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/headsetrig.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using MeasuringButton = NQ::VR::IController::Button;

// These cases work the measuring tool on a simulated headset and look at the outcome in three
// places: the project's manager for what is stored, the world state buffer for what is shared, and
// the scene for the readout. The hand stays where SetUp posed it; a point is reached by shifting
// the project until the wanted spot lies under the controller tip. TipAt() then runs a frame so
// the tool notices, and Click() or single press and release calls act at that spot. The helpers
// read project_ and logic_ unchecked, so they need a completed SetUp() and an open project.
class MeasuringToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    // The fixture keeps this plain pointer without ever deleting it. Manager(), Tip() and
    // LabelOffset() go through it, so a case that closes the projects must not call them
    // afterwards.
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    // One room metre per project unit: the anchors of the cases are apart
    // by more than the 0.01 m reach.
    project_->GetTransformation()->SetScale(1.0f);
    rig_->GetCore().SetProject(project_);
    tool_ = rig_->GetToolchain().EquipTool("MeasuringTool");
    ASSERT_TRUE(tool_);
    ASSERT_EQ(tool_->GetName(), "MeasuringTool");
    logic_ = tool_->GetComponent<MeasuringToolLogic>();
    scene_ = dynamic_cast<MeasuringToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    // One frame runs with the tool equipped, and the pulses it gave are then thrown away, so a
    // case starts with none pending on the right hand.
    rig_->Frame(0.02f);
    rig_->TakePulses(true);
  }
  void TearDown() override {
    // The three managers are singletons that outlive the fixture. A root path left in them would
    // still apply to the next test run in the same process.
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  MeasuringToolManager& Manager() { return *project_->GetMeasuringToolManager(); }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  // The world tip is converted with the project's placement at the time of the call, so the result
  // changes when the project moves although the hand does not.
  glm::vec3 Tip() const {
    return project_->GetTransformation()->WorldToLocal(logic_->GetControllerTipPosition(Hand()));
  }
  // Moves the project so that the tip stands at `point` (project units).
  void PlaceTip(const glm::vec3& point) {
    ITransformation& placement = *project_->GetTransformation();
    for (int pass = 0; pass < 3; ++pass) {
      // The shift is the world place of the tip minus the world place of the target. With the tip
      // at world x 0.3 and the target at world x 0.1, the project moves by +0.2 and the target
      // arrives under the tip. Both terms are taken anew in each pass, so a later pass takes up
      // the rounding error the one before it left.
      placement.SetPosition(placement.GetPosition() + placement.LocalToWorld(Tip()) - placement.LocalToWorld(point));
    }
    // A failed ASSERT leaves just this helper; the calling case goes on and may then fail on later
    // checks as well.
    ASSERT_LT(glm::distance(Tip(), point), 1e-4f);
  }
  // The same, then a frame so the tool sees it.
  void TipAt(const glm::vec3& point) {
    PlaceTip(point);
    // The step of zero seconds shows the tool the new position without adding time to the send
    // interval of a running drag.
    rig_->Frame(0.0f);
  }
  // The distance measurements the client last put into the world state
  // (offline it writes its own).
  std::vector<MeasuringToolManager::LengthMeasurement> SharedDistances() const {
    std::vector<MeasuringToolManager::LengthMeasurement> shared;
    rig_->GetCore().GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::LengthMeasurements, shared);
    return shared;
  }
  std::vector<MeasuringToolManager::AngleAnchor> SharedAngles() const {
    std::vector<MeasuringToolManager::AngleAnchor> shared;
    rig_->GetCore().GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::AngleMeasurements, shared);
    return shared;
  }
  // Both events go straight to the logic with no frame between them, so press and release see the
  // same tip position. It is the release that places a point; the press has to come first, because
  // a release alone can be skipped after Finish or a drag.
  void Click() {
    logic_->OnButtonPress(Hand(), nullptr, MeasuringButton::Trigger);
    logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger);
  }
  void ClickAt(const glm::vec3& point) {
    TipAt(point);
    Click();
  }
  // The pulses sent to the right hand since the last call (they reach the
  // runtime with the next frame).
  std::vector<uint16_t> Pulses() {
    rig_->Frame(0.0f);
    return rig_->TakePulses(true);
  }
  // The index is not checked here, so the cases assert the number of labels before they call this.
  glm::vec3 LabelPosition(const MeasurementLabelHandles& labels, size_t index) const {
    return labels.At(index)->GetSecondPosition();
  }
  // The offset is derived from the model matrix at the time of the call, in project units, so it
  // can be added directly to a stored point.
  glm::vec3 LabelOffset() const {
    return MeasuringToolManager::DefaultLabelOffset(project_->GetMeasuredModelMatrix());
  }

  // Members are destroyed in reverse order, so tool_ lets go of its tool before the rig is taken
  // down. logic_ and scene_ are plain pointers into that tool and are valid as long as it lives.
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  MeasuringToolLogic* logic_ = nullptr;
  MeasuringToolScene* scene_ = nullptr;
};

// The segments are 0.3 along x and 0.2 along y, which gives the total of 0.5. The last one runs
// from (0.4, 0, 0) to (0.4, 0.2, 0), so its midpoint, where the label belongs, is (0.4, 0.1, 0)
// before the offset is added.
TEST_F(MeasuringToolTest, APolylineIsStoredByFinishWithItsLabelAtTheLastSegmentsMidpoint) {
  ClickAt({0.1f, 0.0f, 0.0f});
  ClickAt({0.4f, 0.0f, 0.0f});
  ClickAt({0.4f, 0.2f, 0.0f});
  EXPECT_EQ(logic_->GetPoints().size(), 3u);
  EXPECT_TRUE(Manager().GetDistanceMeasurements().empty()) << "nothing is stored before Finish";
  EXPECT_NEAR(scene_->GetTotalDistance(), 0.5f, 1e-4f) << "the readout's total is the placed length";
  // This discards the pulses of the three clicks, so that the next check can be met by Finish
  // alone.
  Pulses();
  logic_->FinishMeasurement();
  EXPECT_FALSE(Pulses().empty()) << "Finish confirms with a pulse";
  const std::vector<MeasuringToolManager::LengthMeasurement> stored = Manager().GetDistanceMeasurements();
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].size(), 3u);
  EXPECT_NEAR(MeasurementRecords::TotalLength(stored[0].back()), 0.5f, 1e-4f);
  EXPECT_NEAR(MeasurementRecords::SegmentLength(stored[0][1]), 0.3f, 1e-4f);
  ASSERT_EQ(Manager().GetDistanceLabels().Size(), 1u);
  EXPECT_LT(glm::distance(LabelPosition(Manager().GetDistanceLabels(), 0),
                          glm::vec3(0.4f, 0.1f, 0.0f) + LabelOffset()),
            1e-4f);
  EXPECT_TRUE(logic_->GetPoints().empty());
}

// Here the trigger goes through the rig's input and the toolchain instead of Click(). Press and
// release each get a frame of their own; without a frame between them the button would be down and
// up again before the toolchain looked.
TEST_F(MeasuringToolTest, TriggerClicksThroughTheToolchainMeasureASegment) {
  ConfigManager::SetBoolVariable("measureLineSegments", true);
  for (const glm::vec3& point : {glm::vec3(0.0f, 0.0f, 0.0f), glm::vec3(0.25f, 0.0f, 0.0f)}) {
    TipAt(point);
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
  }
  const std::vector<MeasuringToolManager::LengthMeasurement> stored = Manager().GetDistanceMeasurements();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NEAR(MeasurementRecords::TotalLength(stored[0].back()), 0.25f, 1e-4f);
  EXPECT_EQ(rig_->ActiveTool(true), tool_) << "the trigger does not switch tools";
}

TEST_F(MeasuringToolTest, SingleSegmentsStoreAtTheSecondPointAndTheThirdStartsAnew) {
  ConfigManager::SetBoolVariable("measureLineSegments", true);
  ClickAt({0.0f, 0.0f, 0.0f});
  ClickAt({0.0f, 0.3f, 0.0f});
  const std::vector<MeasuringToolManager::LengthMeasurement> stored = Manager().GetDistanceMeasurements();
  ASSERT_EQ(stored.size(), 1u) << "the second point stores at once";
  EXPECT_EQ(stored[0].size(), 2u);
  ASSERT_EQ(Manager().GetDistanceLabels().Size(), 1u);
  EXPECT_LT(glm::distance(LabelPosition(Manager().GetDistanceLabels(), 0),
                          glm::vec3(0.0f, 0.15f, 0.0f) + LabelOffset()),
            1e-4f);
  // The count of 1 shows that the finished pair is not extended to a polyline of three points, and
  // the stored list stays at one because the new segment still lacks its end.
  ClickAt({0.2f, 0.3f, 0.0f});
  EXPECT_EQ(logic_->GetPoints().size(), 1u) << "the third point starts a new measurement";
  EXPECT_EQ(Manager().GetDistanceMeasurements().size(), 1u);
}

TEST_F(MeasuringToolTest, AReleaseWithoutANewPressAfterFinishOrADragPlacesNothing) {
  ClickAt({0.1f, 0.0f, 0.0f});
  ClickAt({0.2f, 0.0f, 0.0f});
  logic_->FinishMeasurement();
  TipAt({0.3f, 0.0f, 0.0f});
  // This is a release with no press before it, at a fresh position. Since placing happens on
  // release, Finish has to leave a skip behind that holds until the next press.
  logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger);
  EXPECT_TRUE(logic_->GetPoints().empty()) << "the release that chose the radial item";
  Click();
  EXPECT_EQ(logic_->GetPoints().size(), 1u) << "a new press places again";
}

TEST_F(MeasuringToolTest, APressAndReleaseOnAHoveredAnchorDragsItAndPlacesNoPoint) {
  // The second list gives one length per point: 0 for the first and 0.3 for the second, the
  // distance between the two.
  Manager().SaveDistanceMeasurement({{0.1f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}}, {0.0f, 0.3f});
  // The tip is put exactly on the second anchor and a frame is run before the press, because the
  // press starts a drag only if the anchor is already hovered.
  TipAt({0.4f, 0.0f, 0.0f});
  EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, MeasuringButton::Trigger));
  EXPECT_TRUE(logic_->IsDragging());
  EXPECT_FALSE(Manager().GetAcceptWorldState()) << "no room state over the dragged anchor";
  // The anchor moves from (0.4, 0, 0) to (0.4, 0.4, 0). Seen from the first anchor at (0.1, 0, 0)
  // that is 0.3 across and 0.4 up, so the length becomes 0.5.
  TipAt({0.4f, 0.4f, 0.0f});
  EXPECT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger));
  EXPECT_FALSE(logic_->IsDragging());
  EXPECT_TRUE(Manager().GetAcceptWorldState());
  EXPECT_TRUE(logic_->GetPoints().empty()) << "the drag's release places no point";
  const std::vector<MeasuringToolManager::LengthMeasurement> stored = Manager().GetDistanceMeasurements();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_LT(glm::distance(MeasurementRecords::Position(stored[0][1]), glm::vec3(0.4f, 0.4f, 0.0f)), 1e-4f);
  EXPECT_NEAR(MeasurementRecords::TotalLength(stored[0][1]), 0.5f, 1e-4f) << "the lengths follow the anchor";
  EXPECT_NEAR(scene_->GetTotalDistance(), 0.0f, 1e-6f) << "the readout is reset at the end";
}

TEST_F(MeasuringToolTest, ADragAtNinetyUpdatesASecondSendsEveryFifthAndTheReleaseSendsBothKinds) {
  Manager().SaveDistanceMeasurement({{0.1f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}}, {0.0f, 0.3f});
  Manager().SaveAngleMeasurement({1.0f, 0.0f, 0.0f}, {0.8f, 0.0f, 0.0f}, {0.8f, 0.3f, 0.0f});
  TipAt({0.4f, 0.0f, 0.0f});
  logic_->OnButtonPress(Hand(), nullptr, MeasuringButton::Trigger);
  ASSERT_TRUE(logic_->IsDragging());
  int sends = 0;
  // This is the shared position before any drag update. at() throws if nothing is there, so saving
  // the measurement must already have written it to the world state.
  glm::vec3 shared = MeasurementRecords::Position(SharedDistances().at(0).at(1));
  // At 1/90 s per update, four updates make 0.044 s and five make 0.056 s, so the fifth is the
  // first to reach 0.05 s. Sending at exact multiples of five also needs the timer to start from
  // zero after each send; carrying the surplus over would bring the second send at update 9.
  // Ninety updates thus give 18 sends.
  for (int update = 1; update <= 90; ++update) {
    // PlaceTip() is used instead of TipAt() so that each update is exactly one frame, the timed
    // one below.
    PlaceTip({0.4f, 0.002f * static_cast<float>(update), 0.0f});
    rig_->Frame(1.0f / 90.0f);
    const glm::vec3 now = MeasurementRecords::Position(SharedDistances().at(0).at(1));
    // A send is recognised by a changed shared position. The anchor moves 0.002 per update, so no
    // send can go unnoticed for lack of movement.
    if (now == shared) continue;
    ++sends;
    shared = now;
    EXPECT_EQ(update % 5, 0) << "sent at update " << update;
  }
  EXPECT_EQ(sends, 18);
  // The angle's third point is changed while a distance anchor is being dragged. This gives the
  // shared angles a new value to look for after the release, which a send of the distances alone
  // would not deliver.
  Manager().MoveAnglePoint(0, 3, {0.8f, 0.5f, 0.0f});
  logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger);
  EXPECT_LT(glm::distance(MeasurementRecords::Position(SharedDistances().at(0).at(1)), glm::vec3(0.4f, 0.18f, 0.0f)),
            1e-4f)
      << "the release sends the distances where the drag left them";
  EXPECT_LT(glm::distance(MeasurementRecords::Ref2(SharedAngles().at(0)), glm::vec3(0.8f, 0.5f, 0.0f)), 1e-4f)
      << "and the angles";
}

TEST_F(MeasuringToolTest, APeersUpdateDuringADragIsIgnoredAndTheNextAfterAGripHeldReleaseApplied) {
  Manager().SaveDistanceMeasurement({{0.1f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}}, {0.0f, 0.3f});
  TipAt({0.4f, 0.0f, 0.0f});
  logic_->OnButtonPress(Hand(), nullptr, MeasuringButton::Trigger);
  ASSERT_TRUE(logic_->IsDragging());
  TipAt({0.4f, 0.1f, 0.0f});
  StateSync::WorldState& world = *rig_->GetCore().GetWorldState();
  // The peer's line lies in the plane z = 0.5, away from the dragged one at z = 0, so the position
  // of its second point tells which of the two lists the manager holds.
  const std::vector<MeasuringToolManager::LengthMeasurement> peers = {
      MeasurementRecords::MakeMeasurement({{0.0f, 0.0f, 0.5f}, {0.0f, 0.2f, 0.5f}})};
  world.GetStateBuffer().SetLengthMeasurements(StateBuffer::LengthMeasurements, peers);
  // The flag marks the buffer as coming from a peer; the sync that follows is then refused because
  // of the drag and not because the state is the client's own.
  world.SetIsRemoteState(true);
  Manager().SyncWithWorldState();
  ASSERT_EQ(Manager().GetDistanceMeasurements().size(), 1u);
  EXPECT_LT(glm::distance(MeasurementRecords::Position(Manager().GetDistanceMeasurements()[0][1]),
                          glm::vec3(0.4f, 0.1f, 0.0f)),
            1e-4f)
      << "the dragged anchor stays with the hand";
  // The frame lets the toolchain see the grip as held before the trigger is released, which makes
  // this the cancelling kind of release.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.0f);
  logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger);
  // The list and the flag are set afresh, so the second sync stands for a new update from the peer
  // and does not depend on what the first round left in the buffer.
  world.GetStateBuffer().SetLengthMeasurements(StateBuffer::LengthMeasurements, peers);
  world.SetIsRemoteState(true);
  Manager().SyncWithWorldState();
  world.SetIsRemoteState(false);
  ASSERT_EQ(Manager().GetDistanceMeasurements().size(), 1u);
  EXPECT_LT(glm::distance(MeasurementRecords::Position(Manager().GetDistanceMeasurements()[0][1]),
                          glm::vec3(0.0f, 0.2f, 0.5f)),
            1e-4f)
      << "the peer's measurements are taken after the grip-held release";
}

TEST_F(MeasuringToolTest, AGripHeldReleaseEndsTheDragAndTheRoomStateIsTakenAgain) {
  // The arguments are first arm, vertex, second arm, so this angle starts at 90 degrees. Dragging
  // the last point to (-0.2, 0, 0) puts the arms on opposite sides of the vertex, which makes 180.
  Manager().SaveAngleMeasurement({0.2f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.2f, 0.0f});
  TipAt({0.0f, 0.2f, 0.0f});
  logic_->OnButtonPress(Hand(), nullptr, MeasuringButton::Trigger);
  ASSERT_TRUE(logic_->IsDragging());
  TipAt({-0.2f, 0.0f, 0.0f});
  EXPECT_NEAR(scene_->GetAngle(), 180.0f, 1e-2f) << "the readout follows the dragged point";
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.0f);
  EXPECT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger));
  EXPECT_FALSE(logic_->IsDragging());
  EXPECT_TRUE(Manager().GetAcceptWorldState()) << "peers' updates are applied again";
  EXPECT_TRUE(logic_->GetPoints().empty());
  ASSERT_EQ(Manager().GetAngleMeasurements().size(), 1u);
  EXPECT_NEAR(MeasurementRecords::Angle(Manager().GetAngleMeasurements()[0]), 180.0f, 1e-2f);
  // With the grip let go first, the release below is an ordinary one, and just the skip left by
  // the cancelled drag keeps it from placing a point.
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.0f);
  logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger);
  EXPECT_TRUE(logic_->GetPoints().empty()) << "the cancel skips the next placement";
}

TEST_F(MeasuringToolTest, TheThirdAngleClickStoresTheAngleAtTheSecondWithItsLabelBelowIt) {
  Manager().SetIsAngleMode(true);
  ClickAt({0.3f, 0.0f, 0.0f});
  ClickAt({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(logic_->GetAnglePointCount(), 2);
  // The third point is not clicked yet: the angle comes from the two clicks and the moving tip,
  // with arms along +x and +y.
  TipAt({0.0f, 0.3f, 0.0f});
  EXPECT_NEAR(scene_->GetAngle(), 90.0f, 1e-2f) << "the live angle";
  Click();
  EXPECT_EQ(logic_->GetAnglePointCount(), 0);
  const std::vector<MeasuringToolManager::AngleAnchor> angles = Manager().GetAngleMeasurements();
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_LT(glm::length(MeasurementRecords::Vertex(angles[0])), 1e-4f) << "the second click is the vertex";
  EXPECT_NEAR(MeasurementRecords::Angle(angles[0]), 90.0f, 1e-2f);
  ASSERT_EQ(Manager().GetAngleLabels().Size(), 1u);
  const glm::vec3 label = LabelPosition(Manager().GetAngleLabels(), 0);
  // The vertex is the origin, so the label's position must equal the offset itself.
  EXPECT_LT(glm::distance(label, LabelOffset()), 1e-4f);
  EXPECT_NEAR(project_->GetTransformation()->LocalToWorld(label).z -
                  project_->GetTransformation()->LocalToWorld(glm::vec3(0.0f)).z,
              -0.012f, 1e-4f)
      << "0.012 below the vertex in the room";
}

TEST_F(MeasuringToolTest, WithinCutPlanesATipOnTheCutAwaySideIsRefusedWithAPulse) {
  ConfigManager::SetBoolVariable("measureWithinCutplanes", true);
  // A point's side is the sign of z - 0.5. The tips at 0.4 and 0.45 give -0.1 and -0.05 and are
  // refused, while 0.6 gives +0.1 and is placed.
  project_->GetOctree()->SetCutPlaneObject(glm::vec4(0.0f, 0.0f, 1.0f, -0.5f));
  struct Case {
    float z;
    // This is the running count after the click, not what the click added, so the refused third
    // tip still expects 1.
    size_t points;
  };
  for (const Case& c : {Case{0.4f, 0}, Case{0.6f, 1}, Case{0.45f, 1}}) {
    TipAt({0.1f, 0.1f, c.z});
    Pulses();
    Click();
    EXPECT_EQ(logic_->GetPoints().size(), c.points) << "z " << c.z;
    EXPECT_FALSE(Pulses().empty()) << "z " << c.z << " pulses either way";
  }
  ConfigManager::SetBoolVariable("measureWithinCutplanes", false);
  // The tip still stands at z 0.45, the spot just refused, so the setting is the one thing that
  // differs.
  Click();
  EXPECT_EQ(logic_->GetPoints().size(), 2u) << "without the setting the plane does not refuse";
}

TEST_F(MeasuringToolTest, HidingStoresTwoPointsInProgressButDropsAngleClicks) {
  ClickAt({0.1f, 0.0f, 0.0f});
  ClickAt({0.2f, 0.0f, 0.0f});
  logic_->ToggleMeasurementsVisible();
  EXPECT_FALSE(Manager().GetShowMeasurements());
  EXPECT_EQ(Manager().GetDistanceMeasurements().size(), 1u);
  EXPECT_TRUE(logic_->GetPoints().empty());
  RadialMenuComponent* const menu = tool_->GetComponent<RadialMenuComponent>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Up), "Show Measurements");
  // The tip still stands on the anchor just stored at (0.2, 0, 0). The press is used up by showing
  // the measurements and starts no drag, so the release places a point there.
  Click();
  EXPECT_TRUE(Manager().GetShowMeasurements()) << "a trigger press shows them again";
  EXPECT_EQ(logic_->GetPoints().size(), 1u) << "hiding sets no skip";
  logic_->ToggleMeasuringMode();
  // A single angle click is in progress when the measurements are hidden; an angle needs three, so
  // nothing may be stored.
  ClickAt({0.3f, 0.0f, 0.0f});
  logic_->ToggleMeasurementsVisible();
  EXPECT_EQ(logic_->GetAnglePointCount(), 0);
  EXPECT_TRUE(Manager().GetAngleMeasurements().empty());
}

TEST_F(MeasuringToolTest, AModeSwitchKeepsThePointsAndRenamesItem2ButTheMenuSwitchDoesNot) {
  RadialMenuComponent* const menu = tool_->GetComponent<RadialMenuComponent>();
  ASSERT_NE(menu, nullptr);
  // The radial item names the mode it would switch to, whereas the readout names the current one.
  // In distance mode the item therefore reads "Angle Mode".
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Left), "Angle Mode");
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Right), "Finish Measurement");
  ClickAt({0.1f, 0.0f, 0.0f});
  ClickAt({0.2f, 0.0f, 0.0f});
  logic_->ToggleMeasuringMode();
  EXPECT_TRUE(Manager().GetIsAngleMode());
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Left), "Distance Mode");
  logic_->ToggleMeasuringMode();
  EXPECT_EQ(logic_->GetPoints().size(), 2u) << "the points survive the round trip";

  auto* const handler = dynamic_cast<MeasuringToolMenuHandler*>(tool_->GetMenuHandler());
  ASSERT_NE(handler, nullptr);
  NQ::BasicEvents::GUIAction action;
  action.action = "angle_tool";
  handler->OnEvent(action);
  EXPECT_TRUE(Manager().GetIsAngleMode());
  EXPECT_EQ(scene_->GetMode(), MeasuringToolScene::kAngleMode) << "the readout switches at once";
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Left), "Angle Mode") << "the radial item keeps its label";
  // GetMode() changes with the event, but GetLastLines() holds what was last drawn, so the new
  // heading needs a frame.
  rig_->Frame(0.02f);
  EXPECT_EQ(scene_->GetReadout().GetLastLines().front().text, "<c#00ff00ff>Angle Mode</c>");
}

TEST_F(MeasuringToolTest, TheReadoutShowsTheModeAndValuesOrLoadProject) {
  struct Case {
    const char* what;
    bool project;
    int mode;
    std::vector<ReadoutLine> lines;
  };
  // Values are shown with two decimals: 3.5 becomes 3.50 and 47.126 is rounded to 47.13. The entry
  // without a project must stay first, because cases[0] is compared again after the projects are
  // closed.
  const Case cases[] = {
      {"no project", false, 0, {{"<c#ff0000ff>Load Project</c>", "Regular", {10, 30}}}},
      {"distance",
       true,
       0,
       {{"<c#00ff00ff>Distance Mode</c>", "Regular", {10, 20}},
        {"Local: <c#a0a010ff>1.25</c>", "Regular", {10, 45}},
        {"Total: <c#a0a010ff>3.50</c>", "Regular", {10, 65}}}},
      {"angle",
       true,
       1,
       {{"<c#00ff00ff>Angle Mode</c>", "Regular", {10, 20}}, {"Angle: <c#a0a010ff>47.13</c>", "Regular", {10, 45}}}}};
  for (const Case& c : cases)
    EXPECT_EQ(MeasuringToolScene::ReadoutLines(c.project, c.mode, 1.25f, 3.5f, 47.126f), c.lines) << c.what;
  rig_->GetCore().CloseProjects();
  rig_->Frame(0.02f);
  EXPECT_EQ(scene_->GetReadout().GetLastLines(), cases[0].lines) << "redrawn every frame, also without a project";
  // Without a project the release has to return without touching one; the press then reports that
  // it did not use the event.
  logic_->OnButtonUnpress(Hand(), nullptr, MeasuringButton::Trigger);
  EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, MeasuringButton::Trigger)) << "no project, no event consumed";
}

}  // namespace
