#include "foundation/voxels/statistics/maskstatscalculator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/maskedproject.h"
#include "foundation/voxels/readers/openers.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/pyramidnumbering.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

using voxel_fixtures::kMaskedSide;
const int kStatsSide = kMaskedSide;

class MaskStatsCalculatorTest : public testing::Test {
 protected:
  ProjectIO::Project Project(ProjectIO::DataType type, ProjectIO::Channels channels, int frames = 1,
                             const std::string& name = "stats") {
    return voxel_fixtures::MakeMaskedProject(folder_, type, channels, frames, name);
  }
  // Measures the ids painted over a two-channel cube of `side` voxels and
  // compares them with scikit-image's measures of the same arrays.
  void ExpectScikitImageMeasures(int side, voxel_fixtures::MaskedIds ids, const std::string& name);
  static void ExpectAPassOverTheVoxels(const MaskStatsCalculator& calculator, double tolerance);
  // Expects the area of every id but 0 in the results to be scikit-image's
  // marching-cubes area of that id of `ids` (over a cube of `side` voxels,
  // voxel size (0.5, 0.5, 2)) inside the box [start, end), the box padded
  // with one unmasked voxel on every side so that each surface closes there.
  void ExpectScikitImageAreas(const MaskStatsCalculator& calculator, int side, voxel_fixtures::MaskedIds ids,
                              const glm::ivec3& start, const glm::ivec3& end);
  static const MaskStat* Find(const MaskStatsCalculator& calculator, int timepoint, int id) {
    for (const MaskStat& stat : calculator.GetResults())
      if (stat.timepoint == timepoint && stat.maskId == id) return &stat;
    return nullptr;
  }

  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
};

// What one pass over the volume gives for one id and channel.
struct StatsExpectation {
  uint64_t count = 0;
  glm::dvec3 positions{0.0};
  double min = 1e300, max = -1e300, sum = 0.0;
  std::vector<double> samples;
};

std::map<int, std::vector<StatsExpectation>> ExpectedStats(int channels) {
  std::map<int, std::vector<StatsExpectation>> expected;
  const glm::dvec3 centre((kStatsSide - 1) / 2.0);
  for (int z = 0; z < kStatsSide; ++z)
    for (int y = 0; y < kStatsSide; ++y)
      for (int x = 0; x < kStatsSide; ++x) {
        std::vector<StatsExpectation>& perChannel = expected[voxel_fixtures::MaskedId({x, y, z})];
        perChannel.resize(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c) {
          StatsExpectation& e = perChannel[static_cast<size_t>(c)];
          const double s = voxel_fixtures::MaskedIntensity(x, y, z, c);
          ++e.count;
          e.positions += glm::dvec3(x, y, z) - centre;
          e.min = std::min(e.min, s);
          e.max = std::max(e.max, s);
          e.sum += s;
          e.samples.push_back(s);
        }
      }
  return expected;
}

double SampleVariance(const std::vector<double>& samples, double mean) {
  if (samples.size() < 2) return 0.0;
  double squares = 0.0;
  for (double s : samples) squares += (s - mean) * (s - mean);
  return squares / static_cast<double>(samples.size() - 1);
}

// Every id of the two-channel masked cube, as one pass over its voxels
// measures it; intensities within `tolerance` each.
void MaskStatsCalculatorTest::ExpectAPassOverTheVoxels(const MaskStatsCalculator& calculator, double tolerance) {
  EXPECT_EQ(calculator.GetTotalVoxelCount(), uint64_t{kStatsSide} * kStatsSide * kStatsSide);
  const double voxelVolume = 0.5 * 0.5 * 2.0;
  for (const auto& [id, channels] : ExpectedStats(2)) {
    SCOPED_TRACE(id);
    const MaskStat* stat = Find(calculator, 0, id);
    ASSERT_NE(stat, nullptr);
    const StatsExpectation& red = channels[0];
    EXPECT_EQ(stat->voxelCount, red.count);
    EXPECT_DOUBLE_EQ(stat->voxelVolumes, voxelVolume * static_cast<double>(red.count));
    const glm::dvec3 centroid = red.positions / static_cast<double>(red.count);
    EXPECT_NEAR(stat->centroidX, centroid.x, 1e-9);
    EXPECT_NEAR(stat->centroidY, centroid.y, 1e-9);
    EXPECT_NEAR(stat->centroidZ, centroid.z, 1e-9);
    EXPECT_EQ(stat->numChannels, 2);
    const std::array<std::array<double, 4>, 2> got = {
        std::array<double, 4>{stat->minR, stat->maxR, stat->sumR, stat->meanR},
        std::array<double, 4>{stat->minG, stat->maxG, stat->sumG, stat->meanG}};
    const std::array<double, 2> variances = {stat->varianceR, stat->varianceG};
    for (int c = 0; c < 2; ++c) {
      const StatsExpectation& e = channels[static_cast<size_t>(c)];
      const double mean = e.sum / static_cast<double>(e.count);
      EXPECT_NEAR(got[c][0], e.min, tolerance);
      EXPECT_NEAR(got[c][1], e.max, tolerance);
      EXPECT_NEAR(got[c][2], e.sum, tolerance * static_cast<double>(e.count));
      EXPECT_NEAR(got[c][3], mean, std::max(1e-9 * std::abs(mean), tolerance));
      const double variance = SampleVariance(e.samples, mean);
      EXPECT_NEAR(variances[c], variance, std::max(1e-9, tolerance) * std::max(variance, 1.0));
    }
    EXPECT_EQ(stat->minB, 0.0);
    EXPECT_EQ(stat->sumB, 0.0);
    EXPECT_EQ(stat->maxA, 0.0);
    EXPECT_EQ(stat->varianceA, 0.0);
  }
  const MaskStat* single = Find(calculator, 0, 1);
  EXPECT_EQ(single->voxelCount, 1u);
  EXPECT_EQ(single->varianceR, 0.0);
  EXPECT_EQ(single->varianceG, 0.0);
  EXPECT_GT(single->area, 0.0);
  const MaskStat* unmasked = Find(calculator, 0, 0);
  EXPECT_EQ(unmasked->area, 0.0);
  EXPECT_TRUE(std::isinf(unmasked->sphericity));
}

