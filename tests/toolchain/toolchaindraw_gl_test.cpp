// Other participants' tools in a running application: a participant's
// controller model drawn where its hand is, and the hands that are not
// drawn (an identity hand, a slot past 10 in mirror mode, a name the
// participant set lacks, a client not in a room), mirror mode's seats and
// a playing narration's narrator.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "avatarmanager/avatarseat.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqvr/oculusvr/oculusvr.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "scene/roommanager.h"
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

// Mirror mode seats everyone at the conference table as the viewer sees
// the seating, and the viewer's own slot uses up no chair: slot 1 takes
// the first seat (chair 2) seen from slot 0 and the second (chair 8) seen
// from slot 2, 1.1 above the chair. Its hand, shared relative to its
// owner's mirror viewpoint, goes along, its offset turned with the seat.
TEST_F(RemoteToolsTest, InMirrorModeAParticipantsHandIsDrawnAtItsSeatAsTheViewerSeesIt) {
  // In a room the furniture is the room's, from the shared state.
  world_->SetField<uint8_t>(DrawnRecord::FurnitureSettingID, RoomManager::ConferenceTable);
  world_->SetField<uint8_t>(DrawnRecord::ChairCount, 10);
  RoomManager& room = *app_.GetCore()->GetRoom();
  room.Update(0.016f);
  const ChairTransforms chairs = room.GetChairTransforms();
  ASSERT_EQ(chairs.size(), 10u);
  world_->SetField<uint8_t>(DrawnRecord::IsMirrorModeEnabled, 1);
  const NQ::VRWorldTransform& transform = *app_.GetCore()->GetVRWorldTransform();
  const auto drawnHand = [&] {
    return transform.TransformPoint(app_.GetToolchain()->GetFakeController()->GetPosition());
  };
  struct Viewer {
    int32_t own;
    size_t chair;
  };
  for (const Viewer viewer : {Viewer{0, 2}, Viewer{2, 8}}) {
    SCOPED_TRACE(viewer.own);
    MultiplayerClientTestAccess::Seat(*client_, MultiplayerClient::Connected, viewer.own, 0b10u | (1u << viewer.own));
    const glm::vec3 seat = glm::vec3(chairs[viewer.chair][3]) + glm::vec3(0.0f, 0.0f, 1.1f);
    // A hand at its owner's viewpoint lands on the seat itself; one half a
    // metre up stays half a metre above it (the turn is about z).
    for (const float up : {0.0f, 0.5f}) {
      const glm::mat4 tilted = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(1.0f, 0.0f, 0.0f));
      Hold(1, "transformTool", glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, up)) * tilted);
      DrawRoom();
      testing_support::ExpectNear(drawnHand(), seat + glm::vec3(0.0f, 0.0f, up), 1e-4f);
    }
  }
  // Outside mirror mode the hand stays where its owner holds it.
  MultiplayerClientTestAccess::Seat(*client_, MultiplayerClient::Connected, 0, 0b11);
  world_->SetField<uint8_t>(DrawnRecord::IsMirrorModeEnabled, 0);
  Hold(1, "transformTool", glm::translate(glm::mat4(1.0f), kRemoteHand));
  DrawRoom();
  testing_support::ExpectNear(drawnHand(), kRemoteHand, 1e-4f);
}

// A playing narration replays its narrator into slot 0: the narrator's
// tool is drawn at its hand without a room, even when the viewer stands
// in the narrator's place, while the narration plays or stands paused,
// and no longer once it has stopped.
TEST_F(RemoteToolsTest, ANarratorsReplayedToolIsDrawnWhileItsNarrationPlays) {
  NarrationPlayer& narration = *app_.GetCore()->GetNarrationPlayer();
  const glm::vec3 viewer = app_.GetCore()->GetVRWorldTransform()->GetWorldHeadPosition();
  // The narrator's head just behind the viewer's, facing it.
  world_->SetField(DrawnRecord::HeadTransform, glm::translate(glm::mat4(1.0f), viewer - glm::vec3(0.0f, 0.0f, 0.1f)));
  Hold(0, "CutplaneTool", glm::translate(glm::mat4(1.0f), kRemoteHand));
  struct Case {
    const char* name;
    int32_t narration;
    MultiplayerClient::State client;
    bool drawn;
  };
  const Case cases[] = {
      {"playing, offline", NarrationPlayer::Playing, MultiplayerClient::Offline, true},
      {"paused, offline", NarrationPlayer::Paused, MultiplayerClient::Offline, true},
      {"playing, the viewer in slot 0 of a room", NarrationPlayer::Playing, MultiplayerClient::Connected, true},
      {"stopped, offline", NarrationPlayer::Idle, MultiplayerClient::Offline, false},
      {"stopped, the viewer in slot 0 of a room", NarrationPlayer::Idle, MultiplayerClient::Connected, false},
  };
  for (const Case& c : cases) {
    MultiplayerClientTestAccess::Seat(*client_, c.client, c.client == MultiplayerClient::Offline ? -1 : 0, 0b1);
    NarrationPlayerTestAccess::SetState(narration, c.narration);
    EXPECT_EQ(!IsBackground(DrawRoom().first), c.drawn) << c.name;
  }
  NarrationPlayerTestAccess::SetState(narration, NarrationPlayer::Idle);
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
