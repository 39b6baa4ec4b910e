// Two engines in one room through the real session server: the program's
// own "serve" command runs as a child, engine A (the desktop viewer) and
// engine B (on the Oculus stand-in) find it by name and join it, each
// driven by its whole frame loop. What B's hands and tools do reaches A's
// world state through the server, and A's Toolchain::Draw shows them; what
// B's ROI tool does to the box and the masks of a project both have open
// reaches A's ROI and A's renderer, and a cut and a look B gives that
// project show in A's desktop view.
//
// The server binds its fixed ports, so the test runs only in a network
// namespace of its own: ctest starts it through run_isolated.sh with the
// program's path in VELQUOR_TOOL_ROOM_SERVER; without it the test skips.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avatarmanager/avatarseat.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/drawings/drawingnodes.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/transferfunction.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqvr/oculusvr/oculusvr.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/aheadview.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/standinoculus.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "vqapplication.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using ToolRoomRecord = StateSync::GlobalStateRecord;
using testing_support::IsClearedPixel;

constexpr const char* kToolRoomName = "T";
constexpr float kToolRoomFrameSeconds = 0.011f;
// Frames while a view settles, which takes seconds of the engines' clock.
constexpr float kSettlingFrameSeconds = 0.1f;
constexpr int kToolRoomTarget = 64;
// B's hands in the stand-in's y-up tracking space (engine space turns
// (x, y, z) into (x, -z, y)): the left hand half a metre ahead of B's
// tracking origin and to its right, the right hand 1.5 m to the right and
// a metre behind. The views the test draws of one hand (and of the world
// origin, where an identity hand would be) do not see the other.
const glm::vec3 kToolRoomLeftHand{0.5f, 0.0f, -0.5f};
const glm::vec3 kToolRoomRightHand{1.5f, 0.0f, 1.0f};
// The project both engines open, each its own copy, under one name.
constexpr const char* kToolRoomProject = "roomcube";
// Metres per project unit of B's project: the 8-voxel cube is 0.1 m wide.
constexpr float kToolRoomProjectScale = 0.0125f;

// The voxels of a mask texture, read back.
std::vector<uint16_t> ToolRoomMaskVoxels(const VolumeTexture& texture) {
  const glm::ivec3 size = texture.GetSize();
  std::vector<uint16_t> voxels(static_cast<size_t>(size.x) * size.y * size.z);
  glGetTextureImage(texture.GetTextureID(), 0, GL_RED, GL_UNSIGNED_SHORT,
                    static_cast<GLsizei>(voxels.size() * sizeof(uint16_t)), voxels.data());
  return voxels;
}

// `velquor serve --name T` as a child process: started, then waited for
// until it says it serves; stopped with SIGTERM (killed when it does not
// end within two seconds) when the object goes.
class ToolRoomServer {
 public:
  explicit ToolRoomServer(const std::string& program) {
    int output[2];
    if (::pipe(output) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const char* argv[] = {program.c_str(), "serve", "--name", kToolRoomName, nullptr};
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    m_output = ::fdopen(output[0], "r");
    char line[256];
    if (m_pid > 0 && m_output != nullptr && std::fgets(line, sizeof line, m_output) != nullptr) {
      m_serving = std::string(line).find("serving") != std::string::npos;
    }
  }
  ~ToolRoomServer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      const auto end = std::chrono::steady_clock::now() + 2s;
      while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
          ::kill(m_pid, SIGKILL);
          ::waitpid(m_pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(10ms);
      }
    }
    if (m_output != nullptr) std::fclose(m_output);
  }
  ToolRoomServer(const ToolRoomServer&) = delete;
  ToolRoomServer& operator=(const ToolRoomServer&) = delete;

  bool Serving() const { return m_serving; }

 private:
  pid_t m_pid = -1;
  FILE* m_output = nullptr;
  bool m_serving = false;
};

class ToolRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("VELQUOR_TOOL_ROOM_SERVER");
    if (program == nullptr) GTEST_SKIP() << "runs in a network namespace of its own (ctest toolchain.toolroom)";
    ASSERT_TRUE(context_.Valid());
    server_ = std::make_unique<ToolRoomServer>(program);
    ASSERT_TRUE(server_->Serving());
    for (vqApplication* app : {&a_, &b_}) {
      testing_support::PrepareTestApplication(*app);
      ASSERT_EQ(app->Init(), 0);
    }
    runtime_.TrackHands(true, true);
    runtime_.tracking.handPoses[NQ::Oculus::kLeftHand].position = kToolRoomLeftHand;
    runtime_.tracking.handPoses[NQ::Oculus::kRightHand].position = kToolRoomRightHand;
    b_.SetVR(std::make_shared<NQ::OculusVR>(runtime_));
    Join(a_);
  }
  void TearDown() override {
    for (vqApplication* app : {&a_, &b_}) {
      if (!app->IsInitialised()) continue;
      app->GetCore()->GetMultiplayerClient()->Disconnect();
      app->Free();
    }
  }

  // Finds the room by its name, as the room list does, and enters it.
  void Join(vqApplication& app) {
    MultiplayerClient* client = app.GetCore()->GetMultiplayerClient();
    client->Init();
    client->DiscoverLocalServers();
    ServerInfo room;
    ASSERT_TRUE(StepUntil([&] {
      for (const ServerInfo& server : client->GetLocalServerList())
        if (server.name == kToolRoomName) room = server;
      return !room.name.empty();
    }, "the room's discovery reply"));
    client->Connect(room, "");
    ASSERT_TRUE(StepUntil([&] { return client->GetUserId() >= 0; }, "a slot in the room"));
  }
  // One frame of both engines.
  void Step(float seconds = kToolRoomFrameSeconds) {
    for (vqApplication* app : {&a_, &b_})
      if (app->IsInitialised()) app->Update(seconds);
    std::this_thread::sleep_for(2ms);
  }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::WaitUntil([&] {
      Step();
      return condition();
    }, 20s, what);
  }

  StateSync::WorldState& WorldOfA() { return *a_.GetCore()->GetWorldState(); }
  int32_t SlotOf(vqApplication& app) { return app.GetCore()->GetMultiplayerClient()->GetUserId(); }
  glm::mat4 HandInA(int32_t user, bool right) {
    const size_t base = right ? ToolRoomRecord::HandleTransformsSecond : ToolRoomRecord::HandleTransformsFirst;
    return WorldOfA().GetField<glm::mat4>(base + static_cast<size_t>(user) * ToolRoomRecord::kMat4Bytes);
  }
  std::string ToolNameInA(int32_t user, bool right) {
    std::vector<std::string> names;
    WorldOfA().GetStateBuffer().ReadSection(right ? StateBuffer::SecondToolNames : StateBuffer::FirstToolNames,
                                             names);
    return static_cast<size_t>(user) < names.size() ? names[static_cast<size_t>(user)] : "";
  }
  // Whether A's world state has B's left hand where B's toolchain shares
  // it: its world position, less the seat offset in mirror mode.
  bool AHasBsLeftHand() {
    const NQ::VR::IControllerPtr left = b_.GetToolchain()->GetLeftController();
    if (!left) return false;
    glm::vec3 world = b_.GetCore()->GetVRWorldTransform()->TransformPoint(left->GetPosition());
    if (b_.GetCore()->GetWorldState()->GetIsMirrorModeEnabled()) world -= Toolchain::kMirrorSeatOffset;
    return glm::distance(glm::vec3(HandInA(SlotOf(b_), false)[3]), world) < 1e-4f;
  }

  // A's Toolchain::Draw seen from half a metre behind `target` along +y:
  // the pixel at the target and the one 0.3 m to its side.
  std::pair<testing_support::Rgba, testing_support::Rgba> DrawInA(const glm::vec3& target) {
    const testing_support::AheadAndAside seen = testing_support::DrawAheadAndAside(
        kToolRoomTarget, target - glm::vec3(0.0f, 0.5f, 0.0f),
        [this](NQ::Camera& camera) { a_.GetToolchain()->Draw(&camera); });
    return {seen.ahead, seen.aside};
  }
  // Where A sees B's left hand: where A's world state has it, in mirror
  // mode turned with and moved to B's seat as A sees the seating.
  glm::vec3 BsLeftHandAsASeesIt() {
    glm::mat4 hand = HandInA(SlotOf(b_), false);
    if (WorldOfA().GetIsMirrorModeEnabled())
      PlaceToolsInSeat(hand, SlotOf(b_), SlotOf(a_), a_.GetCore()->GetRoom()->GetChairTransforms());
    return glm::vec3(hand[3]);
  }
  // Whether A draws something where it sees B's left hand.
  bool ADrawsAtBsLeftHand() { return !IsClearedPixel(DrawInA(BsLeftHandAsASeesIt()).first); }
  // B joins; its first frames hand both controllers to its toolchain (its
  // defaults go in), then it takes the cut-plane tool into its left hand.
  // Returns B's slot once A's world state holds B's left tool and hand.
  int32_t BJoinsWithTheCutplaneToolOnTheLeft() {
    Join(b_);
    EXPECT_TRUE(StepUntil([&] { return b_.GetToolchain()->GetLeftController() != nullptr; }, "B's controllers"));
    b_.GetToolchain()->EquipToolOtherHand("CutplaneTool");
    const int32_t b = SlotOf(b_);
    EXPECT_TRUE(StepUntil([&] { return ToolNameInA(b, false) == "CutplaneTool" && AHasBsLeftHand(); },
                          "B's left tool and hand in A's world state"));
    return b;
  }
  void BLeaves(int32_t b) {
    b_.GetCore()->GetMultiplayerClient()->Disconnect();
    b_.Free();
    ASSERT_TRUE(StepUntil([&] { return (a_.GetCore()->GetMultiplayerClient()->GetClientSlots() & (1u << b)) == 0; },
                          "B's departure in A's room"));
  }
  // B's latest drawing event in A's world state; no action before any.
  DrawingNodes::Node BsDrawingEventInA() {
    std::vector<StateRecords::DrawingNode> events;
    WorldOfA().GetStateBuffer().ReadDrawingSection(StateBuffer::DrawingPoints, events);
    const auto slot = static_cast<size_t>(SlotOf(b_));
    return slot < events.size() ? events[slot] : DrawingNodes::Node{};
  }
  void SetMirrorMode(bool on) {
    a_.GetCore()->GetMultiplayerClient()->UpdateIsMirrorModeEnabled(on);
    ASSERT_TRUE(StepUntil([&] {
      return WorldOfA().GetIsMirrorModeEnabled() == on && b_.GetCore()->GetWorldState()->GetIsMirrorModeEnabled() == on;
    }, "the room's mirror mode"));
  }

  // Each engine's library holds its own copy of the grey cube under one
  // name; B opens it in the room as the project menu does, by naming it to
  // the room, and both open their copies as the room names it.
  void BothOpenTheProjectBNamesToTheRoom() {
    for (vqApplication* app : {&a_, &b_}) {
      VolumeLibrary::LibraryEntry entry;
      entry.name = kToolRoomProject;
      entry.path =
          testing_support::ConvertGreyCubeProject(folder_.Path() / (app == &a_ ? "a" : "b"), kToolRoomProject, 1);
      app->GetCore()->GetVolumeLibrary()->PutEntry(entry, "", false);
    }
    b_.GetCore()->GetMultiplayerClient()->UpdateOpenedProject(kToolRoomProject);
    ASSERT_TRUE(StepUntil([&] {
      for (vqApplication* app : {&a_, &b_}) {
        const VoxelProject* opened = app->GetCore()->GetCurrentProject();
        if (opened == nullptr || opened->IsBusy() || opened->GetProjectName() != kToolRoomProject) return false;
      }
      return true;
    }, "both engines' copies of the room's project"));
  }
  VoxelProject& ProjectOf(vqApplication& app) { return *BaseProject::ToVoxelProject(app.GetCore()->GetProject()); }
  MaskEditState& MaskEditOf(vqApplication& app) { return ProjectOf(app).GetDVR().lock()->GetMaskEdit(); }
  // The tip of B's left controller in B's project.
  glm::vec3 BsLeftTip(const RoiToolLogic& logic) {
    const glm::vec3 world = logic.GetControllerTipPosition(b_.GetToolchain()->GetLeftController());
    return ProjectOf(b_).GetTransformation()->WorldToLocal(world);
  }
  // Moves B's left hand until its tip is at `point` of B's project.
  void MoveBsLeftTipTo(const RoiToolLogic& logic, const glm::vec3& point) {
    const ITransformation& placement = *ProjectOf(b_).GetTransformation();
    const glm::vec3 by = placement.LocalToWorld(point) - placement.LocalToWorld(BsLeftTip(logic));
    runtime_.tracking.handPoses[NQ::Oculus::kLeftHand].position += glm::vec3(by.x, by.z, -by.y);
    ASSERT_TRUE(StepUntil([&] { return glm::distance(BsLeftTip(logic), point) < 1e-3f; }, "B's tip in place"));
  }
  void HoldBsLeft(bool trigger, bool grip) {
    runtime_.input.indexTrigger[NQ::Oculus::kLeftHand] = trigger ? 1.0f : 0.0f;
    runtime_.input.handTrigger[NQ::Oculus::kLeftHand] = grip ? 1.0f : 0.0f;
  }
  // B's driver applies the stroke B's tool asked for this frame to B's
  // root block, as its drawing of the root would: the root covers the
  // volume at the resolution of the mask volume a peer's renderer paints.
  // Answers whether a stroke was asked for.
  bool BAppliesItsStrokeToItsRoot() {
    OctreeDriver& driver = *ProjectOf(b_).GetOctree();
    const bool asked = MaskEditOf(b_).GetMaskEditPending();
    driver.EditMaskBlock(0, driver.GetTree().NodeBox(driver.GetRootBox(), 0));
    driver.OnDrawFinish();
    return asked;
  }
  // B paints (or with `erase` erases) one frame per project unit along x
  // from x = -3; returns the frames that painted.
  size_t BPaintsAlongX(const RoiToolLogic& logic, bool erase) {
    MoveBsLeftTipTo(logic, glm::vec3(-3.0f, -2.0f, -2.0f));
    size_t painted = 0;
    if (erase) {
      HoldBsLeft(false, true);
      Step();
    }
    HoldBsLeft(true, erase);
    for (int unit = 0; unit < 3; ++unit) {
      runtime_.tracking.handPoses[NQ::Oculus::kLeftHand].position.x += kToolRoomProjectScale;
      Step();
      painted += BAppliesItsStrokeToItsRoot();
    }
    HoldBsLeft(false, false);
    Step();
    painted += BAppliesItsStrokeToItsRoot();
    return painted;
  }
  // The flags of the room's strokes A's renderer has queued, oldest first.
  std::vector<uint32_t> StrokeFlagsQueuedInA() {
    MaskEditState queued = MaskEditOf(a_);
    std::vector<uint32_t> flags;
    for (uint32_t next = 0; queued.TakeRemoteMaskStroke(next);) flags.push_back(next);
    return flags;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::TempFolder folder_;
  std::unique_ptr<ToolRoomServer> server_;
  testing_support::StandInOculus runtime_;
  vqApplication a_;
  vqApplication b_;
};

