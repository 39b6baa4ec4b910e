#include "nqframework/nqtextengine/glyphpacker.h"

#include <gtest/gtest.h>

namespace {

TEST(GlyphPackerTest, CellsGoLeftToRightThreePixelsApart) {
  GlyphPacker packer;
  const GlyphPacker::Placement first = packer.Place(10, 12);
  EXPECT_EQ(first.x, 3);
  EXPECT_EQ(first.y, 3);
  EXPECT_FALSE(first.restarted);
  const GlyphPacker::Placement second = packer.Place(5, 20);
  EXPECT_EQ(second.x, 16);
  EXPECT_EQ(second.y, 3);
}

TEST(GlyphPackerTest, ACellThatDoesNotFitTheRowStartsANewRowBelowTheTallestCell) {
  GlyphPacker packer;
  packer.Place(500, 10);
  packer.Place(500, 40);  // ends at x 1006; row bottom 43
  const GlyphPacker::Placement next = packer.Place(30, 5);
  EXPECT_EQ(next.x, 3);
  EXPECT_EQ(next.y, 46);
  // A cell ending exactly at the edge still fits the row.
  GlyphPacker edge;
  edge.Place(1018, 5);
  EXPECT_EQ(edge.Place(2, 5).y, 3 + 5 + 3);
}

TEST(GlyphPackerTest, AFullAtlasStartsAgainAtTheTopLeft) {
  GlyphPacker packer;
  for (int row = 0; row < 4; ++row) packer.Place(1000, 240);  // bottoms 243, 486, 729, 972
  const GlyphPacker::Placement restart = packer.Place(1000, 100);
  EXPECT_TRUE(restart.restarted);
  EXPECT_EQ(restart.x, 3);
  EXPECT_EQ(restart.y, 3);
  // The new first row is as high as the cell that restarted it.
  const GlyphPacker::Placement below = packer.Place(1000, 10);
  EXPECT_FALSE(below.restarted);
  EXPECT_EQ(below.y, 3 + 100 + 3);
}

}  // namespace
