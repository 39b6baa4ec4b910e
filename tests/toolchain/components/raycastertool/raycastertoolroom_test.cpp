// The ray caster and multivariate data tools in a room: a headset engine
// and a desktop engine in a room of the session server the headset's
// engine runs (127.0.0.1, inside the test's own network namespace). A
// trigger release shares the box instead of casting locally and a reset
// shares only the identity; a source step and an axis choice of the
// scatterplot menu reach the other engine's world state.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <utility>

#include "core.h"
#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "nqframework/nqgui/basicevents.h"
#include "projects/raycaster.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/headsetrig.h"
#include "support/userfolders.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoollogic.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoolmenuhandler.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using RayRoomRecord = StateSync::GlobalStateRecord;

// The server's access code and both joins take this one constant, so the two clients ask for the
// code the server was given.
constexpr const char* kRayRoomCode = "r4yc45";

// The project is set on the headset's engine alone, so the tests can judge the desktop engine only
// by its world state. A change made on the headset shows there after it has passed through the
// server, which is why the checks on `Desktop()` wait with StepUntil instead of reading at once.
class RayCasterRoomTest : public testing::Test {
 protected:
  // The order matters: the local server is taken from the started rig, gets its code before it
  // runs, and runs before either engine joins. The project comes after both are in the room. If
  // the wait fails, the ASSERT leaves `project_` null and googletest skips the test body but still
  // calls TearDown.
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->Start();
    MultiplayerServer& server = *Headset().GetLocalServer();
    server.SetAccessCode(kRayRoomCode);
    server.Run("Room");
    for (Core* core : {&Headset(), &desktop_}) multiplayer_test::JoinLocalRoom(*core, kRayRoomCode);
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(Headset()) && multiplayer_test::IsInLocalRoom(desktop_); },
        "both users in the room"));
    project_ = new VoxelProject(&Headset());
    project_->Init();
    Headset().SetProject(project_);
  }
  // The tool is let go while its engine still exists, both engines leave before the server stops,
  // and the rig goes last because Headset() reaches the engine through it.
  void TearDown() override {
    tool_.reset();
    for (Core* core : {&Headset(), &desktop_}) multiplayer_test::LeaveLocalRoom(*core);
    Headset().GetLocalServer()->Stop();
    rig_.reset();
  }

  Core& Headset() { return rig_->GetCore(); }
  const StateSync::WorldState& Desktop() const { return *desktop_.GetWorldState(); }
  // Frames of both engines, the headset's toolchain among them, until
  // `condition` holds.
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return multiplayer_test::StepLocalRoomUntil(
        {&Headset(), &desktop_}, [&] { rig_->Frame(0.011f); }, condition, what);
  }
  void Step() {
    multiplayer_test::StepLocalRoom({&Headset(), &desktop_}, [&] { rig_->Frame(0.011f); });
  }

  testing_support::RedirectedUserFolders folders_;
  // Members are destroyed in reverse order, so the redirected folders declared above outlive both
  // the rig and the desktop engine.
  std::unique_ptr<HeadsetRig> rig_;
  Core desktop_{glm::ivec2(96, 96), true, false};
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
};