TEST_F(ToolRoomTest, BsLeftCutplaneToolReachesAAndIsDrawnAtBsHandUntilBLeaves) {
  const int32_t b = BJoinsWithTheCutplaneToolOnTheLeft();
  ASSERT_GT(b, SlotOf(a_));
  EXPECT_EQ(ToolNameInA(b, true), "transformTool");
  EXPECT_EQ(WorldOfA().GetField<int8_t>(ToolRoomRecord::HardwareType + static_cast<size_t>(b)), NQ::VR::kOculus);

  const glm::vec3 hand(HandInA(b, false)[3]);
  const auto [atHand, aside] = DrawInA(hand);
  EXPECT_FALSE(IsClearedPixel(atHand)) << "B's controller model where B's hand projects";
  EXPECT_TRUE(IsClearedPixel(aside));

  // B's right hand leaves tracking: its tool stays, its hand goes back to
  // the identity, where A draws nothing.
  const glm::vec3 right(HandInA(b, true)[3]);
  EXPECT_FALSE(IsClearedPixel(DrawInA(right).first)) << "B's right hand while tracked";
  runtime_.TrackHands(true, false);
  ASSERT_TRUE(StepUntil([&] { return HandInA(b, true) == glm::mat4(1.0f); }, "B's lost right hand in A's world"));
  EXPECT_EQ(ToolNameInA(b, true), "transformTool");
  EXPECT_TRUE(IsClearedPixel(DrawInA(glm::vec3(0.0f)).first)) << "at the identity hand";
  EXPECT_TRUE(IsClearedPixel(DrawInA(right).first)) << "where the right hand was";

  // Mirror mode: B shares its hand relative to its mirror viewpoint and A
  // draws it once at B's seat (B's slot, below 11, is still drawn), not
  // where the shared value alone would put it.
  SetMirrorMode(true);
  ASSERT_TRUE(StepUntil([&] { return AHasBsLeftHand(); }, "B's left hand relative to its viewpoint in A's world"));
  EXPECT_TRUE(ADrawsAtBsLeftHand());
  const glm::vec3 unseated(HandInA(b, false)[3]);
  ASSERT_GT(glm::distance(unseated, BsLeftHandAsASeesIt()), 0.5f);
  EXPECT_TRUE(IsClearedPixel(DrawInA(unseated).first)) << "the unseated shared hand";
  SetMirrorMode(false);

  BLeaves(b);
  EXPECT_TRUE(IsClearedPixel(DrawInA(hand).first)) << "B has left";
}