// Float samples in the hundreds are stored mapped onto 0 to 1; their
// intensities come back in the source's units, to float precision.
TEST_F(MaskStatsCalculatorTest, TwoChannelsMeasureEveryMaskAsAPassOverTheVoxelsDoes) {
  const struct {
    ProjectIO::DataType type;
    double tolerance;  // of one intensity
  } cases[] = {{ProjectIO::UINT16, 0.0}, {ProjectIO::FLOAT, 1e-4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ProjectIO::GetDataTypeAsString(c.type));
    MaskStatsCalculator calculator(Project(c.type, ProjectIO::TwoChannels, 1, "stats" + std::to_string(c.type)));
    ASSERT_TRUE(calculator.Calculate("default", true));
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Finished);
    ExpectAPassOverTheVoxels(calculator, c.tolerance);
    EXPECT_FALSE(calculator.Calculate("default", true)) << "a calculator runs once";
  }
}

// A ball of radius 5/12 of the side (id 5) and a 6-voxel corner cube (id 2)
// in a cube of `kSide` voxels, for the comparison with scikit-image.
template <int kSide>
uint16_t BallIds(const glm::ivec3& v) {
  const glm::dvec3 offset = glm::dvec3(v) - glm::dvec3((kSide - 1) / 2.0);
  const double radius = kSide * 5.0 / 12.0;
  if (glm::dot(offset, offset) <= radius * radius) return 5;
  return glm::all(glm::greaterThanEqual(v, glm::ivec3(kSide - 6))) ? 2 : 0;
}
// 48 voxels make blocks of 24; 18 voxels blocks of 9, whose mask rows (18
// bytes) are padded to 20 in memory and whose records are stretched to 12.
struct BallCase {
  int side;
  voxel_fixtures::MaskedIds ids;
};
constexpr BallCase kBallCases[] = {{48, &BallIds<48>}, {18, &BallIds<18>}};

// scikit-image 0.19 (python3-skimage) over the same arrays, written as raw
// uint16 in z, y, x order: per channel and region the voxel count, the
// centroid (z, y, x), minimum, maximum and mean intensity and NumPy's
// var(ddof=1); then the area of the marching-cubes surface of id 5 with the
// voxel size as spacing.
constexpr const char* kRegionPropsScript =
    "import sys, numpy as np\n"
    "from skimage import measure\n"
    "n, folder = int(sys.argv[1]), sys.argv[2]\n"
    "labels = np.fromfile(folder + \"/labels.raw\", dtype=np.uint16).reshape(n, n, n)\n"
    "for c in (0, 1):\n"
    "    image = np.fromfile(folder + \"/c%d.raw\" % c, dtype=np.uint16).reshape(n, n, n).astype(np.float64)\n"
    "    for r in measure.regionprops(labels, intensity_image=image):\n"
    "        v = image[labels == r.label]\n"
    "        print(c, r.label, r.area, *r.centroid, r.min_intensity, r.max_intensity, r.mean_intensity,\n"
    "              repr(np.var(v, ddof=1)) if v.size > 1 else 0.0)\n"
    "verts, faces, _, _ = measure.marching_cubes((labels == 5).astype(np.float32), 0.5, spacing=(2.0, 0.5, 0.5))\n"
    "print(\"area\", repr(measure.mesh_surface_area(verts, faces)))\n";

void MaskStatsCalculatorTest::ExpectScikitImageMeasures(int side, voxel_fixtures::MaskedIds ids,
                                                        const std::string& name) {
  MaskStatsCalculator calculator(
      voxel_fixtures::MakeMaskedProjectOf(folder_, ProjectIO::UINT16, ProjectIO::TwoChannels, 1, name, side, ids));
  ASSERT_TRUE(calculator.Calculate("default", true));
  std::string labels, channels[2];
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint16_t id = ids({x, y, z});
        labels.append(reinterpret_cast<const char*>(&id), 2);
        for (int c = 0; c < 2; ++c) {
          const auto sample = static_cast<uint16_t>(voxel_fixtures::MaskedIntensity(x, y, z, c));
          channels[c].append(reinterpret_cast<const char*>(&sample), 2);
        }
      }
  folder_.WriteFile("labels.raw", labels);
  folder_.WriteFile("c0.raw", channels[0]);
  folder_.WriteFile("c1.raw", channels[1]);
  std::istringstream peer(
      testing_support::Python3Output(kRegionPropsScript, std::to_string(side) + " " + folder_.Path().string()));
  const double centre = (side - 1) / 2.0;
  int rows = 0;
  std::string word;
  while (peer >> word && word != "area") {
    const int channel = std::stoi(word);
    int id = 0;
    uint64_t count = 0;
    double z = 0, y = 0, x = 0, min = 0, max = 0, mean = 0, variance = 0;
    peer >> id >> count >> z >> y >> x >> min >> max >> mean >> variance;
    SCOPED_TRACE(testing::Message() << "channel " << channel << " id " << id);
    const MaskStat* stat = Find(calculator, 0, id);
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(stat->voxelCount, count);
    EXPECT_NEAR(stat->centroidX, x - centre, 1e-9);
    EXPECT_NEAR(stat->centroidY, y - centre, 1e-9);
    EXPECT_NEAR(stat->centroidZ, z - centre, 1e-9);
    EXPECT_EQ(channel == 0 ? stat->minR : stat->minG, min);
    EXPECT_EQ(channel == 0 ? stat->maxR : stat->maxG, max);
    EXPECT_NEAR(channel == 0 ? stat->meanR : stat->meanG, mean, 1e-9 * mean);
    EXPECT_NEAR(channel == 0 ? stat->varianceR : stat->varianceG, variance, 1e-9 * variance);
    ++rows;
  }
  EXPECT_EQ(rows, 4) << "two regions in two channels; scikit-image said:\n" << peer.str();
  double area = 0.0;
  peer >> area;
  const MaskStat* ball = Find(calculator, 0, 5);
  ASSERT_NE(ball, nullptr);
  // One surface, the same triangles: only rounding differs. The ball
  // crosses the seams of the mask blocks, where cubes reach into the next
  // block.
  EXPECT_NEAR(ball->area, area, 1e-6 * area);
}