TEST_F(RayCasterRoomTest, AReleaseSharesTheBoxWithoutCastingAndAResetSharesOnlyTheIdentity) {
  ASSERT_EQ(Headset().GetMultiplayerClient()->GetState(), MultiplayerClient::Connected);
  tool_ = rig_->GetToolchain().EquipTool("RayCasterTool");
  ASSERT_TRUE(tool_);
  auto* const logic = tool_->GetComponent<RayCasterToolLogic>();
  ASSERT_NE(logic, nullptr);
  // One frame lets the tool place its box before it is read. The box must differ from the
  // identity, because the identity is what the reset shares later and the two waits could not be
  // told apart otherwise.
  Step();
  const glm::mat4 box = logic->GetBoxTransform();
  ASSERT_NE(box, glm::mat4(1.0f));
  EXPECT_TRUE(logic->OnButtonUnpress(rig_->GetToolchain().GetRightController(), nullptr, NQ::VR::IController::Trigger));
  RayCaster& caster = *project_->GetRayCaster();
  EXPECT_FALSE(caster.GetCastPending()) << "nothing cast here";
  EXPECT_FALSE(project_->GetOctree()->GetGetIntenVsDis());
  // The matrices are compared exactly: the box has to cross the room without any rounding.
  ASSERT_TRUE(StepUntil([&] { return Desktop().GetField<glm::mat4>(RayRoomRecord::RayCasterTransform) == box; },
                        "the box on the other engine"));
  EXPECT_EQ(Desktop().GetField<uint8_t>(RayRoomRecord::IsRayCasterSaved), 0);
  // The marker and the two cleared menu flags make a local reset visible. Had ResetRayCaster
  // written the identity here, GetTransform would no longer return the 0.25 scale. Both are
  // checked before another frame runs, so nothing the server sends back can have arrived yet.
  const glm::mat4 marker = glm::scale(glm::mat4(1.0f), glm::vec3(0.25f));
  caster.SetTransform(marker);
  caster.SetAreMenusDirty({false, false});
  logic->ResetRayCaster();
  EXPECT_EQ(caster.GetTransform(), marker) << "no local reset: the room's identity comes back";
  EXPECT_EQ(caster.GetAreMenusDirty(), std::make_pair(false, false));
  ASSERT_TRUE(
      StepUntil([&] { return Desktop().GetField<glm::mat4>(RayRoomRecord::RayCasterTransform) == glm::mat4(1.0f); },
                "the identity on the other engine"));
}

TEST_F(RayCasterRoomTest, TheOtherEngineGetsTheScatterplotsSourceTransformAndAxes) {
  tool_ = rig_->GetToolchain().EquipTool("MultivariateDataTool");
  ASSERT_TRUE(tool_);
  auto* const handler = dynamic_cast<MultivariateDataToolMenuHandler*>(tool_->GetMenuHandler());
  ASSERT_NE(handler, nullptr);
  // The order of the columns gives the axis indices: cell_area is 0 and cell_volume is 1. The plot
  // gets the data before the axis event, which names its column.
  std::vector<MVD::ColumnPtr> columns{MVD::MakeColumn(0), MVD::MakeColumn(0)};
  columns[0]->SetName("cell_area");
  columns[1]->SetName("cell_volume");
  MVD::DataSet set("cells", columns);
  set.AddRow("0", {"1", "2"});
  const std::shared_ptr<MVD::Visualization> plot =
      MultivariateDataToolLogic::PlotOfSource(*project_, MVD::DataSource::Annotation);
  ASSERT_TRUE(plot);
  plot->SetDataSet(set);
  NQ::BasicEvents::GUIAction event;
  event.action = "next_source";
  handler->OnEvent(event);
  // In a room the source is the room's: this engine takes its own step
  // when the server sends it back, maybe a frame after the other engine.
  ASSERT_TRUE(StepUntil(
      [&] {
        // Both halves are needed: the desktop's record shows the step reached the room, and the
        // project's own source shows it came back, so that the axis choice below acts with
        // Annotation current.
        return Desktop().GetField<uint8_t>(RayRoomRecord::MVDSource) == 1 &&
               project_->GetCurrentMultivariateDataSource() == MVD::DataSource::Annotation;
      },
      "the source on both engines"));
  // The action carries the column's name after "var_" and the argument counts axes from 1: "3" is
  // index 2, which becomes 1 for cell_volume. No frame runs before the check, so unlike the
  // source, the axis changes locally at once.
  event.action = "var_cell_volume";
  event.argument = "3";
  handler->OnEvent(event);
  ASSERT_EQ(plot->GetAxisIndex()[2], 1);
  const glm::ivec4 axes = plot->GetAxisIndex();
  ASSERT_TRUE(StepUntil([&] { return Desktop().GetField<glm::ivec4>(RayRoomRecord::MVDAxisIndex) == axes; },
                        "the axes on the other engine"));
  // The transformation is read without a wait of its own, so it has to be there by the time the
  // axes are.
  EXPECT_EQ(Desktop().GetField<glm::mat4>(RayRoomRecord::MVDTransformation), plot->GetFrameTransform());
}

}  // namespace
