// The opened project as a desktop user sees it: opened by path through the
// library and a card and run by the frame loop, a bright ball in a dim box
// lies whole in the view and shows as a bright disc where it projects, once
// the room has dimmed for it, and again after every way the application
// puts it back: its room position, cards with and without a pose, the
// default viewer pose.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "capture/viewimagecapture.h"
#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/rasterreader.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projectfileio/projectcreation.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/texturerefusal.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"
#include "vqapplication.h"

namespace fs = boost::filesystem;

namespace {

constexpr glm::ivec3 kVolumeSize(64, 64, 48);
constexpr float kBallRadius = 14.0f;  // voxels, about the volume's centre
constexpr uint16_t kBall = 60000;
constexpr uint16_t kBox = 1000;
constexpr glm::ivec2 kPicture(320, 180);
constexpr float kFrameSeconds = 0.1f;
// The room's level once it has dimmed for an opened project.
constexpr float kDimRoom = 0.4f;
// The ball's middle against the dim box around it.
constexpr float kBrightBall = 100.0f;
constexpr float kContrast = 1.8f;

Raster BallInABox() {
  Raster volume = Raster::ConstructEmpty(Raster::R16, kVolumeSize);
  const glm::vec3 centre = glm::vec3(kVolumeSize) * 0.5f;
  for (int z = 0; z < kVolumeSize.z; ++z) {
    for (int y = 0; y < kVolumeSize.y; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(volume.GetScanLinePtr(y, z));
      for (int x = 0; x < kVolumeSize.x; ++x) {
        const bool inBall = glm::distance(glm::vec3(x, y, z) + 0.5f, centre) < kBallRadius;
        row[x] = inBall ? kBall : kBox;
      }
    }
  }
  return volume;
}

std::string ConvertBall(const fs::path& folder, const std::string& name) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<RasterReader>(BallInABox())));
  driver.SetOutput(created);
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  created.Close();
  return (folder / name / (name + ".vqg")).string();
}

// A point of the world in the picture: pixel column and row (rows from the
// bottom, as GL reads them), and whether it lies in front of the camera.
struct PicturePoint {
  glm::vec2 pixel;
  bool inFront;
};

PicturePoint ToPicture(const glm::mat4& viewProjection, const glm::vec3& world) {
  const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return {(ndc + 1.0f) * 0.5f * glm::vec2(kPicture), clip.w > 0.0f};
}

float Luminance(const Raster& picture, int x, int y) {
  const uint8_t* pixel = picture.GetScanLinePtr(y) + 3 * x;
  return 0.2126f * pixel[0] + 0.7152f * pixel[1] + 0.0722f * pixel[2];
}