TEST_F(MaskStatsCalculatorTest, CountsCentroidsIntensitiesAndTheBallsAreaAgreeWithScikitImage) {
  for (const BallCase& ball : kBallCases) {
    SCOPED_TRACE(testing::Message() << "side " << ball.side);
    ExpectScikitImageMeasures(ball.side, ball.ids, "ball" + std::to_string(ball.side));
  }
}

// Ids on the faces of an 18-voxel cube (blocks of 9): one voxel in the
// lower corner (1), a box on the lower x face (2), a box in the upper
// corner (3), a bar from the lower to the upper x face (4), a box inside (5).
uint16_t FaceIds(const glm::ivec3& v) {
  const auto within = [&v](const glm::ivec3& low, const glm::ivec3& high) {
    return glm::all(glm::greaterThanEqual(v, low)) && glm::all(glm::lessThan(v, high));
  };
  if (v == glm::ivec3(0)) return 1;
  if (within({0, 4, 4}, {3, 8, 8})) return 2;
  if (within(glm::ivec3(15), glm::ivec3(18))) return 3;
  if (within({0, 10, 1}, {18, 12, 3})) return 4;
  if (within({6, 12, 12}, {9, 15, 15})) return 5;
  return 0;
}

// scikit-image's marching-cubes area of each id of the labels (raw uint16,
// z, y, x order) inside the box [x0, x1) x [y0, y1) x [z0, z1), padded.
constexpr const char* kRegionAreaScript =
    "import sys, numpy as np\n"
    "from skimage import measure\n"
    "n, folder = int(sys.argv[1]), sys.argv[2]\n"
    "x0, x1, y0, y1, z0, z1 = (int(v) for v in sys.argv[3:9])\n"
    "labels = np.fromfile(folder + \"/areas.raw\", dtype=np.uint16).reshape(n, n, n)[z0:z1, y0:y1, x0:x1]\n"
    "for i in np.unique(labels[labels > 0]):\n"
    "    padded = np.pad(labels == i, 1).astype(np.float32)\n"
    "    verts, faces, _, _ = measure.marching_cubes(padded, 0.5, spacing=(2.0, 0.5, 0.5))\n"
    "    print(i, repr(measure.mesh_surface_area(verts, faces)))\n";

void MaskStatsCalculatorTest::ExpectScikitImageAreas(const MaskStatsCalculator& calculator, int side,
                                                     voxel_fixtures::MaskedIds ids, const glm::ivec3& start,
                                                     const glm::ivec3& end) {
  std::string labels;
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint16_t id = ids({x, y, z});
        labels.append(reinterpret_cast<const char*>(&id), 2);
      }
  folder_.WriteFile("areas.raw", labels);
  std::ostringstream box;
  box << start.x << ' ' << end.x << ' ' << start.y << ' ' << end.y << ' ' << start.z << ' ' << end.z;
  std::istringstream peer(testing_support::Python3Output(
      kRegionAreaScript, std::to_string(side) + " " + folder_.Path().string() + " " + box.str()));
  size_t masks = 0;
  for (int id = 0; peer >> id;) {
    double area = 0.0;
    peer >> area;
    const MaskStat* stat = Find(calculator, 0, id);
    ASSERT_NE(stat, nullptr) << id;
    EXPECT_NEAR(stat->area, area, 1e-6 * area) << "id " << id;
    ++masks;
  }
  EXPECT_EQ(masks + 1, calculator.GetResults().size()) << "every id but 0; scikit-image said:\n" << peer.str();
}

// A mask on a face of the region measured is closed there, on the lower
// faces as on the upper ones: a voxel in the lower corner had no area, and
// a box on a lower face lost its cap and a voxel's depth of its sides.
TEST_F(MaskStatsCalculatorTest, MasksAreClosedOnEveryFaceOfTheRegionAsScikitImageClosesThemPadded) {
  constexpr int kSide = 18;
  ProjectIO::Project project = voxel_fixtures::MakeMaskedProjectOf(
      folder_, ProjectIO::UINT8, ProjectIO::SingleChannel, 1, "faces", kSide, &FaceIds);
  ASSERT_EQ(project.GetProjectDimensionsInUnitVoxels(), glm::ivec3(kSide));
  struct RegionCase {
    const char* what;
    bool wholeProject;
    glm::ivec3 start, end;
  };
  // The ROI cuts id 2 at its lower x, id 3 at its upper x and y and the
  // bar at both x ends and its lower z; id 1 lies outside it.
  const RegionCase cases[] = {{"the whole project", true, glm::ivec3(0), glm::ivec3(kSide)},
                              {"an ROI cutting the masks", false, {1, 0, 2}, {17, 16, 18}}};
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // ROI corners are voxels from the volume's centre.
    db.PutVec3(db.GetCurrentExperiment() + "::roiMin::0", glm::vec3(c.start - kSide / 2));
    db.PutVec3(db.GetCurrentExperiment() + "::roiMax::0", glm::vec3(c.end - kSide / 2));
    MaskStatsCalculator calculator(project);
    ASSERT_TRUE(calculator.Calculate("default", c.wholeProject));
    ExpectScikitImageAreas(calculator, kSide, &FaceIds, c.start, c.end);
  }
}

// A mask painted on the coarser level of a 32-voxel cube (blocks of 16,
// the root one voxel in two along each axis), whose finer blocks were
// never made: a box of root voxels inside (7) and one root voxel in the
// lower corner (8). The image's voxels take the ids of the root voxels
// they lie in.
uint16_t RootVoxelIds(const glm::ivec3& v) {
  const glm::ivec3 root = v / 2;
  if (root == glm::ivec3(0)) return 8;
  const bool inBox =
      glm::all(glm::greaterThanEqual(root, glm::ivec3(2, 3, 1))) && glm::all(glm::lessThan(root, glm::ivec3(5, 6, 3)));
  return inBox ? 7 : 0;
}

