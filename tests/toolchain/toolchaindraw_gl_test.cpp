// Other participants' tools in a running application: a participant's
// controller model drawn where its hand is, and the hands that are not
// drawn (an identity hand, a slot past 10 in mirror mode, a name the
// participant set lacks, a client not in a room).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqvr/oculusvr/oculusvr.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/aheadview.h"
#include "support/glcontext.h"
#include "support/glmexpect.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/standinoculus.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/toolchain.h"
#include "vqapplication.h"

// Puts the client in a room without a server: its state, own slot and the
// occupied slots, as a connection would leave them.
class MultiplayerClientTestAccess {
 public:
  static void Seat(MultiplayerClient& client, MultiplayerClient::State state, int32_t user, uint32_t slots) {
    client.m_state = state;
    client.m_userId = user;
    client.m_clientSlots = slots;
  }
};

namespace {

using DrawnRecord = StateSync::GlobalStateRecord;

constexpr int kRoomTarget = 64;
// Where the participant's right hand is, in world space, straight ahead of
// the viewer's camera.
constexpr glm::vec3 kRemoteHand{0.0f, 0.5f, 0.0f};

class RemoteToolsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    client_ = app_.GetCore()->GetMultiplayerClient();
    world_ = app_.GetCore()->GetWorldState();
    MultiplayerClientTestAccess::Seat(*client_, MultiplayerClient::Connected, 0, 0b11);
  }
  void TearDown() override {
    MultiplayerClientTestAccess::Seat(*client_, MultiplayerClient::Offline, -1, 0);
    app_.Free();
  }
  // User `user` holds `name` in its right hand at `hand`, on Oculus hardware.
  void Hold(int user, const std::string& name, const glm::mat4& hand) {
    world_->SetField(DrawnRecord::HandleTransformsSecond + user * DrawnRecord::kMat4Bytes, hand);
    world_->SetField<int8_t>(DrawnRecord::HardwareType + user, 1);
    std::vector<std::string> names(StateBuffer::kUserSlots);
    names[static_cast<size_t>(user)] = name;
    world_->GetStateBuffer().SetStringList(StateBuffer::SecondToolNames, names);
  }
  // Toolchain::Draw into a target of its own; the pixel at the hand and
  // one 0.3 m aside.
  std::pair<testing_support::Rgba, testing_support::Rgba> DrawRoom() {
    const testing_support::AheadAndAside seen = testing_support::DrawAheadAndAside(
        kRoomTarget, glm::vec3(0.0f), [this](NQ::Camera& camera) { app_.GetToolchain()->Draw(&camera); });
    return {seen.ahead, seen.aside};
  }
  static bool IsBackground(const testing_support::Rgba& pixel) { return testing_support::IsClearedPixel(pixel); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
  MultiplayerClient* client_ = nullptr;
  StateSync::WorldState* world_ = nullptr;
};

TEST_F(RemoteToolsTest, AParticipantsControllerIsDrawnAtItsHandAndNowhereElse) {
  Hold(1, "CutplaneTool", glm::translate(glm::mat4(1.0f), kRemoteHand));
  const auto [atHand, aside] = DrawRoom();
  EXPECT_FALSE(IsBackground(atHand));
  EXPECT_TRUE(IsBackground(aside));
}

// The blade of a participant's cut-plane tool hangs at that participant's
// hand, tilted by that participant's shared angle offset.
TEST_F(RemoteToolsTest, AParticipantsCutPlaneBladeIsDrawnWithItsOwnAngleOffset) {
  Hold(1, "CutplaneTool", glm::translate(glm::mat4(1.0f), kRemoteHand));
  world_->SetField<float>(DrawnRecord::CutplaneAngleOffset + sizeof(float), 30.0f);
  GeometryRenderer& renderer = *app_.GetCore()->GetGeometryRenderer();
  renderer.Clear(false);
  DrawRoom();
  const std::vector<AlphaPlaneVertex>& triangle = renderer.GetTexturedTriangles();
  ASSERT_EQ(triangle.size(), 3u);
  const NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
  const BladeTriangle blade = ComputeBladeTriangle(30.0f, world.InverseRotateMatrix(glm::mat4(1.0f)),
                                                   world.InverseTransformPoint(kRemoteHand), true);
  const glm::vec3 corners[] = {blade.tip1, blade.tip2, blade.base};
  for (size_t i = 0; i < 3; ++i)
    testing_support::ExpectNear(renderer.GetVertices()[triangle[i].vertex].position, world.TransformPoint(corners[i]),
                                1e-4f);
}

TEST_F(RemoteToolsTest, HandsThatAreNotThereOrNotDrawableDrawNothing) {
  struct Case {
    const char* name;
    int user;
    const char* tool;
    bool identityHand;
    bool mirror;
    MultiplayerClient::State state;
  };
  const Case cases[] = {
      {"identity hand", 1, "transformTool", true, false, MultiplayerClient::Connected},
      {"slot 11 in mirror mode", 11, "transformTool", false, true, MultiplayerClient::Connected},
      {"a name the tools lack", 1, "NoSuchTool", false, false, MultiplayerClient::Connected},
      {"the own slot", 0, "transformTool", false, false, MultiplayerClient::Connected},
      {"not in a room", 1, "transformTool", false, false, MultiplayerClient::Idle},
  };
  for (const Case& c : cases) {
    MultiplayerClientTestAccess::Seat(*client_, c.state, 0, 1u | (1u << c.user));
    world_->SetField<uint8_t>(DrawnRecord::IsMirrorModeEnabled, c.mirror ? 1 : 0);
    Hold(c.user, c.tool, c.identityHand ? glm::mat4(1.0f) : glm::translate(glm::mat4(1.0f), kRemoteHand));
    EXPECT_TRUE(IsBackground(DrawRoom().first)) << c.name;
    Hold(c.user, "", glm::mat4(1.0f));
  }
}

// The Oculus back end hands both controllers to the toolchain at its first
// input pump; a left-hand equip then tells the room the Oculus hardware.
TEST_F(RemoteToolsTest, OculusHandsGetTheirDefaultsAndTheLeftEquipSendsTheHardwareType) {
  testing_support::StandInOculus runtime;
  runtime.TrackHands(true, true);
  auto backend = std::make_shared<NQ::OculusVR>(runtime);
  ASSERT_TRUE(backend->Init(64, 32));
  const std::shared_ptr<Toolchain> toolchain = app_.GetToolchain();
  toolchain->OnBackendSwitched(backend, true);
  backend->Update(0.011f);
  backend->PollEvents(toolchain.get());
  ASSERT_NE(toolchain->GetLeftController(), nullptr);
  ASSERT_NE(toolchain->GetRightController(), nullptr);
  EXPECT_EQ(toolchain->GetToolName(), "transformTool");
  EXPECT_EQ(toolchain->GetOtherHandToolName(), "transformTool");
  EXPECT_EQ(toolchain->GetRightController()->GetHandFlag(), 1);
  // Offline again, so the items land in the own slot of the local state.
  MultiplayerClientTestAccess::Seat(*client_, MultiplayerClient::Offline, 1, 0b11);
  toolchain->EquipToolOtherHand("CutplaneTool");
  EXPECT_EQ(world_->GetField<int8_t>(DrawnRecord::HardwareType + 1), NQ::VR::kOculus);
  std::vector<std::string> left;
  world_->GetStateBuffer().ReadSection(StateBuffer::FirstToolNames, left);
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left[0], "CutplaneTool");
  toolchain->OnBackendSwitched(nullptr, false);
}

}  // namespace
