// Onion series drawn by the frame loop over an opened project, on Mesa's
// software rasteriser under Xvfb. At the fixture volume's dark second time
// point, a series whose only point lies at another frame lights a fifth of
// its colour. Opening the project hands the series their stored points.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"

namespace {

constexpr int kOnionPicture = 128;
const glm::vec3 kOnionDimPlace(0.2f, 0.0f, 0.0f);

class OnionTrackingManagerGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  VoxelProject& OpenDarkFrame() {
    VoxelProject* project = OpenMain(CopyOf(*s_project, copies_));
    project->LoadNextFrame();
    EXPECT_TRUE(Settle(*project));
    ConfigManager::SetFloatVariable("radiusMultiplier", 4.0f);
    return *project;
  }
  // The picture after two frames of the application, and where project
  // point `local` lands in it.
  glm::ivec3 OnionColorAt(VoxelProject& project, const Raster& picture, const glm::vec3& local) {
    const NQ::Camera& camera = *TheCore().GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                           glm::vec4(project.GetTransformation()->LocalToWorld(local), 1.0f);
    const glm::ivec2 pixel((glm::vec2(clip) / clip.w + 1.0f) * 0.5f * static_cast<float>(kOnionPicture));
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(pixel.y) * kOnionPicture + pixel.x) * 3;
    return glm::ivec3(rgb[0], rgb[1], rgb[2]);
  }
  Raster RenderOnionFrame() {
    app_.Update(0.016f);
    app_.Update(0.016f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return app_.OffScreenRender(glm::ivec2(kOnionPicture));
  }

  testing_support::TempFolder copies_;
};

// The picture takes the colours sRGB-encoded, so the dimmed series is
// compared with a series of a fifth of its colour drawn in full.
TEST_F(OnionTrackingManagerGLTest, ASeriesWithoutAPointAtTheFrameLightsAFifthOfItsColour) {
  VoxelProject& project = OpenDarkFrame();
  ASSERT_EQ(project.GetCurrentFrameId(), 1);
  OnionTrackingManager& onion = *project.GetOnionTrackingManager();
  onion.SetCurrentSeriesID(1);
  onion.CreatePointSeries(0, kOnionDimPlace, glm::ivec3(0, 0, 250));
  const glm::ivec3 dim = OnionColorAt(project, RenderOnionFrame(), kOnionDimPlace);
  onion.DeleteAllTracks();
  onion.CreatePointSeries(1, kOnionDimPlace, glm::ivec3(0, 0, 50));
  const glm::ivec3 fifth = OnionColorAt(project, RenderOnionFrame(), kOnionDimPlace);
  onion.DeleteAllTracks();
  onion.CreatePointSeries(1, kOnionDimPlace, glm::ivec3(0, 0, 250));
  const glm::ivec3 full = OnionColorAt(project, RenderOnionFrame(), kOnionDimPlace);
  EXPECT_GT(fifth.b, 60);
  EXPECT_NEAR(dim.b, fifth.b, 3);
  EXPECT_GT(full.b, dim.b + 60);
  EXPECT_LT(dim.r + dim.g, 20);
}

TEST_F(OnionTrackingManagerGLTest, SeriesStoredInTheProjectAreThereAfterReopening) {
  const boost::filesystem::path copy = CopyOf(*s_project, copies_);
  OpenMain(copy)->GetOnionTrackingManager()->CreatePointSeries(0, glm::vec3(0.1f), glm::ivec3(255, 127, 0));
  VoxelProject* reopened = OpenMain(copy);
  ASSERT_TRUE(reopened->GetOnionTrackingManager()->DoesMapContainID(1));
  EXPECT_EQ(reopened->GetOnionTrackingManager()->GetSeriesMap().at(1).m_color, glm::ivec3(255, 127, 0));
  EXPECT_EQ(reopened->GetOnionTrackingManager()->GetCurrentSeriesID(), 2);
}

}  // namespace
