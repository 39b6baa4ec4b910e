// The application's frame in a room of its own session server (127.0.0.1,
// inside the test's network namespace): the room's passthrough mode keys
// the view's background to the green-screen colour instead of the sky.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/glcontext.h"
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

}  // namespace
