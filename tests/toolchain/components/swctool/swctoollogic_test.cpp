// The tracing tool on a headset at project scale 0.5: chaining nodes in
// space, joining a node (and its radius on the dial), hold to end and
// move, the dial thumb blocking hover, the grip's sweep deletion, Sholl
// radius steps in the skeleton frame, hiding from elsewhere, the radial
// menu of each mode, assisted estimates that place nothing, and the radius
// dial with its readout.
#include "toolchain/components/swctool/swctoollogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cmath>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/logcapture.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "support/headsetrig.h"
#include "taskmanager/taskmanager.h"
#include "swcmanager/swcmanager.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/swctool/swctoolgeometry.h"
#include "toolchain/components/swctool/swctoolscene.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using SWCTestButton = NQ::VR::IController::Button;

class SWCToolTest : public testing::Test {
 protected:
  // The scale is set before the tool is equipped, and the closing frame gives the tool one update
  // before a test body looks at it. A failed ASSERT here makes GoogleTest skip the body but still
  // run TearDown.
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, kHand);
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->GetTransformation()->SetScale(0.5f);
    rig_->GetCore().SetProject(project_);
    tool_ = rig_->GetToolchain().EquipTool("SWCTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<SWCToolLogic>();
    scene_ = dynamic_cast<SWCToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(Skeleton(), nullptr);
    rig_->Frame(0.02f);
  }

  // Where the right hand starts, in room metres; tests return to it with MoveHand(kHand - hand_).
  static constexpr glm::vec3 kHand{0.3f, 0.0f, 1.1f};

  SWCManager* Skeleton() const { return project_->GetSWCManager(); }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  // The tip in project space, the frame in which the tests place their nodes and counting points.
  glm::vec3 Tip() const { return logic_->GetControllerTipPositionInProject(Hand()); }
  // Goes straight to the logic and leaves the rig's own trigger state alone, so a test can combine
  // it with a grip held on the rig.
  bool Press() { return logic_->OnButtonPress(Hand(), nullptr, SWCTestButton::Trigger); }
  bool Release() { return logic_->OnButtonUnpress(Hand(), nullptr, SWCTestButton::Trigger); }
  // Moves the hand by `offset` metres in the world and runs a frame.
  void MoveHand(const glm::vec3& offset, float seconds = 0.02f) {
    // Offsets add up in hand_. Posing the hand through the rig with another position would leave
    // hand_ behind, and the next MoveHand would jump.
    hand_ += offset;
    rig_->PoseHand(true, hand_);
    rig_->Frame(seconds);
  }
  size_t VertexCount() const { return Skeleton()->GetGraph().vertices.size(); }
  size_t EdgeCount() const { return Skeleton()->GetGraph().edges.size(); }
  std::string RadialLabel(int item) const {
    const RadialMenuComponent* const menu = tool_->GetComponent<RadialMenuComponent>();
    // The placeholder keeps a missing menu apart from an item whose label is empty, which several
    // tests expect.
    return menu != nullptr ? menu->GetItemLabel(item) : "<no radial menu>";
  }

  void TearDown() override {
    // A helper graph job may still be running when a test ends, so it is waited for before the
    // members are destroyed. The null check covers a SetUp that stopped before logic_ was found.
    if (logic_ != nullptr) logic_->WaitForHelperGraph();
  }
  // Counting points `spacing` project units apart along x from `start`.
  void AddCountingPoints(const glm::vec3& start, int count, float spacing) {
    // A count of 0 inserts nothing, which the pulse test relies on.
    for (int i = 0; i < count; ++i)
      project_->GetCountingPointManager()->InsertPoint(start + glm::vec3(spacing * static_cast<float>(i), 0, 0), 0);
  }
  void EnterLinkAndWaitForTheGraph() {
    logic_->SetMode(SWCToolMode::Link);
    // Waiting only ends the job. The task manager's Update after it passes on what the finished
    // job left, so the graph is ready when this returns.
    logic_->WaitForHelperGraph();
    TaskManager::GetInstance().Update();
  }
  // Runs frames of 10 ms until `done` holds or `frames` (two seconds) passed.
  bool FramesUntil(const std::function<bool()>& done, int frames = 200) {
    // The sleep gives background jobs real time, while the frame passes zero seconds so that hold
    // and rest timers do not advance. The condition is read once more at the end, so one that
    // turns true in the last frame still counts.
    for (int frame = 0; frame < frames && !done(); ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      rig_->Frame(0.0f);
    }
    return done();
  }

  // Declared first and therefore destroyed last, after tool_ has dropped its reference. The plain
  // pointers below are not deleted by the fixture.
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  SWCToolLogic* logic_ = nullptr;
  SWCToolScene* scene_ = nullptr;
  glm::vec3 hand_ = kHand;
};