// The mean luminance of the pixels from `inner` to `outer` pixels away from
// `centre`.
float MeanLuminance(const Raster& picture, const glm::vec2& centre, float inner, float outer) {
  float sum = 0.0f;
  int count = 0;
  for (int y = 0; y < kPicture.y; ++y) {
    for (int x = 0; x < kPicture.x; ++x) {
      const float distance = glm::distance(glm::vec2(x, y) + 0.5f, centre);
      if (distance < inner || distance >= outer) continue;
      sum += Luminance(picture, x, y);
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

class OpenedProjectViewGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    s_folder = new testing_support::TempFolder;
    s_ball = new std::string(ConvertBall(s_folder->Path(), "ball"));
  }
  static void TearDownTestSuite() {
    TaskManager::GetInstance().WaitForAll();
    delete s_ball;
    delete s_folder;
    delete s_context;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    app_.SetScreenViewportSize({kPicture.x, kPicture.y, kPicture.x, kPicture.y});
    ConfigManager::SetBoolVariable("MSAA", false);
    ConfigManager::SetBoolVariable("FXAA", false);
    ConfigManager::SetBoolVariable("useAutoRoomBrightness", true);
  }
  void TearDown() override {
    TaskManager::GetInstance().WaitForAll();
    app_.Free();
  }

  void Frame() {
    app_.Update(kFrameSeconds);
    app_.DrawAll();
  }
  // Frames until the view has stayed settled for a few frames in a row
  // (a block refines only once it is shown itself).
  testing::AssertionResult RunUntilSettled() {
    int settled = 0;
    return testing_support::WaitUntil(
        [&] {
          Frame();
          settled = app_.IsViewSettled() ? settled + 1 : 0;
          if (settled < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return settled >= 5;
        },
        std::chrono::seconds(60), "a settled view of the opened project");
  }
  VoxelProject* Main() { return app_.GetCore()->GetCurrentProject(); }
  CardManager& Cards() { return *app_.GetCore()->GetCardManager(); }

  // Renders the view off screen and expects `project`'s box wholly in it and
  // its ball a bright disc against the dim box around it.
  void ExpectShownWhole(VoxelProject& project) {
    const Raster picture = app_.OffScreenRender(kPicture);
    ASSERT_TRUE(picture.Valid());
    const NQ::Camera& camera = *app_.GetCore()->GetCamera();
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const ITransformation& frame = *project.GetTransformation();
    const glm::mat4 model = frame.GetCorrectedTransform();
    const BoundingBox box = frame.GetBoundingBox();
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 local((corner & 1) ? box.maximum.x : box.minimum.x, (corner & 2) ? box.maximum.y : box.minimum.y,
                            (corner & 4) ? box.maximum.z : box.minimum.z);
      const PicturePoint point = ToPicture(viewProjection, glm::vec3(model * glm::vec4(local, 1.0f)));
      EXPECT_TRUE(point.inFront) << "corner " << corner;
      EXPECT_TRUE(point.pixel.x >= 0 && point.pixel.x <= kPicture.x && point.pixel.y >= 0 &&
                  point.pixel.y <= kPicture.y)
          << "corner " << corner << " at " << point.pixel.x << ", " << point.pixel.y;
    }
    const glm::vec3 centre(model * glm::vec4(glm::vec3(0.0f), 1.0f));
    const glm::vec3 rim = centre + glm::vec3(camera.GetInverseViewMatrix()[1]) * kBallRadius * frame.GetScale();
    const PicturePoint middle = ToPicture(viewProjection, centre);
    const float radius = glm::distance(middle.pixel, ToPicture(viewProjection, rim).pixel);
    ASSERT_GT(radius, 4.0f) << "the ball is too small to see";
    const float ball = MeanLuminance(picture, middle.pixel, 0.0f, 0.5f * radius);
    const float around = MeanLuminance(picture, middle.pixel, 1.3f * radius, 1.7f * radius);
    EXPECT_GE(ball, kBrightBall) << "around it " << around;
    EXPECT_GE(ball, kContrast * around) << "the ball " << ball;
  }
  void ExpectRoomDimmed() {
    const RoomManager& room = *app_.GetCore()->GetRoom();
    EXPECT_FALSE(room.IsBrightnessFading());
    EXPECT_FLOAT_EQ(room.GetBrightness(), kDimRoom);
  }

  static testing_support::HiddenGLContext* s_context;
  static testing_support::TempFolder* s_folder;
  static std::string* s_ball;
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  vqApplication app_;
};

testing_support::HiddenGLContext* OpenedProjectViewGLTest::s_context = nullptr;
testing_support::TempFolder* OpenedProjectViewGLTest::s_folder = nullptr;
std::string* OpenedProjectViewGLTest::s_ball = nullptr;

TEST_F(OpenedProjectViewGLTest, AProjectOpenedByPathShowsWholeOnceTheRoomHasDimmed) {
  ASSERT_TRUE(app_.OpenProjectByPath(*s_ball));
  EXPECT_FALSE(app_.IsViewSettled()) << "nothing is open before the frame runs the card";
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Main(), nullptr);
  ExpectRoomDimmed();
  ExpectShownWhole(*Main());
  for (const std::string& call : log_.Calls()) {
    EXPECT_NE(call, "W: ") << "opening a good project warns of nothing: " << log_.Text();
    EXPECT_NE(call, "E: ") << "opening a good project reports no error: " << log_.Text();
  }
}

TEST_F(OpenedProjectViewGLTest, ResettingItsPositionInTheRoomBringsItBack) {
  ASSERT_TRUE(app_.OpenProjectByPath(*s_ball));
  ASSERT_TRUE(RunUntilSettled());
  ITransformation& frame = *Main()->GetTransformation();
  frame.SetScale(1.0f);
  frame.SetPosition(glm::vec3(5.0f, -3.0f, 0.0f));
  Main()->ResetPositionInRoom();
  ASSERT_TRUE(RunUntilSettled());
  ExpectShownWhole(*Main());
}

TEST_F(OpenedProjectViewGLTest, ACardWithoutAPoseOpensItAtItsRoomPosition) {
  ASSERT_TRUE(app_.OpenProjectByPath(*s_ball));
  ASSERT_TRUE(RunUntilSettled());
  Main()->GetTransformation()->SetPosition(glm::vec3(5.0f, -3.0f, 0.0f));
  CardRecord card;
  card.m_projectName = "ball";
  Cards().RestoreState(card);
  ASSERT_TRUE(RunUntilSettled());
  ExpectShownWhole(*Main());
}

