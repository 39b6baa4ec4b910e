#include "projects/voxelproject/maskstatistics.h"

#include <gtest/gtest.h>

#include "misc/colorpalette.h"
#include "support/logcapture.h"

#include <cmath>
#include <cstdio>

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

TEST(MaskStatisticsTest, RowHoldsRangeSumMeanAndDeviationPerChannel) {
  std::vector<glm::vec4> histogram(256, glm::vec4(0.0f));
  histogram[0].x = 0.25f;  // bin 0 counts for the minimum
  histogram[10].x = 0.5f;
  histogram[20].x = 0.25f;
  // Channel 2 has no positive bin.
  const glm::vec4 averages(10.0f, 0.0f, -1.0f, -1.0f);
  const double roi = 2.0;
  const std::vector<std::string> row = MaskStatistics::Row(42, 1.5f, histogram, averages, roi, 2);
  ASSERT_EQ(row.size(), 12u);
  EXPECT_EQ(row[0], "42");
  EXPECT_EQ(row[1], "1.500000");
  const double sum = (10 * 0.5 + 20 * 0.25) * roi;
  const double spread = (0.25 * 100 + 0.25 * 100) * roi / sum;
  const std::vector<std::string> first(row.begin() + 2, row.begin() + 7);
  EXPECT_EQ(first, (std::vector<std::string>{F(0), F(20), F(sum), F(10), F(std::sqrt(spread))}));
  const std::vector<std::string> second(row.begin() + 7, row.end());
  EXPECT_EQ(second, (std::vector<std::string>{F(255), F(0), F(0), F(0), F(0)}));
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
