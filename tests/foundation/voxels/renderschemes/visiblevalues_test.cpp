/*
 * Checks the decision whether a block of voxels can show anything, made from the lowest and
 * highest values it holds. The helpers build a value range, a render with a threshold and a
 * window, and a block split into cells. VisibleValues is then made from the render or from limits
 * per channel, and asked about a range with Shows or about a block's cells with ShownPart. Where
 * something is not known the answer has to be "shown", because a wrong "hidden" would drop visible
 * data from the picture.
 */
#include "foundation/voxels/renderschemes/visiblevalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/voxels/renderschemes/schemerender.h"

namespace {

// Gives the first three channels the same range and leaves the fourth at 0.
BlockValueRange ShownRange(float low, float high) {
  BlockValueRange range;
  range.low = glm::vec4(low, low, low, 0.0f);
  range.high = glm::vec4(high, high, high, 0.0f);
  // Without this mark the range counts as unknown, and an unknown range is shown whatever its
  // numbers are.
  range.known = true;
  return range;
}

// Each vec2 holds the low end in x and the high end in y. The render has no other sliders.
SchemeRender ThresholdedRender(glm::vec2 threshold, glm::vec2 window) {
  SchemeRender render;
  render.GetVect2().push_back(Vec2Slider{"Threshold", "u_threshold", threshold, glm::vec2(0.0f), glm::vec2(1.0f)});
  render.GetVect2().push_back(Vec2Slider{"Window", "u_window", window, glm::vec2(0.0f), glm::vec2(1.0f)});
  return render;
}

// A sample shows when its value lies within the threshold and above the
// window's low end.
TEST(VisibleValues, ABlockShowsWhenItsRangeMeetsTheThresholdAboveTheWindow) {
  struct Case {
    std::string name;
    glm::vec2 window;
    float low, high;
    bool shown;
  };
  const glm::vec2 wholeWindow(0.0f, 1.0f);
  // The threshold of 0.3 to 0.8 includes both its ends, but the window's low end is excluded: with
  // the window from 0.4, a block reaching 0.4 is hidden and one reaching 0.41 is shown. In the
  // inverted window the low end of 0.6 lies above the block's highest value of 0.55.
  const std::vector<Case> cases = {
      {"below the threshold", wholeWindow, 0.0f, 0.2f, false},
      {"above the threshold", wholeWindow, 0.85f, 1.0f, false},
      {"reaching into it from below", wholeWindow, 0.2f, 0.35f, true},
      {"reaching into it from above", wholeWindow, 0.75f, 0.9f, true},
      {"spanning it", wholeWindow, 0.0f, 1.0f, true},
      {"one value inside", wholeWindow, 0.5f, 0.5f, true},
      {"at its low end", wholeWindow, 0.3f, 0.3f, true},
      {"at its high end", wholeWindow, 0.8f, 0.8f, true},
      {"at or below the window's low end", glm::vec2(0.4f, 1.0f), 0.3f, 0.4f, false},
      {"just above the window's low end", glm::vec2(0.4f, 1.0f), 0.3f, 0.41f, true},
      {"an inverted window", glm::vec2(0.6f, 0.5f), 0.3f, 0.55f, false},
  };
  for (const Case& c : cases) {
    const VisibleValues visible = VisibleValues::OfRender(ThresholdedRender({0.3f, 0.8f}, c.window), glm::mat4(1.0f));
    EXPECT_EQ(visible.Shows(ShownRange(c.low, c.high)), c.shown) << c.name;
  }
}

// Three ways of not knowing: a block without a known range, a render without threshold sliders,
// and a default VisibleValues. The last two must show even a block of zeros.
TEST(VisibleValues, WhatIsNotKnownIsShown) {
  const VisibleValues thresholded = VisibleValues::OfRender(ThresholdedRender({0.3f, 0.8f}, {0.0f, 1.0f}), glm::mat4(1.0f));
  EXPECT_TRUE(thresholded.Shows(BlockValueRange())) << "a block of unknown range";
  // A render without the sliders: what its program shows is not known.
  EXPECT_TRUE(VisibleValues::OfRender(SchemeRender(), glm::mat4(1.0f)).Shows(ShownRange(0.0f, 0.0f)));
  EXPECT_TRUE(VisibleValues().Shows(ShownRange(0.0f, 0.0f)));
}

// With colour channels every channel has its own range of shown values,
// and a channel without colour shows nothing.
TEST(VisibleValues, EachChannelCountsOnlyWhileItHasAColour) {
  // Only the second channel, at 0.5 to 0.6, reaches the low limit of 0.3; the first and third end
  // at 0.1 and the fourth is 0. The block's fate therefore hangs on that one channel.
  BlockValueRange range;
  range.low = glm::vec4(0.0f, 0.5f, 0.0f, 0.0f);
  range.high = glm::vec4(0.1f, 0.6f, 0.1f, 0.0f);
  range.known = true;
  const glm::vec4 low(0.3f);
  const glm::vec4 high(1.0f);
  const glm::vec4 windowLow(0.0f);
  EXPECT_TRUE(VisibleValues::OfChannels(low, high, windowLow, glm::bvec4(true)).Shows(range));
  EXPECT_FALSE(VisibleValues::OfChannels(low, high, windowLow, glm::bvec4(true, false, true, true)).Shows(range))
      << "the second channel, the only one in its threshold, is hidden";
  // Raising only the second channel's low limit to 0.7 puts it above that channel's highest value
  // of 0.6, so nothing is left to show.
  EXPECT_FALSE(VisibleValues::OfChannels(glm::vec4(0.3f, 0.7f, 0.3f, 0.3f), high, windowLow, glm::bvec4(true))
                   .Shows(range))
      << "the second channel's own threshold";
}

// A block of 16 x 8 x 4 voxels in 8 x 8 x 4 cells, every cell dark (0 to
// 0.1) but those listed, which reach 0.6.
BlockCellRanges DarkCellsBut(const std::vector<glm::ivec3>& bright) {
  BlockCellRanges cells;
  // A cell covers two voxels along x but one along y and z, so a mix-up of cell and voxel counts
  // changes the expected fractions.
  cells.voxels = glm::ivec3(16, 8, 4);
  cells.cells = glm::ivec3(8, 8, 4);
  cells.ranges.assign(8 * 8 * 4, ShownRange(0.0f, 0.1f));
  // Cells are stored with x running fastest, then y, then z: cell (7, 7, 3) is (3 * 8 + 7) * 8 + 7
  // = 255, the last of 256.
  for (const glm::ivec3& cell : bright)
    cells.ranges[static_cast<size_t>((cell.z * 8 + cell.y) * 8 + cell.x)] = ShownRange(0.0f, 0.6f);
  // The block's range has to cover its cells' ranges. Left at 0.1 beside a bright cell, it would
  // say that nothing in the block reaches the threshold.
  cells.block = ShownRange(0.0f, bright.empty() ? 0.1f : 0.6f);
  return cells;
}

// The part of a block its shown cells fill: whole cells, from the first
// voxel of the first to the last voxel of the last along each axis.
TEST(VisibleValues, TheShownPartHoldsEveryCellThatShows) {
  struct Case {
    std::string name;
    std::vector<glm::ivec3> bright;
    bool shown;
    glm::vec3 low;
    glm::vec3 high;
  };
  // Bounds are fractions of the block. For the cells (2, 5, 1) and (4, 3, 2), x runs from voxel 4
  // to the end of voxel 9, giving 4/16 to 10/16, and y from cell 3 to the end of cell 5, giving
  // 3/8 to 6/8. Each axis takes its ends from whichever cell is outermost there.
  const std::vector<Case> cases = {
      {"no cell", {}, false, glm::vec3(0.0f), glm::vec3(0.0f)},
      {"the first cell", {{0, 0, 0}}, true, glm::vec3(0.0f), glm::vec3(2.0f / 16, 1.0f / 8, 1.0f / 4)},
      {"the last cell", {{7, 7, 3}}, true, glm::vec3(14.0f / 16, 7.0f / 8, 3.0f / 4), glm::vec3(1.0f)},
      {"two cells apart", {{2, 5, 1}, {4, 3, 2}}, true, glm::vec3(4.0f / 16, 3.0f / 8, 1.0f / 4),
       glm::vec3(10.0f / 16, 6.0f / 8, 3.0f / 4)},
      {"opposite corners", {{0, 0, 0}, {7, 7, 3}}, true, glm::vec3(0.0f), glm::vec3(1.0f)},
      {"a cell on every face", {{0, 3, 1}, {7, 3, 1}, {3, 0, 1}, {3, 7, 1}, {3, 3, 0}, {3, 3, 3}}, true,
       glm::vec3(0.0f), glm::vec3(1.0f)},
      {"a cell on every face but the last across z", {{0, 3, 1}, {7, 3, 1}, {3, 0, 1}, {3, 7, 1}, {3, 3, 0}}, true,
       glm::vec3(0.0f), glm::vec3(1.0f, 1.0f, 2.0f / 4)},
      {"a cell on every face but the first across x", {{7, 3, 1}, {3, 0, 1}, {3, 7, 1}, {3, 3, 0}, {3, 3, 3}}, true,
       glm::vec3(6.0f / 16, 0.0f, 0.0f), glm::vec3(1.0f)},
  };
  const VisibleValues visible = VisibleValues::OfRender(ThresholdedRender({0.3f, 0.8f}, {0.0f, 1.0f}), glm::mat4(1.0f));
  for (const Case& c : cases) {
    // -1 lies outside the 0 to 1 of a real answer, so a bound that was never written is noticed.
    glm::vec3 low(-1.0f);
    glm::vec3 high(-1.0f);
    ASSERT_EQ(visible.ShownPart(DarkCellsBut(c.bright), low, high), c.shown) << c.name;
    // When nothing shows, only the return value counts; the bounds are not checked.
    if (!c.shown) continue;
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(low[axis], c.low[axis]) << c.name << " axis " << axis;
      EXPECT_FLOAT_EQ(high[axis], c.high[axis]) << c.name << " axis " << axis;
    }
  }
}

TEST(VisibleValues, WithoutCellRangesTheWholeBlockIsItsShownPart) {
  const VisibleValues visible = VisibleValues::OfRender(ThresholdedRender({0.3f, 0.8f}, {0.0f, 1.0f}), glm::mat4(1.0f));
  BlockCellRanges cells;
  // Only the block's own range is set. It reaches 0.4 and so meets the threshold from 0.3; without
  // cells to narrow it down, the part is the whole block.
  cells.block = ShownRange(0.2f, 0.4f);
  glm::vec3 low(-1.0f);
  glm::vec3 high(-1.0f);
  EXPECT_TRUE(visible.ShownPart(cells, low, high));
  EXPECT_EQ(low, glm::vec3(0.0f));
  EXPECT_EQ(high, glm::vec3(1.0f));
  // Now the range ends at 0.2, below the threshold, so the block's range alone is enough to hide
  // it.
  cells.block = ShownRange(0.0f, 0.2f);
  EXPECT_FALSE(visible.ShownPart(cells, low, high));
  EXPECT_TRUE(visible.ShownPart(BlockCellRanges(), low, high)) << "a block of unknown range";
}

}  // namespace