// Helper nodes hover within 1 skeleton unit: 0.5 m at scale 0.5, so the
// linking tests keep their nodes 3 units (1.5 m) apart.
constexpr float kSWCLinkSpacing = 3.0f;
// Has to follow kSWCLinkSpacing and the scale set in SetUp, since one step must carry the tip from
// one counting point onto the next.
constexpr float kSWCLinkStepMetres = 1.5f;

TEST_F(SWCToolTest, APathStartsOnAHelperNodeGrowsByClicksAndAClickOnItAcceptsIt) {
  // The first point lies at the tip itself, so node 0 is under the cursor without moving the hand;
  // nodes 1 and 2 follow along x.
  AddCountingPoints(Tip(), 3, kSWCLinkSpacing);
  EnterLinkAndWaitForTheGraph();
  ASSERT_EQ(Skeleton()->GetHelperNodeCount(), 3);
  EXPECT_EQ(RadialLabel(RadialDirection::Up), "Hide Graph");
  EXPECT_EQ(RadialLabel(RadialDirection::Left), "Disable Linking Mode");
  // Hovering is worked out during a frame, so one has to run after the graph is ready and before
  // the press.
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetHoveredNode(), 0);
  Press();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::LinkPath);
  EXPECT_EQ(logic_->GetPathStartMarker(), 0);
  EXPECT_EQ(RadialLabel(RadialDirection::Left), "Delete Current Trace ");
  EXPECT_EQ(RadialLabel(RadialDirection::Right), "Accept Current Trace");
  Release();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::LinkPath) << "the start clicked again alone does nothing";
  EXPECT_EQ(logic_->GetPathIds(), (std::vector<int64_t>{0}));
  MoveHand(glm::vec3(kSWCLinkStepMetres, 0.0f, 0.0f));
  ASSERT_EQ(logic_->GetHoveredNode(), 1);
  Press();
  Release();
  EXPECT_EQ(logic_->GetPathIds(), (std::vector<int64_t>{0, 1}));
  EXPECT_FALSE(Skeleton()->IsTempTraceEmpty()) << "the route joins the trace";
  // Steps back onto node 0, which is already on the path, so the next click accepts the trace
  // instead of extending it.
  MoveHand(glm::vec3(-kSWCLinkStepMetres, 0.0f, 0.0f));
  Press();
  Release();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Link) << "a path node clicked again accepts the path";
  // Only a lower bound, because the route between two nodes may bring further vertices with it.
  EXPECT_GE(VertexCount(), 2u);
  EXPECT_EQ(RadialLabel(RadialDirection::Right), "");
}

// A preview runs to a node off the path only: pointing back at the start
// or at a node the path already holds shows no route.
TEST_F(SWCToolTest, PointingAtTheStartOrANodeOfThePathStartsNoPreview) {
  AddCountingPoints(Tip(), 3, kSWCLinkSpacing);
  EnterLinkAndWaitForTheGraph();
  rig_->Frame(0.02f);
  Press();
  Release();
  ASSERT_EQ(logic_->GetMode(), SWCToolMode::LinkPath);
  const auto previewed = [this] { return !Skeleton()->GetOnTheFlyTrace().empty(); };
  // 1.5 m along z is 3 project units, outside the hover reach of every node, so coming back starts
  // a new hover instead of continuing the old one.
  const glm::vec3 away(0.0f, 0.0f, kSWCLinkStepMetres);
  const glm::vec3 step(kSWCLinkStepMetres, 0.0f, 0.0f);
  MoveHand(away);
  MoveHand(-away);
  ASSERT_EQ(logic_->GetHoveredNode(), 0);
  // Five frames of at least 10 ms each give an unwanted preview time to appear. The wait on node 1
  // below is the control that shows previews do arrive in this setup.
  EXPECT_FALSE(FramesUntil(previewed, 5)) << "the start node";
  MoveHand(step);
  ASSERT_EQ(logic_->GetHoveredNode(), 1);
  ASSERT_TRUE(FramesUntil(previewed)) << "a node off the path is previewed";
  Press();
  Release();
  ASSERT_EQ(logic_->GetPathIds(), (std::vector<int64_t>{0, 1}));
  // Each offset is relative to the node the hand is at: zero returns to node 1 in the first pass,
  // and -step then goes from node 1 to node 0 in the second.
  for (const glm::vec3& back : {glm::vec3(0.0f), -step}) {
    MoveHand(away);
    MoveHand(back - away);
    EXPECT_FALSE(FramesUntil(previewed, 5)) << "node " << logic_->GetHoveredNode() << " of the path";
  }
  EXPECT_EQ(logic_->GetHoveredNode(), 0);
}

