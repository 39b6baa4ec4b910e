// The skeleton drawn by the frame loop over an opened project, on Mesa's
// software rasteriser under Xvfb: its edges light their type's palette
// colour where the camera puts them, and with "cutSWC" the volume's cut
// plane takes away the half behind it. The fixture's second time point is
// dark at the centre, so the skeleton alone lights it.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <list>

#include "configsettings/configmanager.h"
#include "core.h"
#include "misc/colorpalette.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int kSkeletonPicture = 128;
// The chain's ends, project coordinates; its cylinders are sampled half
// way along each edge.
constexpr float kSkeletonReach = 20.0f;

class SWCManagerDrawGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  // A copy of the project at its dark time point, with a chain of three
  // type-3 vertices along `axis` (a unit vector) drawn thick enough to
  // cover a few pixels; the bright sphere of that time point lies off to
  // +x.
  VoxelProject& OpenWithChain(const glm::vec3& axis) {
    // A folder of its own for each copy: a test may open several.
    VoxelProject* project = OpenMain(CopyOf(*s_project, copies_.emplace_back()));
    project->LoadNextFrame();
    EXPECT_TRUE(Settle(*project));
    ConfigManager::SetBoolVariable("componentColoring", false);
    ConfigManager::SetFloatVariable("radiusMultiplier", 8.0f);
    // Dark where the edges will be.
    EXPECT_LT(Brightness(ColorAtProjectPoint(*project, -0.5f * kSkeletonReach * axis)), 30);
    SWCManager& skeleton = *project->GetSWCManager();
    const int64_t left = skeleton.InsertPoint(-kSkeletonReach * axis, 1.0f, 3);
    const int64_t middle = skeleton.InsertPoint(glm::vec3(0.0f), 1.0f, 3);
    const int64_t right = skeleton.InsertPoint(kSkeletonReach * axis, 1.0f, 3);
    skeleton.InsertEdge(left, middle);
    skeleton.InsertEdge(right, middle);
    return *project;
  }
  // Frames until the background fill has drawn the skeleton and the
  // renderers swapped, then the picture's colour where `local` lands.
  glm::ivec3 ColorAtProjectPoint(VoxelProject& project, const glm::vec3& local) {
    for (int frame = 0; frame < 3; ++frame) {
      app_.Update(0.016f);
      TaskManager::GetInstance().WaitForAll();
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const Raster picture = app_.OffScreenRender(glm::ivec2(kSkeletonPicture));
    const NQ::Camera& camera = *TheCore().GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() *
                           glm::vec4(project.GetTransformation()->LocalToWorld(local), 1.0f);
    const glm::ivec2 pixel((glm::vec2(clip) / clip.w + 1.0f) * 0.5f * static_cast<float>(kSkeletonPicture));
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(pixel.y) * kSkeletonPicture + pixel.x) * 3;
    return glm::ivec3(rgb[0], rgb[1], rgb[2]);
  }
  // Lit in the hue of palette colour 3 (127, 0, 255): blue strongest, red
  // about half of it, no green.
  static void ExpectTypeThreeColour(const glm::ivec3& rgb) {
    ASSERT_EQ(GetiVec3Color(3), glm::ivec3(127, 0, 255));
    EXPECT_GT(rgb.b, 80) << rgb.r << " " << rgb.g << " " << rgb.b;
    EXPECT_GT(rgb.b, rgb.r + 20) << rgb.r << " " << rgb.g << " " << rgb.b;
    EXPECT_GT(rgb.r, 40) << rgb.r << " " << rgb.g << " " << rgb.b;
    EXPECT_LT(rgb.g, 15) << rgb.r << " " << rgb.g << " " << rgb.b;
  }
  static int Brightness(const glm::ivec3& rgb) { return rgb.r + rgb.g + rgb.b; }

  std::list<testing_support::TempFolder> copies_;
};

TEST_F(SWCManagerDrawGLTest, TheEdgesShowTheirTypesPaletteColour) {
  const glm::vec3 y(0.0f, 1.0f, 0.0f);
  VoxelProject& project = OpenWithChain(y);
  ExpectTypeThreeColour(ColorAtProjectPoint(project, -0.5f * kSkeletonReach * y));
  ExpectTypeThreeColour(ColorAtProjectPoint(project, 0.5f * kSkeletonReach * y));
}

// Along each axis, the half at the negative side is clean of the volume's
// sphere: a plane keeping the positive side takes it away, one keeping the
// negative side leaves it. The project is turned a little about each axis
// so that the camera looks along none of them (a chain along the line of
// sight would show its other half behind the cut one).
TEST_F(SWCManagerDrawGLTest, WithCutSWCTheCutPlaneTakesAwayOneHalfAlongEveryAxis) {
  for (const glm::vec3& axis : {glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)}) {
    SCOPED_TRACE(testing::Message() << "axis " << axis.x << " " << axis.y << " " << axis.z);
    ConfigManager::SetBoolVariable("cutSWC", false);
    const glm::vec3 cutHalf = -0.5f * kSkeletonReach * axis;
    VoxelProject& project = OpenWithChain(axis);
    project.GetTransformation()->SetRotation(glm::rotate(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0.0f, 0.0f, 1.0f)),
                                                         0.4f, glm::vec3(1.0f, 0.0f, 0.0f)));
    project.SetCutPlaneObject(glm::vec4(axis, 0.0f), false);
    ExpectTypeThreeColour(ColorAtProjectPoint(project, cutHalf));
    ConfigManager::SetBoolVariable("cutSWC", true);
    EXPECT_LT(Brightness(ColorAtProjectPoint(project, cutHalf)), 30);
    project.SetCutPlaneObject(glm::vec4(-axis, 0.0f), false);
    ExpectTypeThreeColour(ColorAtProjectPoint(project, cutHalf));
  }
  ConfigManager::SetBoolVariable("cutSWC", false);
}

}  // namespace
