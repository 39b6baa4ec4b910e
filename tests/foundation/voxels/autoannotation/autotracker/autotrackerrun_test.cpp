// A tracking run end to end with the shipped reference script on Debian's
// python3 (python3-numpy, python3-tifffile): a bright sphere moving +3
// voxels in x per time point is followed from a box drawn at time point 0,
// and the track arrives as an onion series in the project's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <boost/filesystem/operations.hpp>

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

ProjectIO::Project ConvertMovingSphere(const testing_support::TempFolder& projects) {
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<MovingSphereReader>()));
  driver.SetOutput(ProjectIO::CreateProject(projects.Path(), "sphere", false));
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  return ProjectIO::OpenProject(projects / "sphere" / "sphere.vqg");
}

TEST(AutoTrackerRunTest, TheReferenceScriptFollowsAMovingSphere) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  testing_support::TempFolder projects;
  ProjectIO::Project opened = ConvertMovingSphere(projects);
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

// A script's lines for time points the project does not have, or with
// coordinates that are no numbers, are left out of the series; the sound
// lines make it.
TEST(AutoTrackerRunTest, LinesOutsideTheTimePointsOrWithoutFiniteCoordinatesAreLeftOut) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  testing_support::TempFolder projects;
  testing_support::TempFolder scripts;
  ProjectIO::Project opened = ConvertMovingSphere(projects);
  boost::filesystem::create_directories(scripts / "autoTrackerRunner");
  scripts.WriteFile("autoTrackerRunner/trackBoxes.py",
                    "import sys\n"
                    "open(sys.argv[4], 'w').write('0,1,2,3\\n1,4,5,6\\n5,1,1,1\\n-1,1,1,1\\n2147483647,1,1,1\\n'\n"
                    "                             '2,nan,1,1\\n3,1,inf,1\\n4,1,1,1e300\\n2.5,1,1,1\\n3;1;1;1\\n\\n')\n");
  MovingSphereProject project(opened);
  AutoTracker tracker(nullptr, &project);
  tracker.SetScriptRunner(ScriptRunner(scripts.Path().string()));
  tracker.LoadBoxesFromDB(std::make_shared<ProjectIO::DBAccessor>(opened.GetDBAccessor()));
  tracker.AddBox(glm::vec3(-4.0f), glm::vec3(4.0f));
  tracker.RunTracking();

  const OnionTrackingManager::SeriesMap& series = project.GetTrackingSeries()->GetSeriesMap();
  ASSERT_EQ(series.size(), 1u) << log.Text();
  const auto& positions = series.begin()->second.framePositions;
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions.count(0), 1u);
  EXPECT_EQ(positions.count(1), 1u);
  for (const auto& [frame, position] : positions) {
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) << frame;
  }
  EXPECT_TRUE(log.Contains("Tracking result line 3 left out: time point 5 of 5")) << log.Text();
  EXPECT_TRUE(log.Contains("Tracking result line 6 left out: time point 2 of 5, centre nan")) << log.Text();
  // What does not read as a line of the script's is said too, blank lines aside.
  EXPECT_TRUE(log.Contains("Tracking result line 9 left out: \"2.5,1,1,1\" is not frame,x,y,z")) << log.Text();
  EXPECT_TRUE(log.Contains("Tracking result line 10 left out: \"3;1;1;1\" is not frame,x,y,z")) << log.Text();
  EXPECT_FALSE(log.Contains("line 11")) << log.Text();
}

}  // namespace
