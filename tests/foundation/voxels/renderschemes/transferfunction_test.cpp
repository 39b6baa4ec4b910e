// The transfer function's points and the ramp built from them.
#include "foundation/voxels/renderschemes/transferfunction.h"

#include <gtest/gtest.h>

#include <glm/gtc/type_precision.hpp>

namespace {

// Reads one row of the ramp as RGBA bytes. The ramp is one texel wide, so a row's first four bytes
// are all of it. The raster is held in a local because the pointer is read after GetRaster
// returns.
glm::u8vec4 Texel(const TransferFunction& function, int row) {
  const Raster raster = function.GetRaster();
  const uint8_t* texel = raster.GetScanLinePtr(row);
  return {texel[0], texel[1], texel[2], texel[3]};
}

TEST(TransferFunctionTest, RampsWithoutPointsOrWithOneColourAreUniform) {
  const TransferFunction empty;
  EXPECT_EQ(Texel(empty, 0), glm::u8vec4(0)) << "nothing is built before the first change";

  // Passing empty lists builds the ramp, unlike the default constructor: no colour points give
  // white and no opacity points give full opacity.
  const TransferFunction white({}, {});
  const TransferFunction red({{0.5f, glm::vec3(1.0f, 0.0f, 0.0f)}}, {});
  for (int row = 0; row < TransferFunction::kRampHeight; ++row) {
    ASSERT_EQ(Texel(white, row), glm::u8vec4(255)) << row;
    ASSERT_EQ(Texel(red, row), glm::u8vec4(255, 0, 0, 255)) << row;
  }
  EXPECT_EQ(white.GetRaster().GetSize(), glm::ivec3(1, 255, 1));
  EXPECT_EQ(white.GetRaster().GetDataType(), Raster::RGBA8);
}

// The colour points are given in falling order on purpose, so the ramp must not rely on the order
// of the list. Rows run against positions: row 254 is position 0, row 0 is near 1 and row 127 is
// the middle.
TEST(TransferFunctionTest, TwoPointsBlendFromTheLastRowUp) {
  const TransferFunction ramp({{1.0f, glm::vec3(1.0f)}, {0.0f, glm::vec3(0.0f)}},
                              {{0.0f, 0.0f}, {1.0f, 1.0f}});
  EXPECT_EQ(Texel(ramp, 254), glm::u8vec4(0, 0, 0, 0)) << "position 0 fills the last row";
  const glm::u8vec4 top = Texel(ramp, 0);
  EXPECT_GE(top.r, 250);
  EXPECT_GE(top.a, 250);
  const glm::u8vec4 middle = Texel(ramp, 127);
  EXPECT_NEAR(middle.r, 127, 2);
  EXPECT_NEAR(middle.a, 127, 2);
}

TEST(TransferFunctionTest, CoincidentPointsGiveBytesOfTheirColours) {
  // Two points at position 0 leave no distance to blend over, so a plain division by their gap
  // would divide by zero.
  const TransferFunction ramp({{0.0f, glm::vec3(0.0f)}, {0.0f, glm::vec3(1.0f)}, {0.5f, glm::vec3(0.0f)}}, {});
  for (int row = 0; row < TransferFunction::kRampHeight; ++row) {
    const glm::u8vec4 texel = Texel(ramp, row);
    ASSERT_EQ(texel.a, 255) << row;
  }
  EXPECT_EQ(Texel(ramp, 0), glm::u8vec4(0, 0, 0, 255)) << "past the last point its colour holds";
}

TEST(TransferFunctionTest, PointEditsKeepInsertionOrderAndIgnoreBadIndices) {
  TransferFunction function;
  function.AddColorPoint(glm::vec3(0.0f, 1.0f, 0.0f));
  // The opacity comes first and the position second, while the stored pair has the position first:
  // (0.75, 0.25).
  function.AddOpacityPoint(0.25f, 0.75f);
  ASSERT_EQ(function.GetColorPoints().size(), 1u);
  EXPECT_EQ(function.GetColorPoints()[0].first, 1.0f) << "colour points are appended at 1.0";
  EXPECT_EQ(function.GetOpacityPoints()[0], std::make_pair(0.75f, 0.25f));
  // An opacity of 0.25 is 63.75 of 255 and is cut to 63, not rounded to 64. A lone point holds
  // over the whole ramp.
  EXPECT_EQ(Texel(function, 100), glm::u8vec4(0, 255, 0, 63));

  // Index 5 is past the end and -1 below the start; neither call may change a point.
  function.SetColorPointColor(5, glm::vec3(1.0f));
  function.RemoveOpacityPoint(-1);
  function.SetOpacityPointValue(0, 1.0f);
  EXPECT_EQ(function.GetColorPoints()[0].second, glm::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(Texel(function, 100), glm::u8vec4(0, 255, 0, 255));
  function.RemoveColorPoint(0);
  EXPECT_TRUE(function.GetColorPoints().empty());
  EXPECT_EQ(Texel(function, 100), glm::u8vec4(255, 255, 255, 255));
}

TEST(TransferFunctionTest, SetPointsWhileEditingChangesNothing) {
  TransferFunction function({{0.5f, glm::vec3(1.0f, 0.0f, 0.0f)}}, {});
  // While this flag is set, SetPoints leaves both the point lists and the built ramp as they were.
  function.SetIsEditing(true);
  function.SetPoints({{0.5f, glm::vec3(0.0f, 0.0f, 1.0f)}}, {{0.5f, 0.0f}});
  EXPECT_EQ(function.GetColorPoints()[0].second, glm::vec3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(function.GetOpacityPoints().empty());
  EXPECT_EQ(Texel(function, 0), glm::u8vec4(255, 0, 0, 255));
  function.SetIsEditing(false);
  function.SetPoints({{0.5f, glm::vec3(0.0f, 0.0f, 1.0f)}}, {});
  EXPECT_EQ(Texel(function, 0), glm::u8vec4(0, 0, 255, 255));
}

}  // namespace