// The usual order: the headset is on (its hands have their tools) before
// the user joins; the room still learns the hands' tools and hardware.
TEST_F(ToolRoomTest, AHeadsetWhoseHandsHadToolsBeforeJoiningTellsTheRoomItsHardware) {
  ASSERT_TRUE(StepUntil([&] { return b_.GetToolchain()->GetLeftController() != nullptr; }, "B's controllers"));
  Join(b_);
  const int32_t b = SlotOf(b_);
  ASSERT_TRUE(StepUntil([&] {
    return WorldOfA().GetField<int8_t>(ToolRoomRecord::HardwareType + static_cast<size_t>(b)) == NQ::VR::kOculus;
  }, "B's hardware type in A's world state"));
  EXPECT_EQ(ToolNameInA(b, false), "transformTool");
  EXPECT_EQ(ToolNameInA(b, true), "transformTool");
  ASSERT_TRUE(StepUntil([&] { return AHasBsLeftHand(); }, "B's left hand in A's world state"));
  EXPECT_TRUE(ADrawsAtBsLeftHand());
}

// The server keeps a departed participant's items in its slot; whoever
// takes the slot next, here a desktop engine (tools, but no hands), must
// not show up holding them.
TEST_F(ToolRoomTest, ANewcomerInALeftParticipantsSlotHoldsNoneOfItsTools) {
  const int32_t b = BJoinsWithTheCutplaneToolOnTheLeft();
  const glm::vec3 hand(HandInA(b, false)[3]);
  BLeaves(b);
  testing_support::PrepareTestApplication(b_);
  ASSERT_EQ(b_.Init(), 0);
  Join(b_);
  ASSERT_EQ(SlotOf(b_), b);
  // The desktop back end's controllers carry the defaults.
  const std::shared_ptr<Toolchain> newcomer = b_.GetToolchain();
  ASSERT_TRUE(StepUntil([&] {
    return ToolNameInA(b, false) == newcomer->GetOtherHandToolName() && ToolNameInA(b, true) == newcomer->GetToolName();
  }, "the newcomer's own tool names in A's world state"));
  EXPECT_NE(ToolNameInA(b, false), "CutplaneTool");
  ASSERT_TRUE(StepUntil([&] { return HandInA(b, false) == glm::mat4(1.0f) && HandInA(b, true) == glm::mat4(1.0f); },
                        "the newcomer's absent hands in A's world state"));
  EXPECT_TRUE(IsClearedPixel(DrawInA(hand).first));
}