TEST_F(SWCToolTest, AcceptingFromTheRadialMenuReturnsToTheLinkItems) {
  AddCountingPoints(Tip(), 2, kSWCLinkSpacing);
  EnterLinkAndWaitForTheGraph();
  rig_->Frame(0.02f);
  Press();
  Release();
  MoveHand(glm::vec3(kSWCLinkStepMetres, 0.0f, 0.0f));
  Press();
  Release();
  // Called directly in place of the menu selection, with nodes 0 and 1 on the path.
  logic_->AcceptTrace();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Link);
  EXPECT_EQ(RadialLabel(RadialDirection::Left), "Disable Linking Mode");
  EXPECT_EQ(RadialLabel(RadialDirection::Down), "Undo Trace Step") << "item 1 stays as it was";
}

TEST_F(SWCToolTest, APreviewWithoutARouteSaysSoUnlessLinkingIsDirect) {
  for (const bool direct : {false, true}) {
    // Graph, counting points and the tool's own state are all cleared, or the second pass would
    // build on the nodes of the first. The hand also has to return, because the previous pass left
    // it 1.5 m away in both x and z.
    Skeleton()->ClearHelperGraph();
    project_->GetCountingPointManager()->EraseAllPoints();
    logic_->ClearHelperGraph();
    MoveHand(kHand - hand_);
    // Neighbours closer than the radius only: no edge between the nodes.
    Skeleton()->SetHelperGraphRadius(1.0f);
    // The nodes are 3 units apart and the radius is 1, so a search of the graph finds no way
    // across. Direct linking needs no edge between them.
    Skeleton()->SetIsDirectLinkingEnabled(direct);
    AddCountingPoints(Tip(), 2, kSWCLinkSpacing);
    EnterLinkAndWaitForTheGraph();
    rig_->Frame(0.02f);
    Press();
    Release();
    ASSERT_EQ(logic_->GetMode(), SWCToolMode::LinkPath);
    MoveHand(glm::vec3(kSWCLinkStepMetres, 0.0f, 0.0f));
    // With direct linking the condition must never hold, so that pass runs through all 200 frames,
    // about two seconds, before it reports false.
    const bool said = FramesUntil([this] { return logic_->IsPathNotFound(); });
    EXPECT_EQ(said, !direct) << (direct ? "direct linking" : "graph routes");
    MoveHand(glm::vec3(0.0f, 0.0f, kSWCLinkStepMetres));
    EXPECT_FALSE(logic_->IsPathNotFound()) << "leaving the node clears the flag";
    // Drops the unfinished path so that the next pass does not begin in LinkPath.
    logic_->DeleteTrace();
  }
}

// The points form rows of 64 with 2 units between neighbours: i = 65 lands at (2, 2, 40). Whether
// the job is still running at each check depends on the machine, so the test accepts both courses
// and pins down only the final mode.
TEST_F(SWCToolTest, AModeAskedForWhileTheGraphIsBuiltIsTakenWhenTheJobEnds) {
  // Enough close points to keep the job busy for a while.
  for (int i = 0; i < 2000; ++i)
    project_->GetCountingPointManager()->InsertPoint(
        glm::vec3(2.0f * static_cast<float>(i % 64), 2.0f * static_cast<float>(i / 64), 40.0f), 0);
  logic_->SetMode(SWCToolMode::Link);
  // The second condition covers a job so quick that no frame caught it computing.
  ASSERT_TRUE(FramesUntil([this] { return logic_->IsGraphComputing(); }) || logic_->GetMode() == SWCToolMode::Link);
  logic_->SetMode(SWCToolMode::Sholl);
  logic_->SetMode(SWCToolMode::EditType);
  // The refusal can be checked only while the job is running. If it has already ended, both
  // requests are applied in turn and the final mode is EditType all the same.
  if (logic_->IsGraphComputing()) {
    EXPECT_EQ(logic_->GetMode(), SWCToolMode::Link) << "refused while the job runs";
  }
  logic_->WaitForHelperGraph();
  TaskManager::GetInstance().Update();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::EditType) << "the last request wins";
}

