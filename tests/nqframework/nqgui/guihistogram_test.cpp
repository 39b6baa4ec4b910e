// The histogram element's state without drawing: its defaults, the order
// of the shown intensity range, the per-channel ranges it derives from a
// render, and the lifetime of the shared render schemes.
#include "nqframework/nqgui/guihistogram.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/voxels/renderschemes/renderschemes.h"

namespace {

TEST(HistogramTest, ANewHistogramShowsEmptyBinsOverTheWholeRange) {
  const Histogram histogram;
  // Asserted first, as the loop below would pass without checking anything on an empty list.
  ASSERT_EQ(histogram.GetBins().size(), 256u);
  for (const glm::vec4& bin : histogram.GetBins()) EXPECT_EQ(bin, glm::vec4(0.0f));
  EXPECT_EQ(histogram.GetXThresholds(), glm::vec2(0.0f, 1.0f));
}

TEST(HistogramTest, TheShownRangeIsKeptAscending) {
  // Pairs of the range given and the range stored. Only the order is corrected: -1 is kept, so
  // values outside 0..1 are not clamped.
  const glm::vec2 cases[][2] = {
      {{0.8f, 0.2f}, {0.2f, 0.8f}}, {{0.2f, 0.8f}, {0.2f, 0.8f}}, {{0.5f, 0.5f}, {0.5f, 0.5f}}, {{1.0f, -1.0f}, {-1.0f, 1.0f}}};
  Histogram histogram;
  for (const auto& [given, stored] : cases) {
    histogram.SetXThresholds(given);
    EXPECT_EQ(histogram.GetXThresholds(), stored) << given.x << ", " << given.y;
  }
}

TEST(HistogramTest, ChannelRangesStayInsideTheOverallRange) {
  // Both ends of each channel are limited to the overall range. In the first case a low of 0.0
  // rises to 0.1 and a high of 1.0 drops to 0.9, while the second channel's 0.2 and 0.5 lie inside
  // and stay.
  struct Case {
    glm::vec2 overall;
    glm::vec4 channelLow;
    glm::vec4 channelHigh;
    glm::vec4 low;
    glm::vec4 high;
  };
  const Case cases[] = {
      {{0.1f, 0.9f}, {0.0f, 0.2f, 0.0f, 0.0f}, {1.0f, 0.5f, 1.0f, 1.0f}, {0.1f, 0.2f, 0.1f, 0.1f}, {0.9f, 0.5f, 0.9f, 0.9f}},
      // A channel above the overall range collapses onto its top.
      {{0.5f, 0.6f}, glm::vec4(0.7f), glm::vec4(1.0f), glm::vec4(0.6f), glm::vec4(0.6f)},
      {{0.0f, 1.0f}, glm::vec4(0.25f), glm::vec4(0.75f), glm::vec4(0.25f), glm::vec4(0.75f)},
  };
  for (const Case& c : cases) {
    const ChannelRange range = ClampChannelRange(c.overall, c.channelLow, c.channelHigh);
    EXPECT_EQ(range.low, c.low);
    EXPECT_EQ(range.high, c.high);
  }
}

TEST(HistogramTest, DestroyingAnyHistogramOrClosingItsProjectForgetsTheSchemes) {
  RenderSchemes schemes;
  RenderSchemes other;
  // The pointer is shared by all histograms and not owned, so it has to be forgotten before the
  // schemes go away.
  Histogram::SetRenderSchemes(&schemes);
  EXPECT_TRUE(Histogram::HasRenderSchemes());
  // Forgetting works only for the schemes currently set, so closing one project leaves another's
  // in place.
  Histogram::ForgetRenderSchemes(&other);
  EXPECT_TRUE(Histogram::HasRenderSchemes()) << "another project's schemes";
  Histogram::ForgetRenderSchemes(&schemes);
  EXPECT_FALSE(Histogram::HasRenderSchemes());

  // Set again because the call above has just cleared them. The short-lived histogram never
  // touched the schemes itself, yet its destruction clears them for everyone.
  Histogram::SetRenderSchemes(&schemes);
  { const Histogram passing; }
  EXPECT_FALSE(Histogram::HasRenderSchemes());
}

TEST(HistogramTest, ACloneIsAPlainElement) {
  Histogram histogram;
  histogram.SetName("histogram");
  const std::unique_ptr<GUIElement> copy = histogram.Clone();
  // The copy has the base type, so bins and thresholds are not part of it; the name is.
  EXPECT_EQ(dynamic_cast<Histogram*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetName(), "histogram");
}

}  // namespace