// B draws with its left hand: every node it lays reaches A's world state
// as it is laid, and its eraser's positions reach A while B is in the room.
TEST_F(ToolRoomTest, EveryNodeBDrawsArrivesInAAndItsEraserPositionsOnlyWhileConnected) {
  Join(b_);
  ASSERT_TRUE(StepUntil([&] { return b_.GetToolchain()->GetLeftController() != nullptr; }, "B's controllers"));
  auto* const project = new VoxelProject(b_.GetCore());
  project->Init();
  project->SetProjectName("drawn on");
  b_.GetCore()->SetProject(project);
  // Opening a project in a room shares it, as the project menu does: B
  // would otherwise follow the room's "no project" and close it.
  b_.GetCore()->GetMultiplayerClient()->UpdateOpenedProject(project->GetProjectName());
  const std::shared_ptr<Tool> tool = b_.GetToolchain()->EquipToolOtherHand("DrawingTool");
  ASSERT_TRUE(tool);
  const DrawingToolLogic* const logic = tool->GetComponent<DrawingToolLogic>();
  ASSERT_NE(logic, nullptr);
  glm::vec3& hand = runtime_.tracking.handPoses[NQ::Oculus::kLeftHand].position;
  runtime_.input.indexTrigger[NQ::Oculus::kLeftHand] = 1.0f;
  for (size_t node = 1; node <= 4; ++node) {
    hand.x += 0.004f;
    ASSERT_TRUE(StepUntil([&] { return logic->GetCurrentStroke().size() == node; }, "B lays a node"));
    const DrawingNodes::Node laid = logic->GetCurrentStroke().back();
    ASSERT_TRUE(StepUntil([&] {
      const DrawingNodes::Node event = BsDrawingEventInA();
      return event.action == DrawingNodes::kPointAdded && DrawingNodes::Position(event) == DrawingNodes::Position(laid);
    }, "the node in A's world state")) << node;
    EXPECT_EQ(BsDrawingEventInA().strokeID, 0);
  }
  // The grip turns the trigger into the eraser.
  runtime_.input.handTrigger[NQ::Oculus::kLeftHand] = 1.0f;
  hand.x += 0.004f;
  ASSERT_TRUE(StepUntil([&] { return BsDrawingEventInA().action == DrawingNodes::kErase; }, "B's eraser in A"));
  EXPECT_EQ(BsDrawingEventInA().strokeID, DrawingNodes::kEraseStrokeId);
  EXPECT_EQ(logic->GetCurrentStroke().size(), 4u) << "the eraser lays no node";
}