TEST_F(SWCToolTest, TheGraphsResultPulsesOnceAndNotAtAllWithoutCountingPoints) {
  for (const int points : {0, 4}) {
    logic_->ClearHelperGraph();
    project_->GetCountingPointManager()->EraseAllPoints();
    // Far from the hand: no hover pulses.
    AddCountingPoints(Tip() + glm::vec3(0.0f, 0.0f, 40.0f), points, kSWCLinkSpacing);
    // Empties the list of pulses collected so far, so the count below covers only those from
    // building the graph.
    rig_->TakePulses(true);
    EnterLinkAndWaitForTheGraph();
    // Several frames run so that a pulse repeated on each frame would push the count above one.
    for (int frame = 0; frame < 3; ++frame) rig_->Frame(0.02f);
    EXPECT_EQ(rig_->TakePulses(true).size(), points == 0 ? 0u : 1u) << points << " points";
  }
  // The connections are the first argument and the nodes the second.
  EXPECT_EQ(SWCToolLogic::GraphMessage(120, 40), "Calculation complete. Found 120 connections between 40 nodes.");
}

TEST_F(SWCToolTest, PressesInEmptySpaceChainNewNodes) {
  for (int press = 0; press < 4; ++press) {
    EXPECT_FALSE(Press()) << "the radial menu still sees the trigger";
    Release();
    EXPECT_EQ(logic_->GetMode(), SWCToolMode::Trace);
    // The tip has to leave the node just placed, or the next press would land on that node and add
    // nothing. The four presses make nodes 1 to 4 and an edge from each to the one before it,
    // hence three edges.
    MoveHand(glm::vec3(0.05f, 0.0f, 0.0f));
  }
  EXPECT_EQ(VertexCount(), 4u);
  EXPECT_EQ(EdgeCount(), 3u);
  // A vertex holds its radius in x and its position in y, z and w.
  const glm::vec4 last = Skeleton()->GetVertex(logic_->GetCurrentNode(), true);
  EXPECT_NEAR(last.x, SWCToolGeometry(*project_).WorldToSkeletonRadius(0.003f), 1e-6f)
      << "the cursor's radius (dial step 1) in skeleton units";
}

// A press on the node the trace stands at asks for no edge: an edge from a
// node to itself is refused with an error line, one each press.
TEST_F(SWCToolTest, APressOnTheTracesOwnNodeAddsNothingAndLogsNoError) {
  Press();
  Release();
  ASSERT_EQ(logic_->GetMode(), SWCToolMode::Trace);
  const int64_t node = logic_->GetCurrentNode();
  // The node was placed after the last hover check, so a frame is needed before the cursor is seen
  // to rest on it.
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetHoveredNode(), node) << "the cursor rests on the node it placed";
  // Starts after the first press, so the text covers only the press on the trace's own node.
  testing_support::LogCapture log;
  Press();
  Release();
  EXPECT_EQ(logic_->GetCurrentNode(), node);
  EXPECT_EQ(VertexCount(), 1u);
  EXPECT_EQ(EdgeCount(), 0u);
  EXPECT_EQ(log.Text().find("refused"), std::string::npos) << log.Text();
}

TEST_F(SWCToolTest, APressOnANodeJoinsTheTraceAndTurnsTheDialToItsRadiusUnlessLocked) {
  for (const bool locked : {false, true}) {
    ConfigManager::SetBoolVariable("lockRadiusR", locked);
    const int before = scene_->GetRadiusStep();
    const float radius = 0.02f;
    // The offset of 0.001 units is half a millimetre in the room, so the node is practically at
    // the tip.
    const int64_t node = Skeleton()->InsertPoint(Tip() + glm::vec3(0.001f, 0.0f, 0.0f), radius, 3);
    rig_->Frame(0.02f);
    ASSERT_EQ(logic_->GetHoveredNode(), node);
    ASSERT_EQ(logic_->GetMode(), SWCToolMode::Hover);
    Press();
    Release();
    EXPECT_EQ(logic_->GetMode(), SWCToolMode::Trace);
    EXPECT_EQ(logic_->GetCurrentNode(), node);
    // The dial's step follows at its next update, while the thumb rests.
    rig_->Touch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.02f);
    rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.02f);
    const SWCToolGeometry geometry(*project_);
    // One dial step is 0.003 m, hence the factor 333.33. A radius of 0.02 units at scale 0.5 is
    // 0.01 m, or 3.33 steps, which is cut to 3.
    const int adopted = static_cast<int>(geometry.SkeletonToWorldRadius(radius) * 333.33334f);
    EXPECT_EQ(scene_->GetRadiusStep(), locked ? before : adopted) << (locked ? "locked" : "unlocked");
    // Ends the trace, removes the node and moves the hand 0.1 m away, so the second pass starts in
    // empty space with nothing selected.
    logic_->FinishSegment();
    Skeleton()->DeletePoint(node);
    MoveHand(glm::vec3(0.0f, 0.1f, 0.0f));
  }
}