// Such a mask is measured as the image's voxels see it: its surface was
// the coarse voxels' one, a quarter of it taken per voxel row, 13% short
// for the box and 75% for the corner voxel.
TEST_F(MaskStatsCalculatorTest, AMaskPaintedOnACoarserLevelHasTheSurfaceOfTheVoxelsItCovers) {
  ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  const glm::ivec3 blockSize = project.GetBlockSize();
  ASSERT_EQ(project.GetPyramidHeight(), 1);
  ASSERT_EQ(project.GetTreeK(), 8);
  ASSERT_EQ(blockSize, glm::ivec3(kStatsSide / 2));
  ProjectIO::MaskFile mask;
  ASSERT_TRUE(mask.Init(project.GetPathToVqkFile(), 8, blockSize, 1, 1));
  ASSERT_TRUE(mask.Create());
  ASSERT_NE(mask.AppendBlock(0, 0), 0u);
  Raster root = Raster::ConstructEmpty(Raster::R16, blockSize);
  for (int z = 0; z < blockSize.z; ++z)
    for (int y = 0; y < blockSize.y; ++y)
      for (int x = 0; x < blockSize.x; ++x)
        reinterpret_cast<uint16_t*>(root.GetScanLinePtr(y, z))[x] = RootVoxelIds(glm::ivec3(x, y, z) * 2);
  ASSERT_TRUE(mask.WriteBlock(0, 0, ProjectIO::MaskFile::ToStoredBlock(root)));
  mask.Close();

  MaskStatsCalculator calculator(project);
  ASSERT_TRUE(calculator.Calculate("default", true));
  ASSERT_NE(Find(calculator, 0, 7), nullptr);
  EXPECT_EQ(Find(calculator, 0, 7)->voxelCount, 3u * 3u * 2u * 8u);
  EXPECT_EQ(Find(calculator, 0, 8)->voxelCount, 8u);
  ExpectScikitImageAreas(calculator, kStatsSide, &RootVoxelIds, glm::ivec3(0), glm::ivec3(kStatsSide));
}

TEST_F(MaskStatsCalculatorTest, StereologyExcludesOnlyMasksOnALowerFaceOfTheRegion) {
  MaskStatsCalculator calculator(Project(ProjectIO::UINT8, ProjectIO::SingleChannel, 2));
  calculator.SetIsStereology(true);
  ASSERT_TRUE(calculator.Calculate("default", true));
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_NE(Find(calculator, frame, 3), nullptr);
    EXPECT_TRUE(Find(calculator, frame, 3)->exclude);
    EXPECT_FALSE(Find(calculator, frame, 4)->exclude) << "upper faces do not exclude";
    EXPECT_FALSE(Find(calculator, frame, 2)->exclude);
    EXPECT_FALSE(Find(calculator, frame, 0)->exclude);
  }
  EXPECT_DOUBLE_EQ(calculator.GetFrameProgress(), 0.5) << "frames begun, never 1";
}

// A mask built from a label image stores only the blocks that hold an id,
// and the root keeps one voxel in eight: a small region has no root
// block, yet its frame is measured.
TEST_F(MaskStatsCalculatorTest, AFrameWhoseOnlyBlockIsAFineOneIsMeasured) {
  ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel, 2);
  const glm::ivec3 blockSize = project.GetBlockSize();
  const int height = project.GetPyramidHeight();
  ASSERT_GT(height, 0);
  ProjectIO::MaskFile mask;
  ASSERT_TRUE(mask.Init(project.GetPathToVqkFile(), project.GetTreeK(), blockSize, 2, height));
  ASSERT_TRUE(mask.Create());
  const glm::ivec3 painted(kStatsSide - 2, 3, 4);
  const int64_t node =
      ProjectIO::PyramidNumbering::NodeAtPoint(project.GetTreeK(), blockSize, height, glm::vec3(painted) + 0.5f);
  const glm::ivec3 origin =
      ProjectIO::PyramidNumbering::FullResolutionOffset(project.GetTreeK(), blockSize, height, node);
  ASSERT_NE(mask.AppendBlock(1, node), 0u);
  Raster block = Raster::ConstructEmpty(Raster::R16, blockSize);
  const glm::ivec3 inside = painted - origin;
  reinterpret_cast<uint16_t*>(block.GetScanLinePtr(inside.y, inside.z))[inside.x] = 6;
  ASSERT_TRUE(mask.WriteBlock(1, node, ProjectIO::MaskFile::ToStoredBlock(block)));
  mask.Close();

  MaskStatsCalculator calculator(project);
  ASSERT_TRUE(calculator.Calculate("default", true));
  EXPECT_EQ(Find(calculator, 0, 0), nullptr) << "frame 0 has no mask";
  const MaskStat* one = Find(calculator, 1, 6);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->voxelCount, 1u);
  EXPECT_EQ(one->minR, voxel_fixtures::MaskedIntensity(painted.x, painted.y, painted.z, 0));
  ASSERT_NE(Find(calculator, 1, 0), nullptr);
  EXPECT_EQ(Find(calculator, 1, 0)->voxelCount, uint64_t{kStatsSide} * kStatsSide * kStatsSide - 1);
}

TEST_F(MaskStatsCalculatorTest, HalfFloatsGiveVolumesAndCentroidsWithoutChannels) {
  MaskStatsCalculator calculator(Project(ProjectIO::HALF_FLOAT, ProjectIO::SingleChannel));
  ASSERT_TRUE(calculator.Calculate("default", true));
  const MaskStat* cube = Find(calculator, 0, 2);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->voxelCount, 64u);
  EXPECT_DOUBLE_EQ(cube->voxelVolumes, 64 * 0.5);
  EXPECT_NEAR(cube->centroidX, 6.5 - (kStatsSide - 1) / 2.0, 1e-9);
  EXPECT_EQ(cube->numChannels, 0);
  EXPECT_EQ(cube->maxR, 0.0);
}

TEST_F(MaskStatsCalculatorTest, ARegionNotWhollyVisitedOrAStopEndsInStopped) {
  ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  {
    // Half the box lies beyond the volume's upper x face.
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    db.PutVec3(db.GetCurrentExperiment() + "::roiMin::0", glm::vec3(8, -4, -4));
    db.PutVec3(db.GetCurrentExperiment() + "::roiMax::0", glm::vec3(24, 4, 4));
    MaskStatsCalculator calculator(project);
    EXPECT_FALSE(calculator.Calculate("default", false));
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
    EXPECT_TRUE(log_.Contains("Mask statistics visited"));
  }
  {
    MaskStatsCalculator calculator(project);
    calculator.Stop();
    EXPECT_FALSE(calculator.Calculate("default", true));
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
    EXPECT_TRUE(calculator.GetResults().empty());
  }
  {
    MaskStatsCalculator calculator(project);
    std::thread stopper([&calculator] {
      while (calculator.GetNumVoxelsProcessed() == 0 &&
             calculator.GetMaskStatisticsStatus() != MaskStatsStatus::Finished) {
        std::this_thread::yield();
      }
      calculator.Stop();
    });
    const bool finished = calculator.Calculate("default", true);
    stopper.join();
    if (!finished) {
      EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
    }
  }
}

