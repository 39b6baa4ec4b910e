// Tracking runs end to end with the shipped reference script on Debian's
// python3 (python3-numpy, python3-scipy, python3-tifffile): spheres whose
// paths are known are followed from a box, and each track arrives as an
// onion series in the project's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "foundation/voxels/autoannotation/autotracker/trackedproject.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/fakereader.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "misc/memorybudget.h"
#include "projectfileio/projectcreation.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr int kMovingSphereFrames = 5;
constexpr int kMovingSphereSide = 32;
constexpr int kMovingSphereStep = 3;

struct TrackedSphere {
  glm::vec3 centre;
  float radius = 3.0f;
  int channel = 0;
  uint8_t value = 200;
};
// The spheres of one time point.
using SphereScene = std::function<std::vector<TrackedSphere>(int frame)>;

// A 32-voxel cube of 8-bit time points of one or two channels: the spheres
// of each time point in their channels at their values, or at 150 on a
// background of 20 +- 8 when noisy (a fixed hash of the voxel, so every
// read of a voxel gives the same value).
class SpheresReader : public voxel_fixtures::FakeReader {
 public:
  SpheresReader(int frames, SphereScene scene, bool noisy, ProjectIO::Channels channels = ProjectIO::SingleChannel)
      : FakeReader(ProjectIO::UINT8, channels, glm::ivec3(kMovingSphereSide), [](int, int, int, int) { return 0.0; }),
        m_frames(frames),
        m_scene(std::move(scene)),
        m_noisy(noisy) {}
  int GetFrameCount() const override { return m_frames; }
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    const int channels = GetChannelsCount();
    Raster block = Raster::ConstructEmpty(channels == 1 ? Raster::R8 : Raster::RG8, size);
    const std::vector<TrackedSphere> spheres = m_scene(frame);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
          for (int channel = 0; channel < channels; ++channel)
            block.GetScanLinePtr(y, z)[x * channels + channel] = Value(offset + glm::ivec3(x, y, z), spheres, channel);
    return block;
  }
  using FakeReader::ReadBlock;

 private:
  uint8_t Value(const glm::ivec3& voxel, const std::vector<TrackedSphere>& spheres, int channel) const {
    for (const TrackedSphere& sphere : spheres) {
      if (sphere.channel == channel && glm::length(glm::vec3(voxel) + 0.5f - sphere.centre) <= sphere.radius)
        return m_noisy ? 150 : sphere.value;
    }
    if (!m_noisy) return 0;
    const uint32_t hash = (static_cast<uint32_t>(voxel.x) * 73856093u) ^ (static_cast<uint32_t>(voxel.y) * 19349663u) ^
                          (static_cast<uint32_t>(voxel.z) * 83492791u);
    return static_cast<uint8_t>(12 + (hash * 2654435761u >> 16) % 17);
  }

  int m_frames;
  SphereScene m_scene;
  bool m_noisy;
};

// Time point f: a sphere of radius 3 at (6 + 3 f, 16, 16).
std::vector<TrackedSphere> MovingSphere(int frame) {
  return {{glm::vec3(6.0f + kMovingSphereStep * frame, 16.0f, 16.0f)}};
}

class MovingSphereProject : public TrackedProject {
 public:
  explicit MovingSphereProject(ProjectIO::Project project) : m_project(std::move(project)) {
    m_series.InjectDB(m_project.GetDBAccessor());
  }
  BoundingBox GetTrackingBounds() const override {
    const glm::vec3 half = m_project.GetProjectDimensions() * 0.5f;
    return {-half, half};
  }
  int GetTrackingFrame() const override { return frame; }
  void StopPlaybackForTracking() override {}
  OnionTrackingManager* GetTrackingSeries() const override { return &m_series; }
  ProjectIO::Project GetTrackingSource() const override { return m_project; }

  int frame = 0;

 private:
  ProjectIO::Project m_project;
  mutable OnionTrackingManager m_series;
};

ProjectIO::Project ConvertSpheres(const testing_support::TempFolder& projects, int frames = kMovingSphereFrames,
                                  SphereScene scene = MovingSphere, bool noisy = false,
                                  ProjectIO::Channels channels = ProjectIO::SingleChannel) {
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<SpheresReader>(frames, std::move(scene), noisy, channels)));
  driver.SetOutput(ProjectIO::CreateProject(projects.Path(), "sphere", false));
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  return ProjectIO::OpenProject(projects / "sphere" / "sphere.vqg");
}