TEST_F(SWCToolTest, HoldingOnANodeEndsTheTraceThenMovesTheNodeUntilRelease) {
  const int64_t node = Skeleton()->InsertPoint(Tip(), 0.01f, 0);
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetMode(), SWCToolMode::Hover);
  Press();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Trace);
  // 49 frames of 0.02 s add up to 0.98 s, just short of the one-second hold; the next 0.03 s
  // brings it to 1.01 s.
  for (int frame = 0; frame < 49; ++frame) rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Trace) << "not yet a second";
  rig_->Frame(0.03f);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Hover);
  EXPECT_EQ(logic_->GetCurrentNode(), -1);
  // The hold acts in two stages: the frame that passes one second ends the trace and returns to
  // Hover, and only the frame after it starts the move.
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Move);
  for (int step = 0; step < 5; ++step) MoveHand(glm::vec3(0.0f, 0.004f, 0.0f));
  const glm::vec4 moved = Skeleton()->GetVertex(node, true);
  // The hand rose 0.02 m, which is 0.04 units. A node that stayed behind would fail this limit,
  // while one that trails the tip by a step or two passes.
  EXPECT_LT(glm::distance(glm::vec3(moved.y, moved.z, moved.w), Tip()), 0.02f) << "the node followed the tip";
  Release();
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Idle);
  EXPECT_EQ(VertexCount(), 1u);
}

TEST_F(SWCToolTest, TheThumbOnTheDialHoversNothingExceptInDeleteMode) {
  const int64_t node = Skeleton()->InsertPoint(Tip(), 0.01f, 0);
  // The touch is never lifted, so the hover at the end happens with the thumb still on the dial.
  logic_->OnButtonTouch(Hand(), nullptr, SWCTestButton::Touchpad);
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetHoveredNode(), -1);
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetMode(), SWCToolMode::Delete);
  // The first frame after the grip only changes the mode; this second one finds the node under the
  // tip.
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetHoveredNode(), node);
}

TEST_F(SWCToolTest, AGripSweepWithTheTriggerDownDeletesEachNodeAndTheReleaseFinishesTheTrace) {
  Press();
  Release();
  ASSERT_EQ(logic_->GetMode(), SWCToolMode::Trace);
  // Takes the tip 0.4 units away from the first trace node, which keeps that node out of the
  // sweep.
  MoveHand(glm::vec3(0.0f, 0.0f, 0.2f));
  std::vector<int64_t> swept;
  for (int i = 0; i < 3; ++i)
    swept.push_back(Skeleton()->InsertPoint(Tip() + glm::vec3(0.08f * static_cast<float>(i + 1), 0.0f, 0.0f), 0.005f, 0));
  ASSERT_EQ(VertexCount(), 4u);
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetMode(), SWCToolMode::Delete);
  EXPECT_EQ(logic_->GetCurrentNode(), -1) << "entering Delete finishes the segment";
  Press();
  // 30 steps of 0.005 m make 0.15 m, or 0.3 units. The nodes lie 0.08, 0.16 and 0.24 units from
  // the start, so the tip passes all three, and the steps are short enough not to jump over one.
  for (int step = 0; step < 30; ++step) MoveHand(glm::vec3(0.005f, 0.0f, 0.0f));
  Release();
  EXPECT_EQ(VertexCount(), 1u) << "the three swept nodes are gone, the first trace node stays";
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_NE(logic_->GetMode(), SWCToolMode::Delete);
  EXPECT_NE(logic_->GetMode(), SWCToolMode::Trace) << "the trace was finished";
}