// An ROI without both corners stored has no box: measuring it gave an
// empty region reported as finished.
TEST_F(MaskStatsCalculatorTest, AnROIWithoutAStoredBoxIsRefusedNamingIt) {
  ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  db.PutVec3(db.GetCurrentExperiment() + "::roiMin::2", glm::vec3(-4));
  db.PutVec3(db.GetCurrentExperiment() + "::roiMax::4", glm::vec3(4));
  for (const int roi : {3, 2, 4, -1}) {
    MaskStatsCalculator calculator(project);
    EXPECT_FALSE(calculator.Calculate("default", false, roi)) << roi;
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped) << roi;
    EXPECT_TRUE(calculator.GetResults().empty()) << roi;
    EXPECT_TRUE(log_.Contains("Mask statistics of ROI " + std::to_string(roi) + " refused")) << log_.Text();
  }
  db.PutVec3(db.GetCurrentExperiment() + "::roiMax::2", glm::vec3(4));
  MaskStatsCalculator calculator(project);
  EXPECT_TRUE(calculator.Calculate("default", false, 2));
  EXPECT_FALSE(calculator.GetResults().empty());
}

// A project that is not open has nothing to measure: that is a refusal,
// not a finished calculation without results.
TEST_F(MaskStatsCalculatorTest, AProjectThatIsNotOpenIsRefused) {
  ProjectIO::Project closed = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  closed.Close();
  for (const ProjectIO::Project& project : {ProjectIO::Project(), closed}) {
    for (const bool wholeProject : {true, false}) {
      MaskStatsCalculator calculator(project);
      EXPECT_FALSE(calculator.Calculate("default", wholeProject, 0));
      EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
      EXPECT_TRUE(log_.Contains("Mask statistics refused: the project is not open")) << log_.Text();
    }
  }
}

// A volume of 33 voxels is stored in blocks of 17: the project's padded
// volume is 34 wide. The whole project is its image: the padding is no
// unmasked voxel, and the centre is the image's.
uint16_t LeftSlabIds(const glm::ivec3& v) { return v.x < 2 ? 1 : 0; }

TEST_F(MaskStatsCalculatorTest, TheWholeProjectIsItsImageWithoutTheBlocksPadding) {
  constexpr int kSide = 33;
  const ProjectIO::Project project = voxel_fixtures::MakeMaskedProjectOf(
      folder_, ProjectIO::UINT16, ProjectIO::SingleChannel, 1, "odd", kSide, &LeftSlabIds);
  ASSERT_EQ(project.GetUnpaddedImageDimensions(), glm::ivec3(kSide));
  ASSERT_NE(project.GetProjectDimensionsInUnitVoxels(), glm::ivec3(kSide));
  MaskStatsCalculator calculator(project);
  ASSERT_TRUE(calculator.Calculate("default", true));
  EXPECT_EQ(calculator.GetTotalVoxelCount(), uint64_t{kSide} * kSide * kSide);
  const MaskStat* unmasked = Find(calculator, 0, 0);
  const MaskStat* slab = Find(calculator, 0, 1);
  ASSERT_NE(unmasked, nullptr);
  ASSERT_NE(slab, nullptr);
  EXPECT_EQ(unmasked->voxelCount, uint64_t{kSide - 2} * kSide * kSide);
  EXPECT_EQ(slab->voxelCount, uint64_t{2} * kSide * kSide);
  double low = 1e300;
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < kSide; ++y)
      for (int x = 2; x < kSide; ++x) low = std::min(low, voxel_fixtures::MaskedIntensity(x, y, z, 0));
  EXPECT_EQ(unmasked->minR, low) << "no padding voxel of 0";
  EXPECT_DOUBLE_EQ(slab->centroidX, 0.5 - (kSide - 1) / 2.0);
  EXPECT_DOUBLE_EQ(slab->centroidY, 0.0);
}

// A mask file that does not read (cut, or its header changed) is no empty
// mask: the statistics are refused, naming it, rather than finished
// without a row.
TEST_F(MaskStatsCalculatorTest, AMaskFileThatIsBrokenIsRefusedNamingIt) {
  const ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  const boost::filesystem::path mask = project.GetPathToVqkFile();
  const std::string whole = folder_.ReadFile(boost::filesystem::relative(mask, folder_.Path()).string());
  for (const std::string& damaged : {whole.substr(0, 20), "\x01" + whole.substr(1), std::string()}) {
    SCOPED_TRACE(damaged.size());
    folder_.WriteFile(boost::filesystem::relative(mask, folder_.Path()).string(), damaged);
    boost::filesystem::remove(ProjectIO::MaskFile::BackupPath(mask));
    MaskStatsCalculator calculator(project);
    EXPECT_FALSE(calculator.Calculate("default", true));
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
    EXPECT_TRUE(log_.Contains("Mask statistics refused: the mask file " + mask.string() + " is broken"))
        << log_.Text();
    EXPECT_TRUE(calculator.GetResults().empty());
  }
}

// A block whose record is damaged would be read from the coarser block
// above it, whose ids are not the block's: the statistics stop, naming it.
TEST_F(MaskStatsCalculatorTest, AMaskBlockWhoseRecordIsDamagedStopsTheStatisticsNamingIt) {
  const ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  ProjectIO::MaskFile mask;
  ASSERT_TRUE(mask.Init(project.GetPathToVqkFile(), project.GetTreeK(), project.GetBlockSize(), 1,
                        project.GetPyramidHeight()));
  ASSERT_EQ(mask.Open(false), ProjectIO::MaskFile::OpenResult::kOpened);
  const int64_t node = ProjectIO::PyramidNumbering::FirstChild(project.GetTreeK(), 0);
  const uint64_t endMarker = mask.GetDataOffset(0, node) + mask.GetBlockBytes();
  mask.Close();
  const std::string name = boost::filesystem::relative(project.GetPathToVqkFile(), folder_.Path()).string();
  std::string bytes = folder_.ReadFile(name);
  bytes[endMarker] ^= 0x5A;
  folder_.WriteFile(name, bytes);

  MaskStatsCalculator calculator(project);
  EXPECT_FALSE(calculator.Calculate("default", true));
  EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
  EXPECT_TRUE(log_.Contains("the record of mask block " + std::to_string(node) + " of frame 0 is damaged"))
      << log_.Text();
}

