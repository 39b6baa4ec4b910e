// A cross shared in a room: two engines in a room of the session server the
// first runs (127.0.0.1, inside the test's own network namespace). The cross
// the first user adds reaches the second user's geometry as its six
// vertices.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <glm/geometric.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "support/userfolders.h"

namespace {

constexpr const char* kCrossRoomCode = "cr055x";
const glm::vec3 kCrossRoomCentre(0.5f, 1.25f, -2.0f);

class CrossRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *drawer_.GetLocalServer();
    server.SetAccessCode(kCrossRoomCode);
    server.Run("Room");
    for (Core* core : {&drawer_, &viewer_}) multiplayer_test::JoinLocalRoom(*core, kCrossRoomCode);
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(drawer_) && multiplayer_test::IsInLocalRoom(viewer_); },
        "both users in the room"));
  }
  void TearDown() override {
    for (Core* core : {&drawer_, &viewer_}) multiplayer_test::LeaveLocalRoom(*core);
    drawer_.GetLocalServer()->Stop();
  }

  // One frame: the drawer adds the cross and sends its geometry, both
  // clients run, the viewer takes the room's geometry into a fresh frame.
  void Step() {
    drawer_.GetGeometryRenderer()->Clear(false);
    AddCross(*drawer_.GetGeometryRenderer(), *drawer_.GetUserGeometrySync(), kCrossRoomCentre, 0.01f, 0.001f,
             glm::ivec4(255, 0, 0, 255));
    drawer_.GetUserGeometrySync()->SendUserGeometry();
    multiplayer_test::StepRoomClients({&drawer_, &viewer_});
    viewer_.GetGeometryRenderer()->Clear(false);
    viewer_.GetUserGeometrySync()->ReceiveUserGeometry();
  }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return multiplayer_test::StepRoomUntil([this] { Step(); }, condition, what);
  }

  testing_support::RedirectedUserFolders folders_;
  Core drawer_{glm::ivec2(96, 96), true, false};
  Core viewer_{glm::ivec2(96, 96), true, false};
};

TEST_F(CrossRoomTest, TheOtherUserReceivesTheSixVerticesOfTheCross) {
  ASSERT_TRUE(StepUntil([&] { return viewer_.GetGeometryRenderer()->GetVertices().size() == 6; },
                        "the cross in the other user's geometry"));
  const std::vector<GeometryVertex>& vertices = viewer_.GetGeometryRenderer()->GetVertices();
  for (size_t i = 0; i < vertices.size(); ++i) {
    // Each end lies 0.01 from the centre along one axis (the text keeps
    // three decimals).
    EXPECT_NEAR(glm::distance(vertices[i].position, kCrossRoomCentre), 0.01f, 1.5e-3f) << "vertex " << i;
    EXPECT_EQ(vertices[i].color[0], 255);
  }
}

}  // namespace