// B works in a project both have open with the ROI tool in its left hand:
// its quick ROI and the corner it then drags reach A's ROI; painting in
// the locked box sends one stroke per painted frame, with which A's
// renderer paints the very voxels B's driver painted, and the grip's
// erasing clears them in A as in B.
TEST_F(ToolRoomTest, BsRoiBoxAndMaskStrokesReachAWhosePaintMatchesBs) {
  Join(b_);
  ASSERT_TRUE(StepUntil([&] { return b_.GetToolchain()->GetLeftController() != nullptr; }, "B's controllers"));
  BothOpenTheProjectBNamesToTheRoom();
  const std::shared_ptr<Tool> tool = b_.GetToolchain()->EquipToolOtherHand("RoiTool");
  RoiToolLogic* const logic = GetRoiToolLogic(tool.get());
  ASSERT_NE(logic, nullptr);
  ITransformation& placement = *ProjectOf(b_).GetTransformation();
  placement.SetScale(kToolRoomProjectScale);
  placement.SetPosition(logic->GetControllerTipPosition(b_.GetToolchain()->GetLeftController()));
  ProjectOf(b_).SetIsTransformationDirty(true);  // B's placement goes to the room, as B's moving tools share it
  // The cube spans -4 to 4 with one level below its root: the tip in the
  // middle of its lower octant.
  MoveBsLeftTipTo(*logic, glm::vec3(-2.0f));
  ROIManager& inB = *ProjectOf(b_).GetROIManager();
  ROIManager& inA = *ProjectOf(a_).GetROIManager();
  const auto aHasBsBox = [&] { return inA.GetMin() == inB.GetMin() && inA.GetMax() == inB.GetMax(); };

  HoldBsLeft(true, false);
  ASSERT_TRUE(StepUntil([&] { return inB.GetIsRoiDrawn(); }, "B's quick ROI"));
  HoldBsLeft(false, false);
  EXPECT_EQ(inB.GetMin(), glm::vec3(-4.0f));
  EXPECT_EQ(inB.GetMax(), glm::vec3(0.0f));
  ASSERT_TRUE(StepUntil([&] { return aHasBsBox() && inA.GetLocked(); }, "B's quick ROI in A"));
  EXPECT_TRUE(inA.GetIsRoiDrawn());

  // B grabs the box's upper corner and pulls it a unit further out.
  MoveBsLeftTipTo(*logic, glm::vec3(0.0f));
  ASSERT_TRUE(StepUntil([&] { return logic->GetSceneMode() == RoiToolLogic::kSceneCorner; }, "B's corner in reach"));
  HoldBsLeft(true, false);
  ASSERT_TRUE(StepUntil([&] { return logic->IsDraggingCorner(); }, "B's grab"));
  MoveBsLeftTipTo(*logic, glm::vec3(1.0f));
  HoldBsLeft(false, false);
  ASSERT_TRUE(StepUntil([&] { return !logic->IsDraggingCorner(); }, "B lets go"));
  EXPECT_EQ(inB.GetMax(), glm::vec3(1.0f));
  ASSERT_TRUE(StepUntil(aHasBsBox, "B's dragged box in A"));

  logic->SetRoiLocked(true);
  ProjectOf(b_).SetMaskID(7, false);
  a_.SetScreenViewportSize({64, 64, 64, 64});  // A draws for its mask pass only
  MaskEditOf(b_).SetMaskEditPending(false);  // the quick ROI's, not a stroke
  const OctreeDriver& bsDriver = *ProjectOf(b_).GetOctree();
  const auto expectAPaintedAsB = [&](size_t painted, uint32_t flags, const char* what) {
    EXPECT_TRUE(StepUntil([&] { return StrokeFlagsQueuedInA().size() >= painted; }, what));
    for (int frame = 0; frame < 4; ++frame) Step();
    const std::vector<uint32_t> queued = StrokeFlagsQueuedInA();
    EXPECT_EQ(queued.size(), painted) << what << ": one stroke a painted frame";
    for (uint32_t sent : queued)
      EXPECT_EQ(sent & (MaskEditState::kFlagIdMask | MaskEditState::kFlagErase), flags) << what;
    a_.DrawAll();
    EXPECT_FALSE(MaskEditOf(a_).HasRemoteMaskStrokes()) << what << ": A's drawing applies them";
    const std::vector<uint16_t> inBsRoot = ToolRoomMaskVoxels(*bsDriver.GetMaskTexture(0));
    EXPECT_EQ(ToolRoomMaskVoxels(ProjectOf(a_).GetDVR().lock()->GetMaskVolume()), inBsRoot) << what;
    return std::count(inBsRoot.begin(), inBsRoot.end(), 7);
  };
  const size_t painted = BPaintsAlongX(*logic, false);
  EXPECT_EQ(painted, 3u) << "every frame the trigger is held";
  EXPECT_GT(expectAPaintedAsB(painted, 7u, "painting"), 0);
  EXPECT_EQ(expectAPaintedAsB(BPaintsAlongX(*logic, true), MaskEditState::kFlagErase + 7u, "erasing"), 0);
}