class MaskStatsCsvTest : public MaskStatsCalculatorTest {
 protected:
  std::string Export(MaskStatsCalculator& calculator) {
    const std::string path = (folder_ / "stats.csv").string();
    EXPECT_TRUE(calculator.ExportResultsToCSV(path));
    return folder_.ReadFile("stats.csv");
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
  }
};

TEST_F(MaskStatsCsvTest, TheHeaderIsWindows1252AndEachMaskARowOfNumbers) {
  ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  db.PutRecord("voxelUnit", std::string("\xCE\xBCm"));
  MaskStatsCalculator calculator(project);
  ASSERT_TRUE(calculator.Calculate("default", true));
  const std::string text = Export(calculator);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 6u) << "the header and ids 0 to 4";
  EXPECT_EQ(lines[0],
            "Mask, Volume(\xB5m\xB3), Surface Area(\xB5m\xB2), sphericity, Centroid X(\xB5m), Centroid Y(\xB5m), "
            "Centroid Z(\xB5m),Min Intensity,Max Intensity,Sum Intensity,Mean Intensity,Standard Deviation Intensity");
  EXPECT_NE(text.back(), '\n');
  for (size_t row = 1; row < lines.size(); ++row) {
    const std::vector<std::string> fields = Fields(lines[row]);
    ASSERT_EQ(fields.size(), 12u) << lines[row];
    EXPECT_EQ(fields[0], std::to_string(row - 1));
  }
  EXPECT_EQ(Fields(lines[1])[3], "inf") << "the unmasked voxels have no surface";
  EXPECT_EQ(Fields(lines[2])[1], "0.5") << "one voxel of 0.5 x 0.5 x 2";
  EXPECT_EQ(Fields(lines[1])[1], "16324.5");
  // Every value reads back as the double computed: six significant digits
  // rounded a sum of intensities above a million.
  for (const MaskStat& stat : calculator.GetResults()) {
    const std::vector<std::string> fields = Fields(lines.at(static_cast<size_t>(stat.maskId) + 1));
    EXPECT_EQ(std::stod(fields[1]), stat.voxelVolumes) << stat.maskId;
    EXPECT_EQ(std::stod(fields[9]), stat.sumR) << stat.maskId;
    EXPECT_EQ(std::stod(fields[10]), stat.meanR) << stat.maskId;
  }
  // Python's csv module reads it as Windows-1252, every value a float.
  EXPECT_EQ(testing_support::Python3Output(
                "import csv, sys; rows = list(csv.reader(open(sys.argv[1], encoding=\"cp1252\", newline=\"\"))); "
                "print(len(rows), len(rows[0]), ascii(rows[0][1])); "
                "print(all(isinstance(float(v), float) for row in rows[1:] for v in row))",
                (folder_ / "stats.csv").string()),
            "6 12 ' Volume(\\xb5m\\xb3)'\nTrue\n");
}

// A signed 16-bit NRRD, as another program writes it, is stored shifted
// onto the unsigned range: its statistics and their CSV give the file's
// values, as numpy gives them. A project converted before the shift was
// kept reports the stored values, as it always did.
TEST_F(MaskStatsCsvTest, ASignedSourcesStatisticsAndTheirCsvAreInTheFilesValues) {
  const auto fileValue = [](double intensity) { return intensity * 40.0 - 2000.0; };  // -2000 to 1840
  std::vector<int64_t> values;
  for (int z = 0; z < kStatsSide; ++z)
    for (int y = 0; y < kStatsSide; ++y)
      for (int x = 0; x < kStatsSide; ++x)
        values.push_back(static_cast<int64_t>(fileValue(voxel_fixtures::MaskedIntensity(x, y, z, 0))));
  const std::string path = (folder_ / "signed.nrrd").string();
  voxel_fixtures::WriteNRRD(path, "int16", 2, kStatsSide, kStatsSide, kStatsSide, values);
  ProjectIO::Project project = voxel_fixtures::MakeMaskedProjectFrom(folder_, OpenNRRD(path, false), "signed");
  ASSERT_EQ(project.GetDataType(), ProjectIO::UINT16);

  MaskStatsCalculator calculator(project);
  ASSERT_TRUE(calculator.Calculate("default", true));
  const std::vector<std::string> lines = Lines(Export(calculator));
  ASSERT_EQ(lines.size(), 6u) << "the header and ids 0 to 4";
  for (const auto& [id, channels] : ExpectedStats(1)) {
    SCOPED_TRACE(id);
    const StatsExpectation& e = channels[0];
    const double count = static_cast<double>(e.count);
    std::vector<double> samples;
    for (double sample : e.samples) samples.push_back(fileValue(sample));
    const double mean = fileValue(e.sum / count);
    const MaskStat* stat = Find(calculator, 0, id);
    ASSERT_NE(stat, nullptr);
    EXPECT_DOUBLE_EQ(stat->minR, fileValue(e.min));
    EXPECT_DOUBLE_EQ(stat->maxR, fileValue(e.max));
    EXPECT_NEAR(stat->sumR, fileValue(e.sum / count) * count, 1e-6 * count);
    EXPECT_NEAR(stat->meanR, mean, 1e-9);
    EXPECT_NEAR(stat->varianceR, SampleVariance(samples, mean), 1e-6 * std::max(1.0, stat->varianceR));
    // Min, max, sum, mean and standard deviation, each read back as computed.
    const std::vector<std::string> fields = Fields(lines[static_cast<size_t>(id) + 1]);
    ASSERT_EQ(fields.size(), 12u);
    const double csv[] = {stat->minR, stat->maxR, stat->sumR, stat->meanR, std::sqrt(stat->varianceR)};
    for (size_t f = 0; f < 5; ++f) {
      EXPECT_NEAR(std::stod(fields[7 + f]), csv[f], 1e-5 * std::max(1.0, std::abs(csv[f]))) << fields[7 + f];
    }
  }

  ASSERT_TRUE(project.GetDBAccessor().Delete("storedSampleMapping"));
  MaskStatsCalculator before(project);
  ASSERT_TRUE(before.Calculate("default", true));
  const MaskStat* cube = Find(before, 0, 2);
  ASSERT_NE(cube, nullptr);
  EXPECT_DOUBLE_EQ(cube->minR, Find(calculator, 0, 2)->minR + 32768.0);
  EXPECT_DOUBLE_EQ(cube->meanR, Find(calculator, 0, 2)->meanR + 32768.0);
}

