#include "projects/voxelproject/maskstatistics.h"

#include <gtest/gtest.h>

#include "foundation/voxels/statistics/volumestatistics.h"
#include "misc/colorpalette.h"
#include "support/logcapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string F(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  return text;
}

TEST(MaskStatisticsTest, ColumnsNameFiveValuesPerChannel) {
  const std::vector<std::string> columns = MaskStatistics::Columns(2);
  ASSERT_EQ(columns.size(), 12u);
  EXPECT_EQ(columns[0], "Mask ID");
  EXPECT_EQ(columns[1], "Volume");
  EXPECT_EQ(columns[2], "Ch. 1 Min Intensity");
  EXPECT_EQ(columns[6], "Ch. 1 Standard Deviation");
  EXPECT_EQ(columns[11], "Ch. 2 Standard Deviation");
  EXPECT_EQ(MaskStatistics::Columns(1).size(), 7u);
}

// Two channels of a mask of 8 voxels, as the driver leaves them: the
// display histogram and its mean bins.
struct TwoChannelMask {
  std::vector<glm::vec4> histogram = std::vector<glm::vec4>(256, glm::vec4(0.0f));
  glm::vec4 averages{0.0f};
  TwoChannelMask() {
    histogram[0] = glm::vec4(4.0f, 2.0f, 0.0f, 0.0f) / 8.0f;  // bin 0 counts for the minimum
    histogram[10].x = 3.0f / 8.0f;
    histogram[20].x = 1.0f / 8.0f;
    histogram[100].y = 3.0f / 8.0f;
    histogram[200].y = 3.0f / 8.0f;
    averages = VolumeStatistics::AverageIntensities(histogram, 2);
    VolumeStatistics::ToDisplayScale(histogram);
  }
};

// The row of a mask of 8 voxels from its histogram as the driver hands it
// over (shares of the voxels per bin, in the display's log scale), against
// NumPy's sum, mean and std(ddof=1) of the voxels' bins: channel 1 holds
// 0, 0, 0, 0, 10, 10, 10, 20 and channel 2 0, 0, 100, 100, 100, 200, 200,
// 200. The deviation was worked from the log-scale values and divided by
// the sum of the intensities (2.8 and 8.0 here), and the sum was that of
// the bins times their log-scale values (19 and 237).
TEST(MaskStatisticsTest, RowHoldsRangeSumMeanAndDeviationOfTheMasksVoxels) {
  namespace VS = VolumeStatistics;
  const TwoChannelMask mask;
  const std::vector<std::string> row = MaskStatistics::Row(42, 1.5f, mask.histogram, mask.averages, 8.0, 2);
  ASSERT_EQ(row.size(), 12u);
  EXPECT_EQ(row[0], "42");
  EXPECT_EQ(row[1], "1.500000");
  struct Expected {
    double min, max, sum, mean, deviation;
  };
  const Expected channels[] = {{0, 20, 50, 6.25, 7.44023809142845}, {0, 200, 900, 112.5, 83.45229603962802}};
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const Expected& e = channels[c];
    const double* values[] = {&e.min, &e.max, &e.sum, &e.mean, &e.deviation};
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(std::stod(row[2 + 5 * c + k]), *values[k], 1e-4 * (*values[k] + 1)) << k;
  }
  // One voxel has no deviation; a channel without a positive bin keeps
  // the empty range.
  std::vector<glm::vec4> one(256, glm::vec4(0.0f));
  one[30].x = 1.0f;
  const std::vector<std::string> single =
      MaskStatistics::Row(1, 0.5f, one, VS::AverageIntensities(one, 2), 1.0, 2);
  EXPECT_EQ(std::vector<std::string>(single.begin() + 2, single.end()),
            (std::vector<std::string>{F(30), F(30), F(30), F(30), F(0), F(255), F(0), F(0), F(0), F(0)}));
}

// A float source's NaN samples hold no value: the histogram leaves them
// out, and the sum and deviation are over the voxels holding one (half of
// the first channel's 8 here), not over all of the mask's.
TEST(MaskStatisticsTest, RowOfAMaskWithNaNSamplesIsOverTheVoxelsHoldingAValue) {
  const TwoChannelMask mask;
  const std::vector<std::string> row =
      MaskStatistics::Row(42, 1.5f, mask.histogram, mask.averages, 8.0, 2, {}, glm::dvec4(0.5, 1.0, 1.0, 1.0));
  ASSERT_EQ(row.size(), 12u);
  // Channel 1: a mean of 6.25 over 4 voxels, squares 48.4375 a voxel.
  EXPECT_NEAR(std::stod(row[4]), 25.0, 1e-4);
  EXPECT_NEAR(std::stod(row[5]), 6.25, 1e-4);
  EXPECT_NEAR(std::stod(row[6]), std::sqrt(48.4375 * 4.0 / 3.0), 1e-4);
  EXPECT_NEAR(std::stod(row[9]), 900.0, 1e-3) << "channel 2 holds a value in every voxel";
}

