#include "projectfileio/projectestimates.h"

#include <cmath>
#include <future>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/fakereader.h"
#include "foundation/voxels/readers/openers.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectcreation.h"
#include "support/tempfolder.h"

namespace {

ProjectIO::Project Converted(const testing_support::TempFolder& folder, DataProvider input) {
  ConversionDriver driver;
  driver.SetInput(std::move(input));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "p", false));
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  return ProjectIO::OpenProject(folder / "p" / "p.vqg");
}

// Runs one of the background computations and waits for its result.
bool RunAndWait(void (*start)(ProjectIO::Project, std::function<void(bool)>),
                ProjectIO::Project project) {
  auto promise = std::make_shared<std::promise<bool>>();
  std::future<bool> result = promise->get_future();
  start(project, [promise](bool stored) { promise->set_value(stored); });
  return result.get();
}

TEST(ProjectEstimatesTest, BlockHashOfAnOpenedProjectEqualsTheConversionsOwn) {
  testing_support::TempFolder folder;
  ProjectIO::Project project = Converted(folder, DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT16, ProjectIO::SingleChannel, glm::ivec3(90, 60, 40),
      [](int x, int y, int z, int) { return 1.0 + x * y + z; })));
  const std::string converted = project.GetBlockHash();
  ASSERT_EQ(converted.size(), 64u);
  project.GetDBAccessor().PutRecord(std::string("blockHash"), std::string("stale"));
  ASSERT_TRUE(RunAndWait(&ProjectIO::CreateBlockHash, project));
  EXPECT_EQ(project.GetBlockHash(), converted);
  EXPECT_FALSE(RunAndWait(&ProjectIO::CreateBlockHash, ProjectIO::Project()));
}

TEST(ProjectEstimatesTest, HistogramCountsTheRootInsideTheVolume) {
  testing_support::TempFolder folder;
  // Blocks of 50 x 35 x 20: the root is 50 x 35 x 20 voxels of 7 and 200.
  ProjectIO::Project project = Converted(folder, DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::TwoChannels, glm::ivec3(100, 70, 40),
      [](int, int, int, int c) { return c == 0 ? 7.0 : 200.0; })));
  ASSERT_TRUE(RunAndWait(&ProjectIO::EstimateHistogram, project));
  const std::vector<glm::vec4> bins = project.GetDBAccessor().GetVec4List("estimatedHistogram");
  ASSERT_EQ(bins.size(), 256u);
  EXPECT_EQ(bins[7], glm::vec4(35000.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(bins[200], glm::vec4(0.0f, 35000.0f, 0.0f, 0.0f));
  EXPECT_EQ(bins[0], glm::vec4(0.0f));
}

TEST(ProjectEstimatesTest, GreyTotalsScaleTheRootAndAreStoredOnce) {
  testing_support::TempFolder folder;
  // One level above the finest: each root voxel stands for 8.
  ProjectIO::Project project = Converted(folder, DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::TwoChannels, glm::ivec3(100, 70, 40),
      [](int, int, int, int c) { return c == 0 ? 7.0 : 200.0; })));
  ASSERT_EQ(project.GetPyramidHeight(), 1);
  ASSERT_TRUE(RunAndWait(&ProjectIO::EstimateTotalGrayLevels, project));
  const ProjectIO::DBAccessor db = project.GetDBAccessor();
  const uint64_t expected[] = {7ull * 35000 * 8, 200ull * 35000 * 8, 0, 0};
  for (int channel = 1; channel <= 4; ++channel) {
    uint64_t value = 1;
    ASSERT_TRUE(db.GetUInt64("estimatedGrayLevelCh" + std::to_string(channel), value));
    EXPECT_EQ(value, expected[channel - 1]) << channel;
  }
  EXPECT_EQ(project.GetTotalGrayLevelEstimate(0), expected[0] + expected[1]);
  EXPECT_FALSE(RunAndWait(&ProjectIO::EstimateTotalGrayLevels, project)) << "stored once";
}

