// The application's frame in a room of its own session server (127.0.0.1,
// inside the test's network namespace): the room's passthrough mode keys
// the view's background to the green-screen colour instead of the sky.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "scene/roommanager.h"
#include "scene/roomuserlabels.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "vqapplication.h"

namespace {

using RoomShared = StateSync::GlobalStateRecord;
constexpr const char* kPassthroughRoomCode = "p4ssth";

class ApplicationRoomGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    testing_support::UsePlainCaptures(app_);
    core_ = app_.GetCore();
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *app_.GetLocalServer();
    server.SetAccessCode(kPassthroughRoomCode);
    server.Run("Room");
    multiplayer_test::JoinLocalRoom(*core_, kPassthroughRoomCode);
    ASSERT_TRUE(StepUntil([&] { return multiplayer_test::IsInLocalRoom(*core_); }, "in the room"));
  }
  void TearDown() override {
    multiplayer_test::LeaveLocalRoom(*core_);
    app_.GetLocalServer()->Stop();
    TaskManager::GetInstance().WaitForAll();
    app_.Free();
  }

  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return multiplayer_test::StepRoomUntil([&] { multiplayer_test::StepRoomClients({core_}); }, condition, what);
  }
  bool Shared(size_t field, uint8_t value) { return core_->GetWorldState()->GetField<uint8_t>(field) == value; }

  // How many pixels of an RGB render differ from `expected`.
  static size_t Differing(const Raster& image, glm::u8vec3 expected) {
    size_t wrong = 0;
    const size_t pixels = static_cast<size_t>(image.GetSize().x) * image.GetSize().y;
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t* rgb = image.GetData() + i * 3;
      wrong += rgb[0] != expected.r || rgb[1] != expected.g || rgb[2] != expected.b;
    }
    return wrong;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  vqApplication app_;
  Core* core_ = nullptr;
};

TEST_F(ApplicationRoomGLTest, PassthroughInARoomClearsToTheGreenScreenColourInsteadOfTheSky) {
  ConfigManager::SetIntVariable("greenScreenColorARGB", 0x0000FF00);
  MultiplayerClient& client = *core_->GetMultiplayerClient();
  // The room's own sky: none, the room itself switched off.
  client.UpdateSkyboxID(-1);
  client.UpdateIsRoomOn(false);
  client.UpdateIsPassthroughModeEnabled(true);
  ASSERT_TRUE(StepUntil([&] { return Shared(RoomShared::IsPassthroughModeEnabled, 1); }, "passthrough shared"));
  ASSERT_TRUE(StepUntil([&] { return core_->GetWorldState()->GetField<int32_t>(RoomShared::SkyboxID) == -1; },
                        "no sky shared"));
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(Differing(app_.OffScreenRender(glm::ivec2(8, 8)), {0, 255, 0}), 0u);

  client.UpdateIsPassthroughModeEnabled(false);
  ASSERT_TRUE(StepUntil([&] { return Shared(RoomShared::IsPassthroughModeEnabled, 0); }, "passthrough off"));
  // The keyed clear leaves its colour behind.
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(Differing(app_.OffScreenRender(glm::ivec2(8, 8)), {255, 0, 255}), 0u) << "the clear colour, no sky";
}


TEST_F(ApplicationRoomGLTest, TheRoomKnowsItsUsersHardwareAndTheTeacherIsItsPresenterUntilLeaving) {
  MultiplayerClient& client = *core_->GetMultiplayerClient();
  StateSync::WorldState& world = *core_->GetWorldState();
  const int32_t self = client.GetUserId();
  // A desktop has no hand controllers: its type replaces the record's default.
  ASSERT_TRUE(StepUntil([&] {
    app_.Update(0.016f);
    return world.GetField<uint8_t>(RoomShared::HardwareType + static_cast<size_t>(self)) == NQ::VR::kNoModel;
  }, "the desktop's hardware type in the room"));
  EXPECT_EQ(world.GetPresenterUserId(), StateSync::WorldState::kNoPresenter);
  // The multiplayer tool's "set teacher" with no menu open: this slot owns
  // the narration menu.
  client.UpdateNarrationMenuState(static_cast<uint16_t>(self << 8));
  ASSERT_TRUE(StepUntil([&] {
    app_.Update(0.016f);
    return world.GetPresenterUserId() == self;
  }, "the teacher as the room's presenter"));
  EXPECT_EQ(core_->GetMenuStateMachine()->GetNarrationOwner(), self);
  multiplayer_test::LeaveLocalRoom(*core_);
  app_.Update(0.016f);
  EXPECT_EQ(world.GetPresenterUserId(), StateSync::WorldState::kNoPresenter);
  EXPECT_NE(core_->GetMenuStateMachine()->GetNarrationOwner(), self);
}