// A project whose samples are stored in other units than its source's
// reports the table in the source's: a signed source's samples are stored
// shifted (8-bit bins are its values, 16-bit ones 257 apart), a float
// source's mapped onto 0 to 1, and a mapping that reverses order swaps the
// ends. An unsigned source keeps reporting bins. The mask holds 8 voxels
// in bins 28, 28, 28, 128, 128, 128, 128 and 228 (mean 103, sample
// deviation 70.7107 bins).
TEST(MaskStatisticsTest, RowIsInTheSourcesUnits) {
  namespace VS = VolumeStatistics;
  struct Case {
    const char* what;
    ProjectIO::DataType type;
    ProjectIO::SampleMapping mapping;
    double min, max, sum, mean, deviation;
  };
  const ProjectIO::FloatSampleMapping floats(glm::vec4(-5.0f), glm::vec4(20.0f));
  const Case cases[] = {
      {"int8", ProjectIO::UINT8, ProjectIO::SampleMapping(-128.0, 1.0), -100, 100, -200, -25, 70.710678},
      {"int16", ProjectIO::UINT16, ProjectIO::SampleMapping(-32768.0, 1.0), -25572, 25828, -50376, -6297,
       18172.644},
      {"float", ProjectIO::FLOAT, ProjectIO::SampleMapping(floats), -2.254902, 17.352941, 40.784314, 5.098039,
       6.932419},
      {"reversed", ProjectIO::UINT8, ProjectIO::SampleMapping(100.0, -1.0), -128, 72, -24, -3, 70.710678},
      {"uint16", ProjectIO::UINT16, ProjectIO::SampleMapping(), 28, 228, 824, 103, 70.710678},
  };
  std::vector<glm::vec4> histogram(256, glm::vec4(0.0f));
  histogram[28].x = 3.0f / 8.0f;
  histogram[128].x = 4.0f / 8.0f;
  histogram[228].x = 1.0f / 8.0f;
  const glm::vec4 averages = VS::AverageIntensities(histogram, 1);
  VS::ToDisplayScale(histogram);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> row = MaskStatistics::Row(
        3, 4.0f, histogram, averages, 8.0, 1, MaskStatistics::BinUnitsOf(c.type, c.mapping));
    ASSERT_EQ(row.size(), 7u);
    const double expected[] = {c.min, c.max, c.sum, c.mean, c.deviation};
    for (size_t k = 0; k < 5; ++k)
      EXPECT_NEAR(std::stod(row[2 + k]), expected[k], 1e-4 * std::max(1.0, std::abs(expected[k]))) << k;
  }
}

TEST(MaskStatisticsTest, AllInBinZeroHasNoDeviation) {
  std::vector<glm::vec4> histogram(256, glm::vec4(0.0f));
  histogram[0].x = 1.0f;
  const std::vector<std::string> row = MaskStatistics::Row(1, 0.0f, histogram, glm::vec4(0.0f), 1.0, 1);
  ASSERT_EQ(row.size(), 7u);
  EXPECT_EQ(row[2], F(0));
  EXPECT_EQ(row[3], F(0));
  EXPECT_EQ(row[6], F(0));
}

TEST(MaskStatisticsTest, LabelsAreReadAsStoiReadsThem) {
  struct Case {
    const char* label;
    bool ok;
    int id;
  };
  for (const Case& c : {Case{"12", true, 12}, Case{"  7", true, 7}, Case{"9abc", true, 9}, Case{"-3", true, -3},
                        Case{"abc", false, 0}, Case{"", false, 0}, Case{"99999999999", false, 0}}) {
    int id = 0;
    EXPECT_EQ(MaskStatistics::ParseMaskLabel(c.label, id), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(id, c.id) << c.label;
    }
  }
}

TEST(MaskStatisticsTest, PointsTakeTheMaskPaletteOnlyForTheMaskIdColumn) {
  EXPECT_EQ(MaskStatistics::MaskPaletteColor(17), MaskStatistics::MaskPaletteColor(1));
  EXPECT_EQ(MaskStatistics::MaskPaletteColor(16), glm::ivec4(glm::ivec3(GetVec3Color(16)), 0));
  EXPECT_EQ(MaskStatistics::MaskPaletteColor(0), glm::ivec4(glm::ivec3(GetVec3Color(0)), 0));

  std::vector<MVD::VisualizationPoint> points(2);
  points[0].key = "3";
  points[1].key = "not a mask";
  points[1].color = glm::ivec4(1, 2, 3, 4);
  EXPECT_FALSE(MaskStatistics::ColorPointsByMaskId("Volume", points));
  EXPECT_EQ(points[0].color, glm::ivec4(0));
  testing_support::LogCapture log;
  EXPECT_TRUE(MaskStatistics::ColorPointsByMaskId("Mask ID", points));
  EXPECT_EQ(points[0].color, MaskStatistics::MaskPaletteColor(3));
  EXPECT_EQ(points[1].color, glm::ivec4(1, 2, 3, 4));
  EXPECT_TRUE(log.Contains("Invalid mask scatterplot point")) << log.Text();
}

}  // namespace