// B cuts the project both have open in half with a cut plane, a part of
// its look the room shares; A's own desktop view of its copy, the whole
// grey cube before, shows the one half only: the other shows the room
// behind it, the kept half as it was. B's transfer function, shown next,
// colours the kept half in A's view.
TEST_F(ToolRoomTest, ACutAndALookBGivesTheRoomsProjectShowInAsDesktopView) {
  Join(b_);
  ASSERT_TRUE(StepUntil([&] { return b_.GetToolchain()->GetLeftController() != nullptr; }, "B's controllers"));
  BothOpenTheProjectBNamesToTheRoom();
  const glm::ivec2 size(kToolRoomTarget, kToolRoomTarget);
  a_.SetScreenViewportSize({size.x, size.y, size.x, size.y});
  // Where a point of A's copy lands in A's view, rows from the bottom.
  const auto pixelInA = [&](const glm::vec3& local) {
    const NQ::Camera& camera = *a_.GetCore()->GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                           ProjectOf(a_).GetTransformation()->GetCorrectedTransform() * glm::vec4(local, 1.0f);
    return glm::clamp(glm::ivec2((glm::vec2(clip) / clip.w + 1.0f) * 0.5f * glm::vec2(size)), glm::ivec2(0),
                      size - 1);
  };
  // A's view once its frames have settled (the cube's blocks in).
  const auto viewOfA = [&] {
    int settled = 0;
    EXPECT_TRUE(testing_support::WaitUntil([&] {
      Step(kSettlingFrameSeconds);
      a_.DrawAll();
      settled = a_.IsViewSettled() ? settled + 1 : 0;
      return settled >= 3;
    }, 20s, "A's settled view"));
    return a_.OffScreenRender(size);
  };
  const auto colour = [](const Raster& view, const glm::ivec2& pixel) {
    const uint8_t* rgb = view.GetScanLinePtr(pixel.y) + 3 * pixel.x;
    return glm::vec3(rgb[0], rgb[1], rgb[2]);
  };
  // The cube spans -4 to 4: the middles of its halves along x. The plane
  // keeps the side its normal points to.
  const glm::vec3 cutHalf(-2.0f, 0.0f, 0.0f), keptHalf(2.0f, 0.0f, 0.0f);
  const Raster before = viewOfA();
  ASSERT_TRUE(before.Valid());

  OctreeDriver& inB = *ProjectOf(b_).GetOctree();
  inB.SetCutPlaneObject(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
  ProjectOf(b_).ShareProjectSettings();
  const OctreeDriver& inA = *ProjectOf(a_).GetOctree();
  ASSERT_TRUE(StepUntil([&] { return inA.GetCutPlaneCount() == 1 && inA.GetCutPlaneList() == inB.GetCutPlaneList(); },
                        "B's cut in A's copy"));
  const Raster after = viewOfA();
  ASSERT_TRUE(after.Valid());
  const glm::ivec2 cut = pixelInA(cutHalf), kept = pixelInA(keptHalf);
  EXPECT_LT(glm::distance(colour(before, cut), colour(before, kept)), 10.0f) << "one grey cube before";
  EXPECT_GT(colour(before, kept).g, 60.0f) << "the cube shows";
  EXPECT_GT(glm::distance(colour(after, cut), colour(before, cut)), 30.0f) << "the cut half gone";
  EXPECT_LT(glm::distance(colour(after, kept), colour(before, kept)), 10.0f) << "the kept half as it was";

  // B then shows its project through a red transfer function: its points
  // and the palette's name reach A, whose view shows the kept half red.
  RenderSchemes& looksInB = *ProjectOf(b_).GetRenderSchemes();
  const glm::vec3 red(1.0f, 0.0f, 0.0f);
  looksInB.GetTransferFunction()->SetPoints({{0.0f, red}, {1.0f, red}}, {{0.0f, 1.0f}, {1.0f, 1.0f}});
  looksInB.SetCurrentPalette(RenderSchemes::k_transferFunctionPaletteID);
  ProjectOf(b_).ShareProjectSettings();
  RenderSchemes& looksInA = *ProjectOf(a_).GetRenderSchemes();
  ASSERT_TRUE(StepUntil([&] {
    return looksInA.GetCurrentPaletteID() == RenderSchemes::k_transferFunctionPaletteID &&
           looksInA.GetTransferFunction()->GetColorPoints() == looksInB.GetTransferFunction()->GetColorPoints();
  }, "B's look in A's copy"));
  const glm::vec3 reddened = colour(viewOfA(), kept);
  EXPECT_GT(reddened.r, 2.0f * std::max(reddened.g, reddened.b) + 20.0f)
      << reddened.r << ", " << reddened.g << ", " << reddened.b;
}

}  // namespace