TEST_F(SWCToolTest, TheShollRadiusStepsByTheIntervalInTheSkeletonFrame) {
  struct Case {
    const char* what;
    float skeletonScale;
  };
  ConfigManager::SetIntVariable("shollRadiusInterval", 10);
  // One project unit is now 0.01 m, so moving 24 units takes 0.24 m of hand movement instead of 12
  // m.
  project_->GetTransformation()->SetScale(0.01f);
  for (const Case& c : {Case{"identity skeleton", 1.0f}, Case{"skeleton twice the project", 2.0f}}) {
    Skeleton()->SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(c.skeletonScale)));
    const int64_t origin = Skeleton()->InsertPoint(Tip(), 1.0f, 1);
    logic_->SetMode(SWCToolMode::Sholl);
    rig_->Frame(0.02f);
    ASSERT_EQ(logic_->GetHoveredNode(), origin) << c.what;
    // The trigger is held on the rig so that the frames themselves see it down while the hand
    // moves.
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
    ASSERT_EQ(Skeleton()->GetShollOrigin().id, origin) << c.what;
    // 24 skeleton units out: 24 k project units, 24 k s metres.
    MoveHand(glm::vec3(24.0f * c.skeletonScale * 0.01f, 0.0f, 0.0f));
    // At a distance of 24 with an interval of 10 the radius settles on 20. With the doubled
    // skeleton the hand travels 0.48 m, but that is still 24 skeleton units and gives the same
    // result.
    EXPECT_FLOAT_EQ(Skeleton()->GetShollRadius(), 20.0f) << c.what;
    EXPECT_EQ(logic_->GetShollLabel(), "20 units") << c.what;
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
    MoveHand(-hand_ + kHand);
    // Without the removal the next pass would have two nodes near the tip and could hover the old
    // one.
    Skeleton()->DeletePoint(origin);
  }
}

// The release in Sholl mode writes the table and arms the capture of the
// next frame, which is saved beside it under the same name.
TEST_F(SWCToolTest, AShollReleaseSavesTheNextFrameBesideTheTable) {
  CaptureManager& capture = *rig_->GetCore().GetCaptureManager();
  const int64_t origin = Skeleton()->InsertPoint(glm::vec3(0.0f), 1.0f, 1);
  // The edge runs from 7 units out to the origin, so it crosses the sphere of radius 5 set below.
  Skeleton()->InsertEdge(Skeleton()->InsertPoint(glm::vec3(7.0f, 0.0f, 0.0f), 1.0f, 1), origin);
  Skeleton()->SetShollOrigin(origin);
  Skeleton()->SetShollRadius(5.0f);
  logic_->SetMode(SWCToolMode::Sholl);
  ASSERT_TRUE(Release());
  const auto receiver = std::dynamic_pointer_cast<CallbackCaptureReceiver>(capture.GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetSize(), glm::ivec2(1024));
  EXPECT_TRUE(capture.GetIsThumbnailCapture());
  const boost::filesystem::path documents = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Documents);
  // Reads everything in the documents folder. Exactly one entry is expected, and its name later
  // gives the name of the picture.
  std::vector<boost::filesystem::path> tables(boost::filesystem::directory_iterator(documents), {});
  ASSERT_EQ(tables.size(), 1u);

  // A small grey frame is pushed by hand in place of a rendered one. It is only 8 by 8, yet the
  // saved picture must come out at 1024 a side.
  Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
  std::fill_n(frame.GetData(), Raster::GetLengthFor(Raster::RGB8, frame.GetSize()), uint8_t{200});
  receiver->PushFrame(frame);
  EXPECT_FALSE(capture.GetIsThumbnailCapture());
  // The picture is written by a task, so its file can be looked for only once all tasks are done.
  TaskManager::GetInstance().WaitForAll();
  boost::filesystem::path picture = tables[0];
  picture.replace_extension(".png");
  ASSERT_TRUE(boost::filesystem::exists(picture)) << picture;
  std::ifstream in(picture.string(), std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // In a PNG the width and height occupy bytes 16 to 23, after the signature, the chunk length and
  // the chunk name, so more than 24 bytes must exist before they are read.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The header's width and height, big-endian: 1024 = 0x400.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x04\0\0\0\x04\0", 8));
}

TEST_F(SWCToolTest, HidingTheSkeletonElsewhereSwitchesToHiddenAndShowingItBack) {
  // Changes the skeleton itself and not the tool, which notices the difference on its next frame.
  Skeleton()->SetShowSWC(false);
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Hidden);
  EXPECT_EQ(RadialLabel(RadialDirection::Up), "Show Traces");
  EXPECT_EQ(RadialLabel(RadialDirection::Right), "");
  Skeleton()->SetShowSWC(true);
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Idle);
  EXPECT_EQ(RadialLabel(RadialDirection::Up), "Hide Traces");
  EXPECT_EQ(RadialLabel(RadialDirection::Left), "Enable Linking Mode");
  EXPECT_EQ(RadialLabel(RadialDirection::Right), "Finish Current Segment");
}