// numpy's NaN-aware statistics of a float NIfTI file that nibabel writes
// from NAME.raw (z, y, x order): per label of labels.raw its voxel count,
// nanmin, nanmax, nansum, nanmean and nanvar(ddof=1) (0 for one value, as
// the statistics give it), of the samples as the project stores them: a
// source whose finite samples leave 0 to 1 mapped onto it, its infinities
// at the finite ends; one within 0 to 1 as it is.
constexpr const char* kNanAwareStatsScript =
    "import sys, warnings, numpy as np, nibabel\n"
    "n, folder, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]\n"
    "labels = np.fromfile(folder + \"/labels.raw\", dtype=np.uint16).reshape(n, n, n)\n"
    "raw = np.fromfile(folder + \"/\" + name + \".raw\", dtype=np.float32).reshape(n, n, n)\n"
    "nibabel.save(nibabel.Nifti1Image(raw.transpose(2, 1, 0).copy(), np.eye(4)), folder + \"/\" + name + \".nii\")\n"
    "finite = raw[np.isfinite(raw)]\n"
    "stored = raw.astype(np.float64)\n"
    "if finite.min() < 0 or finite.max() > 1:\n"
    "    stored = np.clip(stored, finite.min(), finite.max())\n"
    "warnings.simplefilter(\"ignore\")\n"
    "for label in np.unique(labels):\n"
    "    v = stored[labels == label]\n"
    "    k = np.count_nonzero(~np.isnan(v))\n"
    "    print(label, v.size, *(repr(float(f(v))) for f in (np.nanmin, np.nanmax, np.nansum, np.nanmean)),\n"
    "          repr(float(np.nanvar(v, ddof=1) if k > 1 else 0.0 if k == 1 else np.nan)))\n";

// `got` is numpy's `expected` (not finite ones exactly), within `tolerance`.
void ExpectNumpysValue(double got, double expected, double tolerance) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else if (std::isinf(expected)) {
    EXPECT_EQ(got, expected);
  } else {
    EXPECT_NEAR(got, expected, tolerance);
  }
}

// A NaN sample of a float source holds no value: its voxel is the mask's
// (counted in the volume) but no intensity of it, so one NaN voxel does not
// make a mask's sum and mean NaN, and a mask of NaN alone has no intensity
// at all. Infinities are stored at the finite ends of a source mapped onto
// 0 to 1, and kept by one within it, where they make a mask's sum and mean
// infinite and its deviation NaN. The statistics and their CSV agree with
// numpy's NaN-aware ones.
TEST_F(MaskStatsCsvTest, NaNSamplesOfAFloatFileHoldNoValueAsNumpysNanAwareStatisticsSay) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    double scale, offset;  // of MaskedIntensity
    bool infinityInMask3;
  } cases[] = {{"mapped", 2.5, -60.0, false}, {"fractions", 0.01, 0.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sample = [&](int x, int y, int z) {
      if (glm::ivec3(x, y, z) == glm::ivec3(2)) return nan;  // id 1, its only voxel
      if (x == 5 && voxel_fixtures::MaskedId({x, y, z}) == 2) return nan;  // a face of the cube
      if (y == 30 && z == 20) return x % 3 == 0 ? nan : x % 3 == 1 ? inf : -inf;  // unmasked
      if (c.infinityInMask3 && glm::ivec3(x, y, z) == glm::ivec3(1, 11, 11)) return inf;
      return static_cast<float>(voxel_fixtures::MaskedIntensity(x, y, z, 0) * c.scale + c.offset);
    };
    std::string labels, floats;
    for (int z = 0; z < kStatsSide; ++z)
      for (int y = 0; y < kStatsSide; ++y)
        for (int x = 0; x < kStatsSide; ++x) {
          const uint16_t id = voxel_fixtures::MaskedId({x, y, z});
          const float value = sample(x, y, z);
          labels.append(reinterpret_cast<const char*>(&id), sizeof id);
          floats.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
    folder_.WriteFile("labels.raw", labels);
    folder_.WriteFile(std::string(c.name) + ".raw", floats);
    std::istringstream numpy(testing_support::Python3Output(
        kNanAwareStatsScript, std::to_string(kStatsSide) + " " + folder_.Path().string() + " " + c.name));
    const std::string nifti = (folder_ / (std::string(c.name) + ".nii")).string();
    ProjectIO::Project project = voxel_fixtures::MakeMaskedProjectFrom(folder_, OpenNIFTI(nifti), c.name);
    ASSERT_EQ(project.GetDataType(), ProjectIO::FLOAT);
    MaskStatsCalculator calculator(project);
    ASSERT_TRUE(calculator.Calculate("default", true));
    const std::vector<std::string> lines = Lines(Export(calculator));
    ASSERT_EQ(lines.size(), 6u) << "the header and ids 0 to 4";

    int rows = 0;
    for (std::string words[7]; numpy >> words[0] >> words[1] >> words[2] >> words[3] >> words[4] >> words[5] >>
                                words[6];) {
      const int id = std::stoi(words[0]);
      SCOPED_TRACE(testing::Message() << "id " << id);
      const MaskStat* stat = Find(calculator, 0, id);
      ASSERT_NE(stat, nullptr);
      EXPECT_EQ(stat->voxelCount, std::stoull(words[1])) << "NaN voxels are the mask's";
      // min, max, sum, mean, variance.
      const double got[] = {stat->minR, stat->maxR, stat->sumR, stat->meanR, stat->varianceR};
      for (size_t f = 0; f < 5; ++f) {
        SCOPED_TRACE(testing::Message() << "value " << f);
        const double expected = std::stod(words[f + 2]);
        const double scale = f == 2 ? static_cast<double>(stat->voxelCount) : f == 4 ? expected : 1.0;
        ExpectNumpysValue(got[f], expected, 1e-4 * std::max(scale, 1.0));
      }
      // The CSV's min, max, sum, mean and standard deviation.
      const std::vector<std::string> fields = Fields(lines[static_cast<size_t>(id) + 1]);
      ASSERT_EQ(fields.size(), 12u);
      const double csv[] = {stat->minR, stat->maxR, stat->sumR, stat->meanR, std::sqrt(stat->varianceR)};
      for (size_t f = 0; f < 5; ++f) {
        SCOPED_TRACE(fields[7 + f]);
        ExpectNumpysValue(std::stod(fields[7 + f]), csv[f], 1e-5 * std::max(1.0, std::abs(csv[f])));
      }
      ++rows;
    }
    EXPECT_EQ(rows, 5) << "ids 0 to 4; numpy said:\n" << numpy.str();
    const MaskStat* single = Find(calculator, 0, 1);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->sumR, 0.0) << "nothing to add up";
  }
}

