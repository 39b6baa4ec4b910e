// A tracking run end to end with the shipped reference script on Debian's
// python3 (python3-numpy, python3-tifffile): a bright sphere moving +3
// voxels in x per time point is followed from a box drawn at time point 0,
// and the track arrives as an onion series in the project's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "configsettings/configmanager.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "foundation/voxels/autoannotation/autotracker/trackedproject.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/fakereader.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "projectfileio/projectcreation.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr int kMovingSphereFrames = 5;
constexpr int kMovingSphereSide = 32;
constexpr int kMovingSphereStep = 3;

// Time point f: a sphere of radius 3 at (6 + 3 f, 16, 16).
class MovingSphereReader : public voxel_fixtures::FakeReader {
 public:
  MovingSphereReader()
      : FakeReader(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(kMovingSphereSide),
                   [](int, int, int, int) { return 0.0; }) {}
  int GetFrameCount() const override { return kMovingSphereFrames; }
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(Raster::R8, size);
    const glm::vec3 centre(6.0f + kMovingSphereStep * frame, 16.0f, 16.0f);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          const glm::vec3 voxel = glm::vec3(offset + glm::ivec3(x, y, z)) + 0.5f;
          if (glm::length(voxel - centre) <= 3.0f) block.GetScanLinePtr(y, z)[x] = 200;
        }
    return block;
  }
  using FakeReader::ReadBlock;
};

class MovingSphereProject : public TrackedProject {
 public:
  explicit MovingSphereProject(ProjectIO::Project project) : m_project(std::move(project)) {
    m_series.InjectDB(m_project.GetDBAccessor());
  }
  BoundingBox GetTrackingBounds() const override {
    const glm::vec3 half = m_project.GetProjectDimensions() * 0.5f;
    return {-half, half};
  }
  int GetTrackingFrame() const override { return 0; }
  void StopPlaybackForTracking() override {}
  OnionTrackingManager* GetTrackingSeries() const override { return &m_series; }
  ProjectIO::Project GetTrackingSource() const override { return m_project; }

 private:
  ProjectIO::Project m_project;
  mutable OnionTrackingManager m_series;
};

TEST(AutoTrackerRunTest, TheReferenceScriptFollowsAMovingSphere) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  testing_support::TempFolder projects;
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<MovingSphereReader>()));
  driver.SetOutput(ProjectIO::CreateProject(projects.Path(), "sphere", false));
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project opened = ProjectIO::OpenProject(projects / "sphere" / "sphere.vqg");
  const glm::vec3 voxelSize(0.5f, 0.5f, 2.0f);
  opened.SetVoxelSize(voxelSize);
  MovingSphereProject project(opened);
  AutoTracker tracker(nullptr, &project);
  tracker.SetScriptRunner(ScriptRunner(VELQUOR_TEST_RESOURCES "/python"));
  tracker.LoadBoxesFromDB(std::make_shared<ProjectIO::DBAccessor>(opened.GetDBAccessor()));
  // The box spans the sphere's whole path (voxels 2 to 29 in x, 11 to 21
  // in y and z), drawn at time point 0.
  const glm::vec3 centre = glm::vec3(kMovingSphereSide * 0.5f);
  tracker.AddBox((glm::vec3(2.0f, 11.0f, 11.0f) - centre) * voxelSize, (glm::vec3(29.0f, 21.0f, 21.0f) - centre) * voxelSize);
  tracker.SetFinishedFlags(0);
  tracker.RunTracking();

  EXPECT_EQ(tracker.GetFinishedFlags(), std::make_pair(true, true));
  EXPECT_FALSE(log.Contains("failed")) << log.Text();
  const OnionTrackingManager::SeriesMap& series = project.GetTrackingSeries()->GetSeriesMap();
  ASSERT_EQ(series.size(), 1u) << log.Text();
  const auto& positions = series.begin()->second.framePositions;
  ASSERT_EQ(positions.size(), static_cast<size_t>(kMovingSphereFrames));
  for (int frame = 1; frame < kMovingSphereFrames; ++frame) {
    const glm::vec3 step = (positions.at(frame) - positions.at(frame - 1)) / voxelSize;
    EXPECT_NEAR(step.x, kMovingSphereStep, 0.5f) << frame;
    EXPECT_NEAR(step.y, 0.0f, 0.5f) << frame;
    EXPECT_NEAR(step.z, 0.0f, 0.5f) << frame;
  }
  // The first centre is the sphere's, about the volume centre.
  const glm::vec3 first = positions.at(0) / voxelSize;
  EXPECT_NEAR(first.x, 6.0f - 16.0f, 0.5f);
  EXPECT_NEAR(first.y, 0.0f, 0.5f);
  EXPECT_NEAR(first.z, 0.0f, 0.5f);
}

}  // namespace