TEST_F(SWCToolTest, AnEstimateWithoutStructurePlacesNoNodeInIdleOrTrace) {
  ConfigManager::SetIntVariable("assistedTracingCh.R", 1);
  const std::vector<uint8_t> saturated(512 * 512, 255);
  // Hands the patch straight to the logic, with no frame rendered. All 255 is the input whose
  // estimate has no finite radius, and the press that follows must then leave the skeleton empty.
  logic_->TakePatch(saturated.data());
  EXPECT_FALSE(std::isfinite(logic_->GetCursorRadius()));
  Press();
  Release();
  EXPECT_EQ(VertexCount(), 0u);
  EXPECT_EQ(logic_->GetMode(), SWCToolMode::Idle);
  // Settings are reached through static calls and TearDown does not reset them, so the test puts
  // the channel back to 0 itself.
  ConfigManager::SetIntVariable("assistedTracingCh.R", 0);
}

TEST_F(SWCToolTest, AnEstimatePutsTheTargetOnTheStructureWithItsRadius) {
  ConfigManager::SetIntVariable("assistedTracingCh.R", 2);
  ConfigManager::SetFloatVariable("patchSizeR", 0.4f);
  std::vector<uint8_t> patch(512 * 512, 0);
  // A disc of radius 20 about the patch centre (256, 256).
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x)
      if ((x - 256) * (x - 256) + (y - 256) * (y - 256) < 400) patch[y * 512 + x] = 200;
  logic_->TakePatch(patch.data());
  const float side = 0.2f;  // half the patch size
  // The zero in w turns the controller's -z axis without adding its position. Normalising removes
  // the length that the project scale gives it.
  const glm::vec3 forward = glm::normalize(glm::vec3(logic_->GetControllerPoseInProject(Hand()) * glm::vec4(0, 0, -1, 0)));
  EXPECT_LT(glm::distance(logic_->GetAssistedTarget(), Tip() + 0.5f * side * forward), 1e-4f)
      << "the patch centre lies half its side ahead of the tip";
  const float pixels = std::sqrt(20.0f * 19.0f);
  // The 512 pixels span 0.2 units, so a radius of 19.49 pixels is about 0.0076 units and, at scale
  // 0.5, 0.0038 m.
  EXPECT_NEAR(logic_->GetCursorRadius(), side * pixels / 512.0f * 0.5f, 1e-5f) << "world metres at scale 0.5";
  ConfigManager::SetIntVariable("assistedTracingCh.R", 0);
}

TEST_F(SWCToolTest, TheCutPlaneFollowsTheControllerThroughATurnedProject) {
  // Project and controller are turned about different axes, so a plane left in the wrong frame, or
  // rotations applied in the wrong order, would give another normal.
  project_->GetTransformation()->SetRotation(glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.0f, 0.0f, 1.0f)));
  rig_->PoseHand(true, kHand, glm::rotate(glm::mat4(1.0f), 1.1f, glm::vec3(1.0f, 0.0f, 0.0f)));
  ConfigManager::SetBoolVariable("swcCutR", true);
  rig_->Frame(0.02f);
  // The cut is switched on for a single frame; the plane set during it is still in the list
  // afterwards.
  ConfigManager::SetBoolVariable("swcCutR", false);
  const std::vector<glm::vec4> planes = project_->GetPlaneList();
  ASSERT_FALSE(planes.empty());
  const glm::vec4 plane = planes.front();
  const glm::mat4 world = logic_->GetControllerWorldMatrix(Hand());
  // The controller's position is the fourth column of its world matrix, brought into project space
  // because the planes are stored there.
  const glm::vec3 position(glm::inverse(project_->GetTransformation()->GetTransform()) * world[3]);
  EXPECT_NEAR(glm::dot(glm::vec3(plane), position) + plane.w, 0.0f, 1e-4f) << "the controller lies on the plane";
  // Only the rotation applies to a normal, so w is 0. A dot product of 1 between unit vectors
  // means they also point the same way, which a flipped plane would fail.
  const glm::vec3 normal = glm::normalize(glm::vec3(project_->GetTransformation()->GetRotation() * glm::vec4(glm::vec3(plane), 0.0f)));
  EXPECT_NEAR(glm::dot(normal, -glm::normalize(glm::vec3(world[1]))), 1.0f, 1e-4f)
      << "in the room the normal is the controller's -y";
}