// A converted series of spheres, its tracker with the shipped reference
// script and one box over the whole volume drawn at `boxFrame`.
class WholeVolumeRun {
 public:
  WholeVolumeRun(int frames, SphereScene scene, bool noisy = false, int boxFrame = 0,
                 ProjectIO::Channels channels = ProjectIO::SingleChannel)
      : m_opened(ConvertSpheres(m_projects, frames, std::move(scene), noisy, channels)), m_project(m_opened) {
    m_project.frame = boxFrame;
    m_tracker.SetScriptRunner(ScriptRunner(VELQUOR_TEST_RESOURCES "/python"));
    m_tracker.LoadBoxesFromDB(std::make_shared<ProjectIO::DBAccessor>(m_opened.GetDBAccessor()));
    AddBox();
  }
  // One more box over the whole volume.
  void AddBox() { m_tracker.AddBox(m_opened.GetProjectDimensions() * -0.5f, m_opened.GetProjectDimensions() * 0.5f); }
  // From now on the run's script is a stand-in of this text.
  void UseStandInScript(const std::string& body) {
    boost::filesystem::create_directories(m_scripts / "autoTrackerRunner");
    m_scripts.WriteFile("autoTrackerRunner/trackBoxes.py", body);
    m_tracker.SetScriptRunner(ScriptRunner(m_scripts.Path().string()));
  }
  const testing_support::TempFolder& Scripts() const { return m_scripts; }
  void Run(int32_t channel = 0) { m_tracker.RunTracking(channel); }
  const AutoTracker& Tracker() const { return m_tracker; }
  void SetFinishedFlags(uint16_t flags) { m_tracker.SetFinishedFlags(flags); }
  // The tracker's database from now on (its box stays in memory).
  void UseDatabase(const std::shared_ptr<ProjectIO::DBAccessor>& db) { m_tracker.LoadBoxesFromDB(db); }
  const OnionTrackingManager::SeriesMap& Series() const { return m_project.GetTrackingSeries()->GetSeriesMap(); }
  // The first series' positions in full-resolution voxels from the corner.
  std::map<int, glm::vec3> TrackedVoxels() const {
    std::map<int, glm::vec3> tracked;
    if (Series().empty()) return tracked;
    for (const auto& [frame, position] : Series().begin()->second.framePositions) {
      tracked[frame] = position / m_opened.GetVoxelSize() + glm::vec3(kMovingSphereSide * 0.5f);
    }
    return tracked;
  }
  const testing_support::LogCapture& Log() const { return m_log; }

 private:
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_projects;
  testing_support::TempFolder m_scripts;
  ProjectIO::Project m_opened;
  MovingSphereProject m_project;
  AutoTracker m_tracker{nullptr, &m_project};
};

TEST(AutoTrackerRunTest, TheReferenceScriptFollowsAMovingSphere) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  testing_support::TempFolder projects;
  ProjectIO::Project opened = ConvertSpheres(projects);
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

// Time points first to first + count - 1 of a sphere at centre(f).
std::map<int, glm::vec3> SpherePath(int first, int count, const std::function<glm::vec3(int)>& centre) {
  std::map<int, glm::vec3> path;
  for (int frame = first; frame < first + count; ++frame) path[frame] = centre(frame);
  return path;
}

glm::vec3 SteadySphere(int frame) { return {6.0f + 4.0f * frame, 16.0f, 16.0f}; }

