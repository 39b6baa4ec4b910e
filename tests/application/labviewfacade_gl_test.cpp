// A LabVIEW-style host driving the engine through the exported functions
// on a display: starting and stopping in Manual mode, frames, creating and
// opening a project, and the crosshair and ROI in voxel coordinates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "core.h"
#include "executiondriver.h"
#include "foundation/voxels/imagefixtures.h"
#include "geometryrenderer/geometryrenderer.h"
#include "labviewfacade.h"
#include "projects/crosshair.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

using testing::HasSubstr;

namespace {

// The exported functions take no handle, so the tests look at the engine behind them through this
// one shared driver.
ExecutionDriver& Driver() { return ExecutionDriver::GetLibraryDriver(); }

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Each test starts the engine itself and the fixture stops it, so a test that ends early on a
// failed ASSERT still leaves the next one able to start. The standard output is captured for the
// whole test and then dropped. TearDown runs before the members are destroyed, so the engine stops
// while the folders and the recorders still exist.
class LabViewHostTest : public testing::Test {
 protected:
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override {
    LabViewFacade_Terminate();
    // Ends the capture begun in SetUp. Googletest allows one capture of standard output at a time,
    // so the next test could not begin its own without this.
    testing::internal::GetCapturedStdout();
  }

  // The main project, after frames until it has opened and loaded.
  VoxelProject* RunUntilOpened() {
    // Opening finishes over several frames, so the loop drives them itself. It gives up with null
    // after 600 frames, at least 3 seconds with the pauses of 5 ms.
    for (int frame = 0; frame < 600; ++frame) {
      LabViewFacade_Update();
      Core* core = Driver().GetApp()->GetCore();
      VoxelProject* project = core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
      // A project can already be the main one while it is still loading, so being present is not
      // enough.
      if (project != nullptr && !project->IsBusy()) return project;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
  }

  // A series of 40 x 30 8-bit TIFF planes; returns the first file.
  std::string WriteSeries(int planes) {
    voxel_fixtures::TiffFixture fixture;
    fixture.width = 40;
    fixture.height = 30;
    for (int plane = 0; plane < planes; ++plane) {
      // Gives each plane different values, so the planes are not copies of one another.
      fixture.valueOffset = plane * 3;
      voxel_fixtures::WriteTIFF(sources_.Path("z_" + std::to_string(plane) + ".tif"), fixture);
    }
    return sources_.Path("z_0.tif");
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
  voxel_fixtures::TempFolder sources_;
  voxel_fixtures::TempFolder projects_;
};

TEST_F(LabViewHostTest, InitStartsOnceAndTerminateLetsItStartAgain) {
  ASSERT_TRUE(LabViewFacade_Init());
  EXPECT_EQ(Driver().GetMode(), ExecutionDriver::Manual);
  EXPECT_TRUE(Driver().HasWindow());
  EXPECT_TRUE(LabViewFacade_Init()) << "the second call answers as the first";
  // This line is logged once for each real start, so counting it shows whether a call to Init
  // started the engine or just answered.
  EXPECT_EQ(Count(log_.Text(), "Working directory"), 1u) << "and starts nothing";

  // The call only asks for the change. The state is checked after the next Update, which carries
  // it out.
  LabViewFacade_ToForeground();
  LabViewFacade_Update();
  EXPECT_TRUE(Driver().IsRunningForeground());
  LabViewFacade_ToBackground();
  LabViewFacade_Update();
  EXPECT_TRUE(Driver().IsRunningBringBackground());
  EXPECT_FALSE(LabViewFacade_IsGoingToClose());

  LabViewFacade_Terminate();
  // Terminate keeps the driver and its application object, which can still be asked, but leaves
  // them without a window and not initialised.
  EXPECT_EQ(Driver().GetMode(), ExecutionDriver::NotInitialized);
  EXPECT_FALSE(Driver().GetApp()->IsInitialised());
  EXPECT_FALSE(Driver().HasWindow());
  EXPECT_EQ(Driver().GetHWND(), nullptr);

  ASSERT_TRUE(LabViewFacade_Init());
  // The log runs on through the whole test, so the second start brings the count to 2.
  EXPECT_EQ(Count(log_.Text(), "Working directory"), 2u);
  LabViewFacade_ToForeground();
  for (int frame = 0; frame < 3; ++frame) LabViewFacade_Update();
  EXPECT_TRUE(Driver().IsRunningForeground());
  LabViewFacade_Terminate();
  // Googletest evaluates the streamed text only when the check fails, so the first box is read
  // only when there is one.
  EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes()[0].text;
}

TEST_F(LabViewHostTest, AHostCreatesOpensAndMarksAProjectInVoxels) {
  ASSERT_TRUE(LabViewFacade_Init());
  LabViewFacade_ToForeground();
  const std::string reference = WriteSeries(20);
  const std::string folder = projects_.Path("");
  ASSERT_TRUE(LabViewFacade_CreateProject("cells", folder.c_str(), reference.c_str(), false)) << log_.Text();
  const std::string data = projects_.Path("cells/cells.vqg");
  // Success here does not mean that the volume is loaded, so the frames that follow must run
  // before the project is used.
  ASSERT_TRUE(LabViewFacade_OpenProject(data.c_str()));
  VoxelProject* project = RunUntilOpened();
  ASSERT_NE(project, nullptr) << log_.Text();
  EXPECT_EQ(project->GetPathToProjectFile(), data);

  // The volume is padded to whole blocks: its centre is half that size.
  const glm::ivec3 dims(project->GetStackSize() / project->GetProjectFile().GetVoxelSize());
  // Padding can only add voxels to the 40 of the image width.
  ASSERT_GE(dims.x, 40);
  // The crosshair lands on zero only if the halves are exact: with 41 voxels the integer half
  // would be 20 and the true centre 20.5.
  const glm::ivec3 centre = dims / 2;
  LabViewFacade_SetCrosshair(centre.x, centre.y, centre.z, true);
  testing_support::ExpectNear(project->GetCrosshair()->GetPosition(), glm::vec3(0.0f));
  EXPECT_TRUE(project->GetCrosshair()->GetVisible());
  EXPECT_EQ(LabViewFacade_GetCrosshairPositionX(), centre.x);
  EXPECT_EQ(LabViewFacade_GetCrosshairPositionY(), centre.y);
  EXPECT_EQ(LabViewFacade_GetCrosshairPositionZ(), centre.z);
  // Hiding the crosshair does not stop it from moving, and its position can still be read.
  LabViewFacade_SetCrosshair(3, 4, 5, false);
  EXPECT_FALSE(project->GetCrosshair()->GetVisible());
  EXPECT_EQ(glm::ivec3(LabViewFacade_GetCrosshairPositionX(), LabViewFacade_GetCrosshairPositionY(),
                       LabViewFacade_GetCrosshairPositionZ()),
            glm::ivec3(3, 4, 5));
  // Just below the centre on x: truncated, one voxel lower.
  project->GetCrosshair()->SetPosition(glm::vec3(-0.4f, 0.0f, 0.0f));
  EXPECT_EQ(LabViewFacade_GetCrosshairPositionX(), centre.x - 1);

  // Corners in either order give one box, shown.
  int roi[6] = {};
  LabViewFacade_SetROI(30, 20, 10, 2, 4, 6);
  ASSERT_TRUE(LabViewFacade_GetROI(&roi[0], &roi[1], &roi[2], &roi[3], &roi[4], &roi[5]));
  EXPECT_THAT(roi, testing::ElementsAre(2, 4, 6, 30, 20, 10));
  ROIManager* manager = project->GetROIManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->GetShowRoi());
  // The size is the plain difference of the corners, 30 - 2, 20 - 4 and 10 - 6, with no extra
  // voxel for the end corner.
  testing_support::ExpectNear(manager->GetROIDimensions(), glm::vec3(28, 16, 4));
  LabViewFacade_SetROI(2, 4, 6, 30, 20, 10);
  ASSERT_TRUE(LabViewFacade_GetROI(&roi[0], &roi[1], &roi[2], &roi[3], &roi[4], &roi[5]));
  EXPECT_THAT(roi, testing::ElementsAre(2, 4, 6, 30, 20, 10));
  // Beyond the volume the box ends at its faces.
  LabViewFacade_SetROI(-100, 1, 1, 5000, 2, dims.z + 7);
  ASSERT_TRUE(LabViewFacade_GetROI(&roi[0], &roi[1], &roi[2], &roi[3], &roi[4], &roi[5]));
  // The end corner may equal the size of the volume, one past the last voxel index, as it marks a
  // face and not a voxel.
  EXPECT_THAT(roi, testing::ElementsAre(0, 1, 1, dims.x, 2, dims.z));
  // One missing output is enough for the call to refuse.
  EXPECT_FALSE(LabViewFacade_GetROI(nullptr, &roi[1], &roi[2], &roi[3], &roi[4], &roi[5]));

  // Draws some frames with the crosshair hidden and the box shown, so that an assertion raised
  // while drawing would turn up among the recorded boxes.
  for (int frame = 0; frame < 3; ++frame) LabViewFacade_Update();
  EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes()[0].text;
}

TEST_F(LabViewHostTest, AVisibleCrosshairDrawsThreeLinesThroughItsRoomPosition) {
  // The foreground is not asked for here: the updates alone are enough to open the project. The
  // test then calls the crosshair directly and reads the vertices it adds, without drawing a frame
  // in between.
  ASSERT_TRUE(LabViewFacade_Init());
  const std::string reference = WriteSeries(8);
  const std::string folder = projects_.Path("");
  ASSERT_TRUE(LabViewFacade_CreateProject("small", folder.c_str(), reference.c_str(), false)) << log_.Text();
  ASSERT_TRUE(LabViewFacade_OpenProject(projects_.Path("small/small.vqg").c_str()));
  VoxelProject* project = RunUntilOpened();
  ASSERT_NE(project, nullptr) << log_.Text();
  GeometryRenderer& renderer = *Driver().GetApp()->GetCore()->GetGeometryRenderer();
  Crosshair& crosshair = *project->GetCrosshair();
  crosshair.SetPosition(glm::vec3(2.0f, -1.0f, 0.5f));

  // The frames that opened the project may have left geometry behind, and the counts below need an
  // empty start.
  renderer.Clear(false);
  crosshair.Update();
  EXPECT_TRUE(renderer.GetVertices().empty()) << "hidden";

  crosshair.SetVisible(true);
  crosshair.Update();
  // The position is given in the project's own frame and the lines are drawn in the room, so the
  // expected centre goes through the project's transformation.
  const glm::vec3 centre = project->GetTransformation()->LocalToWorld(glm::vec3(2.0f, -1.0f, 0.5f));
  const std::vector<GeometryVertex>& vertices = renderer.GetVertices();
  // Three lines of two ends each. The loop below indexes up to vertex 5, so a wrong count has to
  // stop the test.
  ASSERT_EQ(vertices.size(), 6u);
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowLines).size(), 6u);
  for (int axis = 0; axis < 3; ++axis) {
    glm::vec3 offset(0.0f);
    // Each arm reaches 0.025 to either side along a room axis, added after the transformation, so
    // the volume's scale and rotation do not change it. The lower end comes first: for axis 1
    // these are vertices 2 and 3.
    offset[axis] = 0.025f;
    testing_support::ExpectNear(vertices[2 * axis].position, centre - offset);
    testing_support::ExpectNear(vertices[2 * axis + 1].position, centre + offset);
  }
  for (const GeometryVertex& vertex : vertices) {
    EXPECT_FLOAT_EQ(vertex.size, 0.003f);
    EXPECT_EQ(vertex.color, (GeometryColor{100, 10, 10, 255}));
  }
}

}  // namespace