// Runs without the rig because the parser is static. The id must be a number all the way to the
// colon: "7y" reads 0 and not 7, while "12" with no colon still counts.
TEST(SWCToolTypesTest, TheFirstEntrysIdIsTheNodeTypeAndAWordReadsZero) {
  struct Case {
    const char* types;
    int type;
  };
  for (const Case& c : {Case{"0:undefined;1:soma;2:axon", 0}, Case{"3:dend;4:apic", 3}, Case{"12", 12},
                        Case{"x:bad;1:soma", 0}, Case{"", 0}, Case{"7y:odd", 0}})
    EXPECT_EQ(SWCToolLogic::FirstSWCType(c.types), c.type) << c.types;
}

TEST_F(SWCToolTest, TheRadiusDialStartsAtOneThenReadsItsAngleAndTurnsOnlyAfterARest) {
  EXPECT_EQ(scene_->GetRadiusStep(), 1);
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  // An eighth of a turn is 6.25 of 50 steps, cut to 6, and the dial counts from 1, so it reads 7.
  EXPECT_EQ(scene_->GetRadiusStep(), 7) << "pi/4 is step 6 of 50";
  // A finger circling before 0.3 s of rest does not turn the dial.
  for (int frame = 0; frame < 10; ++frame) {
    const float angle = 0.3f * static_cast<float>(frame);
    rig_->SetStick(true, 0.9f * glm::vec2(std::cos(angle), std::sin(angle)));
    rig_->Frame(0.02f);
  }
  EXPECT_EQ(scene_->GetRadiusStep(), 7);
  // A step set from code has to survive the next frame even though the thumb still touches the
  // pad, here with the stick centred and no time passing.
  scene_->SetRadiusStep(10);
  rig_->SetStick(true, glm::vec2(0.0f));
  rig_->Frame(0.0f);
  EXPECT_EQ(scene_->GetRadiusStep(), 10);
  rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  // A rest, then a quarter turn of the finger: the dial follows unless the
  // hand's radius is locked.
  for (const bool locked : {false, true}) {
    ConfigManager::SetBoolVariable("lockRadiusR", locked);
    rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
    rig_->Touch(true, NQ::OpenVR::kAxis0Button);
    // 20 frames of 0.02 s are 0.4 s of rest, beyond the 0.3 s the dial asks for; the circling
    // above lasted only 0.2 s.
    for (int frame = 0; frame < 20; ++frame) rig_->Frame(0.02f);
    const int rested = scene_->GetRadiusStep();
    for (int frame = 1; frame <= 10; ++frame) {
      // Ten steps of 0.157 make about 1.57 radians, a quarter turn, spread over frames so that the
      // finger moves gradually.
      const float angle = 0.157f * static_cast<float>(frame);
      rig_->SetStick(true, 0.9f * glm::vec2(std::cos(angle), std::sin(angle)));
      rig_->Frame(0.02f);
    }
    if (locked)
      EXPECT_EQ(scene_->GetRadiusStep(), rested) << "a locked dial never turns";
    else
      EXPECT_NE(scene_->GetRadiusStep(), rested) << "the control: unlocked, the turn moves the dial";
    // Lifting the thumb ends the contact, so the next pass has to rest again before its turn can
    // count.
    rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.02f);
  }
  ConfigManager::SetBoolVariable("lockRadiusR", false);
}

TEST_F(SWCToolTest, TheReadoutShowsTheRadiusInSkeletonUnitsWhileTheThumbRestsUnlessLocked) {
  for (const bool locked : {false, true}) {
    ConfigManager::SetBoolVariable("lockRadiusR", locked);
    scene_->SetRadiusStep(10);
    rig_->Touch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.02f);
    rig_->Frame(0.02f);
    // Step 10 is 0.03 m in the room, which at scale 0.5 is 0.06 project units; dividing by the
    // skeleton's own scale gives skeleton units.
    const std::string expected =
        locked ? "" : SWCToolScene::RadiusReadoutText(0.06f / SWCToolGeometry(*project_).skeletonScale, project_->GetProjectUnit());
    EXPECT_EQ(scene_->GetReadoutText(), expected) << (locked ? "locked" : "unlocked");
    rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.02f);
    // Lifting the thumb must clear the text on the next frame, whether or not the dial is locked.
    EXPECT_EQ(scene_->GetReadoutText(), "");
  }
  EXPECT_EQ(SWCToolScene::RadiusReadoutText(0.06f, "um"), "<c#555555ff><b>Radius:</b></c> 0.06 <b>um</b>");
}

}  // namespace