// The grey total in the source's units: floats within 0 to 1 were cut to
// whole numbers (a total of 0), mapped ones and signed ones gave stored
// units. NaN samples (whole cubes of 2 x 2 x 2, so that the root holds NaN
// too) add nothing. An unsigned project's total is its stored one, and it
// gets no second one.
TEST(ProjectEstimatesTest, GreyTotalsInTheSourcesUnitsLeaveNaNOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    ProjectIO::DataType type;
    double low, high;  // the samples of even and odd pairs of x
    bool withNaN;
  };
  const Case cases[] = {
      {"floats mapped onto 0 to 1", ProjectIO::FLOAT, -10.0, 90.0, true},
      {"floats within 0 to 1", ProjectIO::FLOAT, 0.25, 0.75, true},
      {"unsigned bytes", ProjectIO::UINT8, 7.0, 200.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    const auto value = [c, nan](int x, int y, int z) {
      if (c.withNaN && (x / 2 + y / 2 + z / 2) % 3 == 0) return nan;
      return (x / 2) % 2 == 1 ? c.high : c.low;
    };
    // One level above the finest, blocks of 50 x 35 x 20: each root voxel
    // is the mean of the 2 x 2 x 2 voxels it stands for.
    ProjectIO::Project project = Converted(folder, DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
        c.type, ProjectIO::SingleChannel, glm::ivec3(100, 70, 40),
        [value](int x, int y, int z, int) { return value(x, y, z); })));
    ASSERT_EQ(project.GetPyramidHeight(), 1);
    double expected = 0.0;
    for (int z = 0; z < 40; ++z)
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x)
          if (!std::isnan(value(x, y, z))) expected += static_cast<float>(value(x, y, z));
    EXPECT_TRUE(std::isnan(project.GetSourceGrayLevelEstimate(0)) || project.StoresSourceSamples())
        << "none before it is estimated";
    ASSERT_TRUE(RunAndWait(&ProjectIO::EstimateTotalGrayLevels, project));
    EXPECT_NEAR(project.GetSourceGrayLevelEstimate(0), expected, 1e-6 * expected);
    EXPECT_EQ(std::isnan(ProjectIO::StoredSourceGreyTotal(project.GetDBAccessor())), project.StoresSourceSamples());
    EXPECT_FALSE(RunAndWait(&ProjectIO::EstimateTotalGrayLevels, project)) << "stored once";
  }
}

// A float project estimated before the total in the source's units was
// kept gets it when it is next opened; its stored totals stay as they are.
TEST(ProjectEstimatesTest, AnEarlierEstimateGainsTheSourceUnitsTotalOnly) {
  testing_support::TempFolder folder;
  ProjectIO::Project project = Converted(folder, DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::FLOAT, ProjectIO::SingleChannel, glm::ivec3(16, 16, 8),
      [](int x, int, int, int) { return x < 8 ? 100.0 : 300.0; })));
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  for (int channel = 1; channel <= 4; ++channel) db.PutUInt64("estimatedGrayLevelCh" + std::to_string(channel), 3);
  ASSERT_TRUE(RunAndWait(&ProjectIO::EstimateTotalGrayLevels, project));
  EXPECT_EQ(project.GetTotalGrayLevelEstimate(0), 12u);
  EXPECT_NEAR(project.GetSourceGrayLevelEstimate(0), 16.0 * 8 * (8 * 100.0 + 8 * 300.0), 1e-3)
      << "each root voxel stands for the " << project.GetTreeK() << " it splits into";
}

// A NaN sample is no intensity: it falls in no bin, rather than in one
// far outside the list (or in bin 0, as a sample of 0 would).
TEST(ProjectEstimatesTest, HistogramLeavesNaNSamplesOut) {
  testing_support::TempFolder folder;
  // Whole cubes of 2 x 2 x 2 NaN, so that the coarser root holds NaN too.
  ProjectIO::Project project = Converted(folder, DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::FLOAT, ProjectIO::SingleChannel, glm::ivec3(64, 64, 16), [](int x, int y, int z, int) {
        return (x / 2 + y / 2 + z / 2) % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.5;
      })));
  ASSERT_TRUE(RunAndWait(&ProjectIO::EstimateHistogram, project));
  const std::vector<glm::vec4> bins = project.GetDBAccessor().GetVec4List("estimatedHistogram");
  ASSERT_EQ(bins.size(), 256u);
  float total = 0.0f;
  for (const glm::vec4& bin : bins) total += bin.x;
  EXPECT_GT(bins[127].x, 0.0f);
  EXPECT_EQ(total, bins[127].x) << "every sample counted is 0.5";
}

}  // namespace