TEST_F(OpenedProjectViewGLTest, ACardWithAPoseBringsBackTheViewerAndThePlacementItSaw) {
  ASSERT_TRUE(app_.OpenProjectByPath(*s_ball));
  ASSERT_TRUE(RunUntilSettled());
  // From the project's left, looking along +x at it, the project turned.
  const glm::vec3 side(-1.6f, 0.25f, 1.4f);
  app_.SetCameraTransformation(side, glm::vec3(1.0f, 0.0f, 0.0f));
  Main()->GetTransformation()->SetRotation(glm::mat4(glm::mat3(0, 1, 0, -1, 0, 0, 0, 0, 1)));
  ASSERT_TRUE(RunUntilSettled());
  const CardRecord card = Cards().CreateCard();
  ASSERT_TRUE(card.m_hasPose);

  app_.ResetCameraTransformation();
  Main()->ResetPositionInRoom();
  Frame();
  Cards().RestoreState(card);
  ASSERT_TRUE(RunUntilSettled());
  const NQ::Camera& camera = *app_.GetCore()->GetCamera();
  EXPECT_NEAR(glm::distance(camera.GetPosition(), side), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::dot(camera.GetDirection(), glm::vec3(1.0f, 0.0f, 0.0f)), 1.0f, 1e-4f);
  ExpectShownWhole(*Main());
}

TEST_F(OpenedProjectViewGLTest, AViewerPutBackAtTheDefaultPoseSeesTheNextProject) {
  app_.ResetCameraTransformation();
  ASSERT_TRUE(app_.OpenProjectByPath(*s_ball));
  ASSERT_TRUE(RunUntilSettled());
  // The head that streaming and cards read looks where the camera does.
  const glm::vec4 head = app_.GetCore()->GetVRWorldTransform()->GetRotatedHeadPose() * glm::vec4(0, 0, -1, 0);
  EXPECT_NEAR(glm::dot(glm::vec3(head), app_.GetCore()->GetCamera()->GetDirection()), 1.0f, 1e-4f);
  ExpectShownWhole(*Main());
  app_.CloseOpenedProject();
  ASSERT_TRUE(app_.OpenProjectByPath(*s_ball));
  ASSERT_TRUE(RunUntilSettled());
  ExpectShownWhole(*Main());
}

// A picture is saved only when the GL made its targets: without the
// volume's (its float depth target, here) the view holds none of the
// project, and without the picture's own nothing was drawn.
TEST_F(OpenedProjectViewGLTest, APictureIsNotSavedWhenItsTargetsOrTheVolumesCouldNotBeMade) {
  ASSERT_TRUE(app_.OpenProjectByPath(*s_ball));
  ASSERT_TRUE(RunUntilSettled());
  // Sizes of their own: a target already made at a size is not made anew.
  struct Case {
    const char* name;
    glm::ivec2 size;
    GLint refusedFormat;  // 0: every image of the picture's size
    const char* failure;
  };
  const Case cases[] = {
      {"volume", {200, 120}, GL_R32F, "the volume's render targets of 200 x 120 pixels could not be made"},
      {"picture", {208, 124}, 0, "the GL could not make the picture's render target of 208 x 124 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = s_folder->Path() / (std::string(c.name) + ".png");
    {
      const testing_support::TextureRefusal refusal(c.size, c.refusedFormat);
      const ViewImageCapture picture(&app_, path.string(), c.size.x, c.size.y);
      Frame();
      EXPECT_FALSE(picture.IsSaved());
      EXPECT_EQ(picture.GetFailure().rfind(c.failure, 0), 0u) << picture.GetFailure();
    }
    EXPECT_FALSE(fs::exists(path));
  }
  // Once the GL makes them again, so is the picture.
  const fs::path path = s_folder->Path() / "whole.png";
  const ViewImageCapture picture(&app_, path.string(), 200, 120);
  Frame();
  EXPECT_TRUE(picture.IsSaved()) << picture.GetFailure();
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(OpenedProjectViewGLTest, AProjectThatCannotOpenLeavesNothingToWaitFor) {
  testing_support::TempFolder junk;
  // The project file's magic and nothing a project needs after it.
  const std::string path = junk.WriteFile("broken.vqg", std::string("velq") + std::string(200, '\0')).string();
  ASSERT_TRUE(app_.OpenProjectByPath(path));
  EXPECT_TRUE(app_.IsShowingOrOpeningProjects()) << "its card is queued";
  Frame();
  EXPECT_FALSE(app_.IsShowingOrOpeningProjects());
  EXPECT_FALSE(app_.IsViewSettled());
  EXPECT_EQ(app_.GetCore()->GetProject(), nullptr);
  EXPECT_TRUE(log_.Contains("could not be opened")) << log_.Text();
}

}  // namespace