// Objects whose paths are known, tracked from a box over the whole volume
// with the reference script: the track holds the true centre at each time
// point the object can be seen whole (no lag behind a moving object, no
// pull towards noise or towards a second object) and nothing at the time
// points it cannot; an object absent from the box's own time point is
// refused.
TEST(AutoTrackerRunTest, TheReferenceScriptGivesTrueCentresAndSkipsWhatItCannotSee) {
  const std::map<int, glm::vec3> steady = SpherePath(0, 6, SteadySphere);
  std::map<int, glm::vec3> gap = steady;
  gap.erase(3);
  gap.erase(4);
  std::map<int, glm::vec3> split = SpherePath(0, 3, [](int) { return glm::vec3(16.0f); });
  const auto upperDaughter = [](int f) { return glm::vec3(16.0f, 16.0f + 4.0f * (f - 2), 16.0f); };
  for (const auto& [frame, centre] : SpherePath(3, 3, upperDaughter)) split[frame] = centre;
  const struct {
    const char* name;
    int frames;
    int boxFrame;
    SphereScene scene;
    bool noisy;
    std::map<int, glm::vec3> truth;  // full-resolution voxels; empty: refused
  } cases[] = {
      {"steady motion", 6, 0, [](int f) { return std::vector<TrackedSphere>{{SteadySphere(f)}}; }, false, steady},
      {"drawn at the last time point", 6, 5, [](int f) { return std::vector<TrackedSphere>{{SteadySphere(f)}}; },
       false, steady},
      {"noisy background", 6, 0, [](int f) { return std::vector<TrackedSphere>{{SteadySphere(f)}}; }, true, steady},
      {"empty time points", 6, 0,
       [](int f) {
         return f == 3 || f == 4 ? std::vector<TrackedSphere>{} : std::vector<TrackedSphere>{{SteadySphere(f)}};
       },
       false, gap},
      {"leaving the volume", 5, 0,
       [](int f) { return std::vector<TrackedSphere>{{glm::vec3(6.0f + 8.0f * f, 16.0f, 16.0f)}}; }, false,
       SpherePath(0, 3, [](int f) { return glm::vec3(6.0f + 8.0f * f, 16.0f, 16.0f); })},
      {"a second object comes into the box", 6, 0,
       [](int f) {
         std::vector<TrackedSphere> spheres{{glm::vec3(8.0f, 16.0f, 16.0f)}};
         if (f >= 2) spheres.push_back({glm::vec3(28.0f - 3.0f * f, 16.0f, 26.0f)});
         return spheres;
       },
       false, SpherePath(0, 6, [](int) { return glm::vec3(8.0f, 16.0f, 16.0f); })},
      {"a split: the nearer part goes on", 6, 0,
       [](int f) {
         if (f < 3) return std::vector<TrackedSphere>{{glm::vec3(16.0f)}};
         return std::vector<TrackedSphere>{{glm::vec3(16.0f, 16.0f - 5.0f * (f - 2), 16.0f)},
                                           {glm::vec3(16.0f, 16.0f + 4.0f * (f - 2), 16.0f)}};
       },
       false, split},
      {"one time point", 1, 0, [](int) { return std::vector<TrackedSphere>{{glm::vec3(10.0f, 12.0f, 20.0f)}}; },
       false, {{0, glm::vec3(10.0f, 12.0f, 20.0f)}}},
      {"nothing at the box's time point", 6, 0,
       [](int f) { return f < 3 ? std::vector<TrackedSphere>{} : std::vector<TrackedSphere>{{SteadySphere(f)}}; },
       false, {}},
      {"nothing but noise at the box's time point", 6, 0,
       [](int f) { return f < 3 ? std::vector<TrackedSphere>{} : std::vector<TrackedSphere>{{SteadySphere(f)}}; },
       true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WholeVolumeRun run(c.frames, c.scene, c.noisy, c.boxFrame);
    run.Run();
    if (c.truth.empty()) {
      EXPECT_TRUE(run.Series().empty());
      EXPECT_TRUE(run.Log().Contains("Tracking of box 0 failed")) << run.Log().Text();
      continue;
    }
    EXPECT_EQ(run.Series().size(), 1u) << run.Log().Text();
    const std::map<int, glm::vec3> tracked = run.TrackedVoxels();
    std::vector<int> trackedFrames, trueFrames;
    for (const auto& entry : tracked) trackedFrames.push_back(entry.first);
    for (const auto& entry : c.truth) trueFrames.push_back(entry.first);
    EXPECT_EQ(trackedFrames, trueFrames);
    for (const auto& [frame, centre] : c.truth) {
      if (tracked.count(frame) == 0) continue;
      SCOPED_TRACE(frame);
      testing_support::ExpectNear(tracked.at(frame), centre, 0.15f);
    }
  }
}

// Two channels, each with a sphere of its own: the brighter one in the
// first moves along x, the fainter one in the second along y. A run reads
// the channel it is given, and refuses one the project does not have.
TEST(AutoTrackerRunTest, ARunTracksTheChannelItIsGiven) {
  const SphereScene scene = [](int f) {
    return std::vector<TrackedSphere>{{glm::vec3(8.0f + 3.0f * f, 16.0f, 16.0f), 3.0f, 0, 250},
                                      {glm::vec3(16.0f, 8.0f + 3.0f * f, 16.0f), 3.0f, 1, 100}};
  };
  WholeVolumeRun run(4, scene, false, 0, ProjectIO::TwoChannels);
  run.Run(1);
  ASSERT_EQ(run.Series().size(), 1u) << run.Log().Text();
  const std::map<int, glm::vec3> tracked = run.TrackedVoxels();
  ASSERT_EQ(tracked.size(), 4u);
  for (const auto& [frame, position] : tracked) {
    SCOPED_TRACE(frame);
    testing_support::ExpectNear(position, glm::vec3(16.0f, 8.0f + 3.0f * frame, 16.0f), 0.15f);
  }
  run.Run(2);
  EXPECT_EQ(run.Series().size(), 1u);
  EXPECT_TRUE(run.Log().Contains("The project has no channel 3 to track")) << run.Log().Text();
}

// A box whose stack would not fit in the memory a run may take is refused,
// saying so, before anything is read.
TEST(AutoTrackerRunTest, ABoxTooLargeForTheMemoryIsRefused) {
  WholeVolumeRun run(kMovingSphereFrames, MovingSphere);
  // The whole 32-voxel cube over 5 time points: 160 KiB of 8-bit voxels.
  MemoryBudget::Set(64 << 10);
  run.Run();
  MemoryBudget::Set(0);
  EXPECT_TRUE(run.Series().empty());
  EXPECT_TRUE(run.Log().Contains("The box spans 32768 voxels over 5 time points, more than the 0 MiB"))
      << run.Log().Text();
  EXPECT_TRUE(run.Log().Contains("Tracking of box 0 failed")) << run.Log().Text();
}

// A track the project's database does not take (here a database that is
// not open; a full disk does the same) is a failed run, not a tracked box.
TEST(AutoTrackerRunTest, ATrackThatCannotBeStoredIsAFailure) {
  WholeVolumeRun run(kMovingSphereFrames, MovingSphere);
  run.UseDatabase(std::make_shared<ProjectIO::DBAccessor>());
  run.Run();
  EXPECT_TRUE(run.Series().empty());
  EXPECT_TRUE(run.Log().Contains("The track of box 0 could not be stored")) << run.Log().Text();
  EXPECT_TRUE(run.Log().Contains("Tracking of box 0 failed")) << run.Log().Text();
}

// Ctrl-C in the terminal ends the script with SIGINT; the run then starts
// no script for the boxes after it.
TEST(AutoTrackerRunTest, ARunInterruptedByCtrlCStartsNoFurtherBox) {
  WholeVolumeRun run(kMovingSphereFrames, MovingSphere);
  run.AddBox();
  const std::string runs = (run.Scripts() / "runs").string();
  run.UseStandInScript("open('" + runs + "', 'a').write('run\\n')\nraise KeyboardInterrupt\n");
  run.SetFinishedFlags(0);
  run.Run();

  EXPECT_EQ(run.Scripts().ReadFile("runs"), "run\n");
  EXPECT_TRUE(run.Log().Contains("The tracking run was interrupted: 1 of 2 boxes were not tracked"))
      << run.Log().Text();
  EXPECT_TRUE(run.Series().empty());
  EXPECT_EQ(run.Tracker().GetFinishedFlags(), std::make_pair(true, true));
}

// A result longer than a line per time point can be is refused whole, so
// that a script writing without end neither fills the memory nor floods
// the log with lines left out.
TEST(AutoTrackerRunTest, AResultLongerThanItsTimePointsLinesIsRefused) {
  WholeVolumeRun run(kMovingSphereFrames, MovingSphere);
  run.UseStandInScript("import sys\n"
                       "out = open(sys.argv[4], 'w')\n"
                       "for frame in range(5): out.write('%d,1,2,3\\n' % frame)\n"
                       "for line in range(100000): out.write('garbage\\n')\n");
  run.Run();
  EXPECT_TRUE(run.Series().empty());
  EXPECT_TRUE(run.Log().Contains("bytes, more than the lines of 5 time points can be")) << run.Log().Text();
  EXPECT_FALSE(run.Log().Contains("left out")) << run.Log().Text();
}

// A script's lines for time points the project does not have, or with
// coordinates that are no numbers, are left out of the series; the sound
// lines make it.
TEST(AutoTrackerRunTest, LinesOutsideTheTimePointsOrWithoutFiniteCoordinatesAreLeftOut) {
  WholeVolumeRun run(kMovingSphereFrames, MovingSphere);
  run.UseStandInScript(
      "import sys\n"
      "open(sys.argv[4], 'w').write('0,1,2,3\\n1,4,5,6\\n5,1,1,1\\n-1,1,1,1\\n2147483647,1,1,1\\n'\n"
      "                             '2,nan,1,1\\n3,1,inf,1\\n4,1,1,1e300\\n2.5,1,1,1\\n3;1;1;1\\n\\n'\n"
      "                             '4294967296,7,7,7\\n4,1,1,1x\\n')\n");
  run.Run();
  const testing_support::LogCapture& log = run.Log();
  const OnionTrackingManager::SeriesMap& series = run.Series();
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
  // Nor does a frame past the int range (which would wrap to time point 0)
  // or a line with more after its numbers.
  EXPECT_TRUE(log.Contains("Tracking result line 12 left out: \"4294967296,7,7,7\" is not frame,x,y,z"))
      << log.Text();
  EXPECT_TRUE(log.Contains("Tracking result line 13 left out: \"4,1,1,1x\" is not frame,x,y,z")) << log.Text();
}

}  // namespace
