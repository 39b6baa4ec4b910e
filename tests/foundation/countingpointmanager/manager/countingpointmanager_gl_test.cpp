// Counting points drawn by the frame loop over an opened project, on
// Mesa's software rasteriser under Xvfb: a point lights its colour where
// the camera puts it, and the eraser's colour draws nothing. The second
// time point of the fixture's volume is dark at the centre, so the point
// alone lights it.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"

namespace {

constexpr int kCountingPicture = 128;

int CountingBrightness(const glm::ivec3& rgb) { return rgb.r + rgb.g + rgb.b; }

class CountingPointManagerGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  // A copy of the project opened (the points are stored in it), at its
  // dark time point, with the counting points drawn large enough to cover
  // a few pixels.
  VoxelProject& OpenDarkCentre() {
    VoxelProject* project = OpenMain(CopyOf(*s_project, copies_));
    project->LoadNextFrame();
    EXPECT_TRUE(Settle(*project));
    ConfigManager::SetFloatVariable("radiusMultiplier", 8.0f);
    return *project;
  }
  // The red, green and blue the picture has where project point `local`
  // lands, after two frames of the application.
  glm::ivec3 ColorAtProjectPoint(VoxelProject& project, const glm::vec3& local) {
    app_.Update(0.016f);
    app_.Update(0.016f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const Raster picture = app_.OffScreenRender(glm::ivec2(kCountingPicture));
    const NQ::Camera& camera = *TheCore().GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                           glm::vec4(project.GetTransformation()->LocalToWorld(local), 1.0f);
    const glm::ivec2 pixel((glm::vec2(clip) / clip.w + 1.0f) * 0.5f * static_cast<float>(kCountingPicture));
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(pixel.y) * kCountingPicture + pixel.x) * 3;
    return glm::ivec3(rgb[0], rgb[1], rgb[2]);
  }

  testing_support::TempFolder copies_;
};

TEST_F(CountingPointManagerGLTest, AGreenPointLightsGreenWhereItIsProjected) {
  VoxelProject& project = OpenDarkCentre();
  ASSERT_LT(CountingBrightness(ColorAtProjectPoint(project, glm::vec3(0.0f))), 30);
  project.GetCountingPointManager()->InsertPoint(glm::vec3(0.0f), 3);
  // (0, 240, 15), with the glow's lighter core.
  const glm::ivec3 lit = ColorAtProjectPoint(project, glm::vec3(0.0f));
  EXPECT_GE(lit.g, 200);
  EXPECT_GT(lit.g, lit.r + 150);
  EXPECT_GT(lit.g, lit.b + 100);
  EXPECT_LE(lit.r, lit.b);
}

TEST_F(CountingPointManagerGLTest, AnEraserPointDrawsNothing) {
  VoxelProject& project = OpenDarkCentre();
  ASSERT_LT(CountingBrightness(ColorAtProjectPoint(project, glm::vec3(0.0f))), 30);
  project.GetCountingPointManager()->InsertPoint(glm::vec3(0.0f), 7);
  EXPECT_LT(CountingBrightness(ColorAtProjectPoint(project, glm::vec3(0.0f))), 30);
}

// Opening the project file hands the database to the counting points.
TEST_F(CountingPointManagerGLTest, APointStoredInTheProjectIsThereAfterReopening) {
  const boost::filesystem::path copy = CopyOf(*s_project, copies_);
  OpenMain(copy)->GetCountingPointManager()->InsertPoint(glm::vec3(1.0f), 2);
  VoxelProject* reopened = OpenMain(copy);
  ASSERT_EQ(reopened->GetCountingPointManager()->GetTotalCount(), 1);
  EXPECT_EQ(reopened->GetCountingPointManager()->GetCountPointList()[0].color, 2);
}

}  // namespace
