#include "foundation/voxels/renderschemes/visiblevalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/voxels/renderschemes/schemerender.h"

namespace {

BlockValueRange ShownRange(float low, float high) {
  BlockValueRange range;
  range.low = glm::vec4(low, low, low, 0.0f);
  range.high = glm::vec4(high, high, high, 0.0f);
  range.known = true;
  return range;
}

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
  EXPECT_FALSE(VisibleValues::OfChannels(glm::vec4(0.3f, 0.7f, 0.3f, 0.3f), high, windowLow, glm::bvec4(true))
                   .Shows(range))
      << "the second channel's own threshold";
}

}  // namespace
