// The onion palette: names and colours by index, the reverse lookups and
// what lies outside the table.
#include "foundation/oniontracking/onioncolors.h"

#include <gtest/gtest.h>

namespace {

// Pins the index, name and colour lookups of the palette to fixed values, then checks that the
// reverse lookups undo the forward ones.
TEST(OnionColorsTest, ThePaletteAnswersByIndexNameAndValue) {
  EXPECT_EQ(GetOnionColorByValue(glm::ivec3(240, 0, 15)), 0);
  EXPECT_EQ(GetOnionColorByValue(glm::ivec3(139, 0, 139)), 6);
  EXPECT_EQ(GetOnionColorByValue(glm::ivec3(0, 0, 0)), 8);
  EXPECT_EQ(GetOnionColorName(0), "Red");
  EXPECT_EQ(GetOnionColorName(8), "Unknown");
  EXPECT_EQ(GetOnionColorName(9), "");
  EXPECT_EQ(GetOnionColorName(-1), "");
  EXPECT_EQ(GetOnionColorValue(5), glm::ivec3(0, 0, 255));
  EXPECT_EQ(GetOnionColorValue(7), glm::ivec3(0));
  EXPECT_EQ(GetOnionColorValue(8), glm::ivec3(0));
  EXPECT_EQ(GetOnionColorByName("Eraser"), 7);
  EXPECT_EQ(GetOnionColorByName("Unknown"), 8);
  EXPECT_EQ(GetOnionColorByName("blue"), 8);
  EXPECT_FLOAT_EQ(GetOnionPointRadius(), 0.003f);
}

TEST(OnionColorsTest, EveryPaletteNameAndValueFindsItsOwnIndex) {
  // The loop stops before 7 because "Eraser" shares black with index 8, and black looks up as 8,
  // so its value would not lead back to 7.
  for (int32_t index = 0; index < 7; ++index) {
    EXPECT_EQ(GetOnionColorByName(GetOnionColorName(index)), index);
    EXPECT_EQ(GetOnionColorByValue(GetOnionColorValue(index)), index);
  }
}

}  // namespace
