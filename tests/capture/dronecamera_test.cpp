// The studio camera in a Core without a display: switching it around
// key-frame captures and its receiver's place in the capture manager, the
// capture size, the look-at frame it films and points the render camera
// with, the mirror's pose and when it hides, the data focus without data,
// and a narration recording that holds the camera while the teleprompter
// is carried along.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include "capture/capturemanager.h"
#include "capture/dronecamera.h"
#include "capture/dronecapturereceiver.h"
#include "capture/imagerender.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "corestudiostate.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "presentations/teleprompter.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

void ExpectDroneNear(const glm::vec3& actual, const glm::vec3& expected, const char* what) {
  EXPECT_LT(glm::distance(actual, expected), 1e-5f) << what << ": (" << actual.x << ", " << actual.y << ", "
                                                    << actual.z << ")";
}

class DroneCameraTest : public testing::Test {
 protected:
  void SetUp() override {
    core_.GetVRWorldTransform()->SetHeadPosition(glm::vec3(0.0f, 0.0f, 1.5f));
    // A recording starts the client; it takes no port of the machine's.
    MultiplayerClient::Endpoints endpoints;
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    endpoints.serverTCPBasePort = 1;
    core_.GetMultiplayerClient()->SetEndpoints(endpoints);
  }

  DroneCamera& Drone() { return *core_.GetDroneCamera(); }
  CaptureManager& Capture() { return *core_.GetCaptureManager(); }
  RenderImage& Mirror() {
    return *core_.GetImageRender()->GetImagesOfType(RenderImage::DroneMirror).front().image;
  }
  glm::ivec2 ReceiverSize() {
    return std::static_pointer_cast<DroneCaptureReceiver>(Drone().GetCaptureReceiver())->GetSize();
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  Core core_{glm::ivec2(96, 96), true, false};
};

TEST_F(DroneCameraTest, ItSwitchesOnlyOutsideKeyFrameVideosAndItsReceiverComesBackAfterOthers) {
  KeyFrameManager& keyFrames = *core_.GetKeyFrameManager();
  keyFrames.SetIsCapturing(true);
  Drone().SetDroneEnabled(true);
  EXPECT_FALSE(Drone().GetIsDroneEnabled());
  EXPECT_EQ(Capture().GetCaptureReceiver(), nullptr);
  EXPECT_EQ(Drone().GetCaptureReceiver(), nullptr);
  keyFrames.SetIsCapturing(false);

  const glm::vec3 cameraBefore = core_.GetCamera()->GetPosition();
  Drone().SetCaptureSize({0, 0, 0, 0});
  Drone().SetShouldEnableDrone();
  Drone().Update();
  ASSERT_TRUE(Drone().GetIsDroneEnabled());
  EXPECT_TRUE(CoreStudioState(&core_).GetIsDroneEnabled());
  ASSERT_NE(Drone().GetCaptureReceiver(), nullptr);
  EXPECT_EQ(Capture().GetCaptureReceiver(), Drone().GetCaptureReceiver());
  EXPECT_EQ(ReceiverSize(), glm::ivec2(0, 0)) << "the switching update does nothing else";
  EXPECT_EQ(core_.GetCamera()->GetPosition(), cameraBefore);
  Drone().Update();
  EXPECT_EQ(ReceiverSize(), glm::ivec2(870, 546)) << "a zero capture size becomes the default";
  ExpectDroneNear(core_.GetCamera()->GetPosition(), Drone().GetDronePosition(), "the render camera");
  Drone().SetCaptureSize({1280, 720, 640, 360});
  Drone().Update();
  EXPECT_EQ(ReceiverSize(), glm::ivec2(640, 360)) << "the window's size";

  // A photo takes over; once it is done the studio camera films again.
  auto photo = std::make_shared<DroneCaptureReceiver>(glm::ivec2(8, 8));
  photo->SetDone();
  Capture().SetReciever(photo);
  Capture().Update(0.0f);
  EXPECT_EQ(Capture().GetCaptureReceiver(), Drone().GetCaptureReceiver());

  // Off during a key-frame video leaves the video's receiver alone.
  auto video = std::make_shared<DroneCaptureReceiver>(glm::ivec2(8, 8));
  Capture().SetReciever(video);
  keyFrames.SetIsCapturing(true);
  Drone().SetDroneEnabled(false);
  EXPECT_EQ(Capture().GetCaptureReceiver(), video);
  keyFrames.SetIsCapturing(false);
  Drone().SetDroneEnabled(true);
  Drone().SetDroneEnabled(false);
  EXPECT_FALSE(Drone().GetIsDroneEnabled());
  EXPECT_EQ(Capture().GetCaptureReceiver(), nullptr);
}

TEST_F(DroneCameraTest, ItFilmsTheHeadFromItsPlaceWithTheMirrorJustInFrontAndHidesWhenTooClose) {
  Drone().SetDronePosition(glm::vec3(0.0f, -2.0f, 1.5f));
  Drone().SetDroneEnabled(true);
  Drone().Update();
  const glm::mat4 frame = Drone().GetTransform();
  ExpectDroneNear(glm::vec3(frame[0]), glm::vec3(-1.0f, 0.0f, 0.0f), "r");
  ExpectDroneNear(glm::vec3(frame[1]), glm::vec3(0.0f, 0.0f, 1.0f), "u");
  ExpectDroneNear(glm::vec3(frame[2]), glm::vec3(0.0f, 1.0f, 0.0f), "d");
  EXPECT_EQ(frame[3], glm::vec4(0.0f, -2.0f, 1.5f, 1.0f));
  ExpectDroneNear(core_.GetCamera()->GetPosition(), glm::vec3(0.0f, -2.0f, 1.5f), "camera");
  ExpectDroneNear(core_.GetCamera()->GetDirection(), glm::vec3(0.0f, 1.0f, 0.0f), "camera direction");

  // The placed image's plane lies 0.1 along its second axis from its place.
  RenderImage& mirror = Mirror();
  EXPECT_TRUE(mirror.GetVisible());
  const glm::vec3 plane = mirror.GetPosition() + 0.1f * glm::vec3(mirror.GetTransform()[1]);
  EXPECT_NEAR(plane.x, 0.0f, 1e-5f);
  EXPECT_NEAR(plane.y, -1.975f, 1e-5f) << "0.025 in front of the camera towards the head";
  ExpectDroneNear(glm::vec3(mirror.GetTransform()[0]), glm::vec3(-1.0f, 0.0f, 0.0f), "the mirror spans along r");

  // Straight above the head and back: the teleprompter keeps its distance
  // and a real place.
  Teleprompter& teleprompter = *core_.GetTeleprompter();
  const float reach = glm::distance(teleprompter.GetPosition(), Drone().GetDronePosition());
  for (const glm::vec3& place : {glm::vec3(0.0f, 0.0f, 2.5f), glm::vec3(0.0f, -2.0f, 1.5f)}) {
    Drone().SetDronePosition(place);
    EXPECT_FALSE(glm::any(glm::isnan(teleprompter.GetPosition())));
    EXPECT_NEAR(glm::distance(teleprompter.GetPosition(), place), reach, 1e-4f);
  }

  // Data focus without data keeps the focus.
  Drone().SetFocusPoint(glm::vec3(1.0f, 1.0f, 1.0f));
  Drone().SetFocusMode(DroneCamera::kFocusData);
  Drone().Update();
  ExpectDroneNear(Drone().GetFocusPoint(), glm::vec3(1.0f, 1.0f, 1.0f), "focus");
  Drone().SetFocusMode(DroneCamera::kFocusHead);

  // At the head itself the camera keeps looking where it did.
  const glm::vec3 looked = core_.GetCamera()->GetDirection();
  Drone().SetDronePosition(glm::vec3(0.0f, 0.0f, 1.5f));
  Drone().Update();
  ExpectDroneNear(core_.GetCamera()->GetDirection(), looked, "the camera's direction");
  EXPECT_FALSE(glm::any(glm::isnan(Mirror().GetPosition())));

  Drone().SetDronePosition(glm::vec3(0.0f, -0.3f, 1.5f));
  Drone().Update();
  EXPECT_FALSE(Mirror().GetVisible()) << "0.3 from the head";
  Drone().SetDronePosition(glm::vec3(0.0f, -2.0f, 1.5f));
  Drone().Update();
  EXPECT_TRUE(Mirror().GetVisible());
}

bool DroneFinite(const glm::mat4& m) {
  for (int column = 0; column < 4; ++column) {
    if (glm::any(glm::isnan(m[column])) || glm::any(glm::isinf(m[column]))) return false;
  }
  return true;
}

// Straight above or below its focus the frame has no horizontal right, and
// at its focus no direction at all: each stays a finite rotation (the drone
// director sends it to the room), looks at the focus wherever there is one
// to look at, and leaves the render camera's view finite. The render camera
// looks from the camera at the focus, live and, from the saved pose, while
// a key-frame video is captured.
TEST_F(DroneCameraTest, EveryPlaceGivesAFiniteFrameLookingAtTheFocus) {
  const glm::vec3 focus(0.5f, -0.5f, 1.5f);
  struct Case {
    const char* name;
    glm::vec3 place;
  };
  const Case cases[] = {{"above", focus + glm::vec3(0.0f, 0.0f, 2.0f)},
                        {"below", focus - glm::vec3(0.0f, 0.0f, 1.0f)},
                        {"level", focus + glm::vec3(-2.0f, 0.0f, 0.0f)},
                        {"slanted", focus + glm::vec3(1.0f, 1.0f, 1.0f)},
                        {"at the focus", focus}};
  Drone().SetDroneEnabled(true);
  for (const Case& c : cases) {
    // The head is the focus.
    core_.GetVRWorldTransform()->SetHeadPosition(focus);
    Drone().SetDronePosition(c.place);
    Drone().Update();
    ExpectDroneNear(Drone().GetFocusPoint(), focus, c.name);
    const glm::mat4 frame = Drone().GetTransform();
    ASSERT_TRUE(DroneFinite(frame)) << c.name;
    const glm::vec3 r(frame[0]);
    const glm::vec3 u(frame[1]);
    const glm::vec3 d(frame[2]);
    EXPECT_NEAR(glm::length(r), 1.0f, 1e-5f) << c.name;
    EXPECT_NEAR(glm::length(u), 1.0f, 1e-5f) << c.name;
    EXPECT_NEAR(glm::length(d), 1.0f, 1e-5f) << c.name;
    EXPECT_NEAR(glm::dot(r, d), 0.0f, 1e-5f) << c.name;
    EXPECT_NEAR(glm::dot(u, d), 0.0f, 1e-5f) << c.name;
    EXPECT_NEAR(glm::dot(r, u), 0.0f, 1e-5f) << c.name;
    EXPECT_EQ(glm::vec3(frame[3]), c.place) << c.name;
    NQ::Camera& camera = *core_.GetCamera();
    if (c.place != focus) {
      ExpectDroneNear(d, glm::normalize(focus - c.place), c.name);
      ExpectDroneNear(camera.GetDirection(), glm::normalize(focus - c.place), c.name);
    }
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.UpdateViewMatrix();
    EXPECT_TRUE(DroneFinite(camera.GetViewMatrix())) << c.name;
    EXPECT_FALSE(glm::any(glm::isnan(Mirror().GetPosition()))) << c.name;

    // A key-frame video films from the pose saved at the last update.
    const glm::vec3 looked = camera.GetDirection();
    core_.GetKeyFrameManager()->SetIsCapturing(true);
    Drone().Update();
    core_.GetKeyFrameManager()->SetIsCapturing(false);
    ExpectDroneNear(camera.GetPosition(), c.place, c.name);
    ExpectDroneNear(camera.GetDirection(), c.place != focus ? glm::normalize(focus - c.place) : looked, c.name);
  }
}

TEST_F(DroneCameraTest, ARecordingHoldsTheCameraWhileTheTeleprompterIsCarriedAndShowsTheAvatarsColour) {
  ConfigManager::SetIntVariable("avatarColorARGB", 0x00FF8040);
  const glm::vec3 start(0.0f, -2.0f, 1.5f);
  Drone().SetDronePosition(start);
  Drone().SetDroneEnabled(true);
  Drone().Update();
  NarrationPlayer& player = *core_.GetNarrationPlayer();
  player.RecordWithCountdown("Take");
  for (int frame = 0; frame < 40 && player.GetState() != NarrationPlayer::Recording; ++frame) player.Update(0.25f);
  ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);

  Teleprompter& teleprompter = *core_.GetTeleprompter();
  teleprompter.SetPosition(glm::vec3(1.0f, -1.0f, 1.5f));
  const float reach = glm::distance(teleprompter.GetPosition(), start);
  const glm::vec3 moved(2.0f, -2.0f, 1.5f);
  Drone().SetDronePosition(moved);
  EXPECT_NEAR(glm::distance(teleprompter.GetPosition(), moved), reach, 1e-5f);
  EXPECT_GT(glm::distance(teleprompter.GetPosition(), glm::vec3(1.0f, -1.0f, 1.5f)), 0.5f);

  GeometryRenderer& renderer = *core_.GetGeometryRenderer();
  renderer.Clear(false);
  Drone().Update();
  ExpectDroneNear(Drone().GetDronePosition(), start, "back in its place");
  ASSERT_FALSE(renderer.GetVertices().empty());
  // The figure's frame is drawn in half the colour.
  EXPECT_EQ(renderer.GetVertices().front().color, (GeometryColor{127, 64, 32, 255}));
  player.StopRecording();
}

}  // namespace