TEST_F(MaskStatsCsvTest, ATimeSeriesLeadsWithTheTimepointAndThreeChannelsGiveFifteenValues) {
  ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::ThreeChannels, 2);
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  db.PutRecord("voxelUnit", std::string("??"));  // no unit known
  MaskStatsCalculator calculator(project);
  ASSERT_TRUE(calculator.Calculate("default", true));
  const std::vector<std::string> lines = Lines(Export(calculator));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0].rfind("Timepoint, Mask, Volume(voxels\xB3)", 0), 0u);
  EXPECT_NE(lines[0].find(",Min Ch. 3 Intensity,Max Ch. 3 Intensity,Sum Ch. 3 Intensity,Mean Ch. 3 Intensity,"
                          "Standard Deviation Ch. 3 Intensity"),
            std::string::npos);
  for (size_t row = 1; row < lines.size(); ++row) {
    const std::vector<std::string> fields = Fields(lines[row]);
    ASSERT_EQ(fields.size(), 2u + 6u + 15u) << lines[row];
    EXPECT_EQ(fields[0], row <= 5 ? "0" : "1");
    EXPECT_EQ(fields[1], std::to_string((row - 1) % 5));
  }
}

TEST_F(MaskStatsCsvTest, ExcludedMasksAreLeftOutAndNoResultsWriteNoFile) {
  ProjectIO::Project project = Project(ProjectIO::UINT8, ProjectIO::SingleChannel);
  MaskStatsCalculator none(project);
  {
    // Before, true: the caller said the statistics were exported.
    testing_support::LogCapture log;
    EXPECT_FALSE(none.ExportResultsToCSV((folder_ / "none.csv").string()));
    EXPECT_TRUE(log.Contains("there are no results to write")) << log.Text();
  }
  EXPECT_FALSE(boost::filesystem::exists(folder_ / "none.csv"));

  MaskStatsCalculator calculator(project);
  calculator.SetIsStereology(true);
  ASSERT_TRUE(calculator.Calculate("default", true));
  const std::vector<std::string> lines = Lines(Export(calculator));
  ASSERT_EQ(lines.size(), 5u) << "id 3 touches the lower x face";
  for (const std::string& line : lines) EXPECT_NE(Fields(line)[0], "3");
}

// A file that cannot be made, or that the disk cannot take whole, fails
// the export in one line and leaves no file.
TEST_F(MaskStatsCsvTest, AnExportThatCannotBeWrittenWholeFailsAndSaysWhy) {
  testing_support::LogCapture log;
  MaskStatsCalculator calculator(Project(ProjectIO::UINT8, ProjectIO::SingleChannel));
  ASSERT_TRUE(calculator.Calculate("default", true));
  const std::string missing = (folder_ / "missing" / "stats.csv").string();
  EXPECT_FALSE(calculator.ExportResultsToCSV(missing));
  EXPECT_TRUE(log.Contains("Writing the mask statistics into " + missing + " failed (" + std::strerror(ENOENT)))
      << log.Text();
  const std::string full = (folder_ / "full.csv").string();
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(calculator.ExportResultsToCSV(full));
  }
  EXPECT_TRUE(log.Contains("Writing the mask statistics into " + full + " failed (" + std::strerror(ENOSPC) + ")"))
      << log.Text();
  EXPECT_FALSE(boost::filesystem::exists(full));
  // A device that refuses the text is left where it is (its removal is
  // refused too, should the export try).
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  faults.FailNthOn(testing_support::FaultStorage::Operation::kWrite, 1, "/dev/null", ENOSPC);
  faults.FailNthOn(testing_support::FaultStorage::Operation::kRemove, 1, "/dev/null", EPERM);
  EXPECT_FALSE(calculator.ExportResultsToCSV("/dev/null"));
  EXPECT_EQ(faults.GetCount(testing_support::FaultStorage::Operation::kRemove), 0u);
}

// An export that fails part way leaves the file an earlier export wrote
// whole and nothing beside it, and says which file failed and why.
TEST_F(MaskStatsCsvTest, AFailedExportKeepsTheEarlierFile) {
  using Operation = testing_support::FaultStorage::Operation;
  struct Case {
    const char* what;
    Operation step;
    int errorNumber;
  };
  const Case cases[] = {
      {"the disk is full", Operation::kWrite, ENOSPC},
      {"the contents cannot be synced", Operation::kSync, EIO},
      {"the folder refuses the new name", Operation::kRename, EACCES},
  };
  MaskStatsCalculator calculator(Project(ProjectIO::UINT8, ProjectIO::SingleChannel));
  ASSERT_TRUE(calculator.Calculate("default", true));
  const boost::filesystem::path out = folder_ / "out";
  boost::filesystem::create_directory(out);
  const std::string earlier = "Mask, Volume\n1,2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder_.WriteFile("out/stats.csv", earlier).string();
    testing_support::LogCapture log;
    {
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      NQ::ScopedStorage scope(faults);
      faults.FailNth(c.step, 1, c.errorNumber);
      EXPECT_FALSE(calculator.ExportResultsToCSV(path));
    }
    EXPECT_TRUE(log.Contains(path)) << log.Text();
    EXPECT_TRUE(log.Contains(std::strerror(c.errorNumber))) << log.Text();
    EXPECT_EQ(folder_.ReadFile("out/stats.csv"), earlier);
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(out)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"stats.csv"});
  }
}

}  // namespace