TEST_F(ApplicationRoomGLTest, OtherUsersGetANameLabelUnlessCloseByAndEveryoneIsListedInTheirColour) {
  ConfigManager::SetStringVariable("avatarName", "Augusta Ada King, Countess of Lovelace");
  ConfigManager::SetIntVariable("avatarColorARGB", static_cast<int32_t>(0xFF102030u));
  Core guest(glm::ivec2(96, 96), true, false);
  multiplayer_test::JoinLocalRoom(guest, kPassthroughRoomCode);
  const auto stepBoth = [&] { multiplayer_test::StepRoomClients({core_, &guest}); };
  ASSERT_TRUE(multiplayer_test::StepRoomUntil(stepBoth, [&] { return multiplayer_test::IsInLocalRoom(guest); },
                                              "the guest in the room"));
  const int32_t other = guest.GetMultiplayerClient()->GetUserId();
  const glm::vec3 head = core_->GetVRWorldTransform()->GetWorldHeadPosition();
  GeometryRenderer& geometry = *core_->GetGeometryRenderer();
  // The labels one frame queues: the frame's geometry is dropped first.
  const auto labelsFor = [&](const glm::vec3& guestHead) {
    guest.GetMultiplayerClient()->UpdateHeadTransform(glm::translate(glm::mat4(1.0f), guestHead));
    EXPECT_TRUE(multiplayer_test::StepRoomUntil(stepBoth, [&] {
      const glm::mat4 shared =
          core_->GetWorldState()->GetField<glm::mat4>(RoomShared::HeadTransform + other * RoomShared::kMat4Bytes);
      return glm::vec3(shared[3]) == guestHead;
    }, "the guest's head"));
    geometry.Clear(false);
    // The room's own frame empties its text panel.
    core_->GetRoom()->Update(0.0f);
    const size_t before = geometry.GetTextured(GeometryRenderer::Billboards).size();
    RoomUserLabels::Update(*core_);
    return geometry.GetTextured(GeometryRenderer::Billboards).size() - before;
  };
  EXPECT_EQ(labelsFor(head + glm::vec3(0.0f, 2.0f, 0.0f)), 1u);
  EXPECT_EQ(labelsFor(head + glm::vec3(0.0f, 0.49f, 0.0f)), 0u) << "in the viewer's face";
  const std::string& panel = core_->GetRoom()->GetTVText();
  EXPECT_NE(panel.find("<b><c#102030ff>Augusta Ada King, Counte </c></b>"), std::string::npos) << panel;
  EXPECT_EQ(panel.find("Lovelace"), std::string::npos) << "the list cuts long names";
  multiplayer_test::LeaveLocalRoom(guest);
}

// A project the room opened that this engine's library does not hold is
// said once, naming it: the user sees the placeholder and knows why.
TEST_F(ApplicationRoomGLTest, ARoomsProjectMissingFromTheLibraryIsNamedOnce) {
  testing_support::LogCapture log;
  MultiplayerClient& client = *core_->GetMultiplayerClient();
  client.UpdateOpenedProject("NotInThisLibrary");
  ASSERT_TRUE(StepUntil([&] {
    std::string opened;
    core_->GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
    return opened == "NotInThisLibrary";
  }, "the project shared"));
  for (int frame = 0; frame < 60; ++frame) {
    multiplayer_test::StepRoomClients({core_});
    app_.Update(0.016f);
  }
  int said = 0;
  for (const std::string& call : log.Calls()) {
    said += call.find("Not in this engine's library, shown as a placeholder: the shared project "
                      "\"NotInThisLibrary\"") != std::string::npos;
  }
  EXPECT_EQ(said, 1) << log.Text();
}

// A room that has not given this user a slot has not let the user in (a
// wrong code or a full room gets only silence): the room's panel says the
// engine waits for the server, not that it is connected.
TEST_F(ApplicationRoomGLTest, ThePanelSaysConnectedOnlyOnceTheRoomGaveASlot) {
  const MultiplayerClient& client = *core_->GetMultiplayerClient();
  EXPECT_EQ(RoomUserLabels::ConnectionLine(client), "<b>Connected to Velquor Server:</b>");
  multiplayer_test::LeaveLocalRoom(*core_);
  multiplayer_test::JoinLocalRoom(*core_, "wr0ng1");
  for (int frame = 0; frame < 10; ++frame) {
    multiplayer_test::StepRoomClients({core_});
    app_.Update(0.016f);
  }
  ASSERT_FALSE(multiplayer_test::IsInLocalRoom(*core_));
  EXPECT_EQ(RoomUserLabels::ConnectionLine(client), "<b>Waiting for Velquor Server...</b>");
}

}  // namespace
