#include "foundation/voxels/rendering/drawwaves.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A counter-clockwise rectangle from (x0, y0) to (x1, y1).
ViewOutline WaveRect(float x0, float y0, float x1, float y1) {
  return ViewOutline::FromCorners({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

ViewOutline WaveTriangle(glm::vec2 a, glm::vec2 b, glm::vec2 c) { return ViewOutline::FromCorners({a, b, c}); }

// What every grouping must hold: overlapping outlines keep list order
// across waves, no wave holds two overlapping outlines, and `order` lists
// the waves in turn, each in list order.
void ExpectWaveInvariants(const std::vector<ViewOutline>& outlines, const DrawWaves& waves, const std::string& name) {
  ASSERT_EQ(waves.wave.size(), outlines.size()) << name;
  for (size_t i = 0; i < outlines.size(); ++i)
    for (size_t j = i + 1; j < outlines.size(); ++j)
      if (OutlinesOverlap(outlines[i], outlines[j])) {
        EXPECT_LT(waves.wave[i], waves.wave[j]) << name << ": outlines " << i << " and " << j;
      }
  ASSERT_EQ(waves.order.size(), outlines.size()) << name;
  if (outlines.empty()) {
    EXPECT_EQ(waves.WaveCount(), 0u) << name;
    return;
  }
  ASSERT_EQ(waves.starts.back(), outlines.size()) << name;
  for (size_t w = 0; w < waves.WaveCount(); ++w) {
    EXPECT_LT(waves.starts[w], waves.starts[w + 1]) << name << ": wave " << w << " is empty";
    for (uint32_t at = waves.starts[w]; at < waves.starts[w + 1]; ++at) {
      EXPECT_EQ(waves.wave[waves.order[at]], w) << name;
      if (at > waves.starts[w]) {
        EXPECT_LT(waves.order[at - 1], waves.order[at]) << name;
      }
    }
  }
}

TEST(DrawWaves, TheTableOfOutlinesGivesTheExpectedWavesAndOrder) {
  const ViewOutline whole = WaveRect(-1.0f, -1.0f, 1.0f, 1.0f);
  struct Case {
    std::string name;
    std::vector<ViewOutline> outlines;
    std::vector<uint32_t> waves;
    std::vector<uint32_t> order;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}},
      {"disjoint", {WaveRect(-0.9f, -0.9f, -0.5f, -0.5f), WaveRect(0.5f, 0.5f, 0.9f, 0.9f),
                    WaveRect(-0.4f, 0.1f, 0.0f, 0.3f)},
       {0, 0, 0}, {0, 1, 2}},
      {"overlapping chain", {WaveRect(-0.9f, -0.2f, -0.3f, 0.2f), WaveRect(-0.4f, -0.2f, 0.2f, 0.2f),
                             WaveRect(0.1f, -0.2f, 0.7f, 0.2f)},
       {0, 1, 2}, {0, 1, 2}},
      {"the third overlaps only the first", {WaveRect(-0.5f, -0.5f, 0.5f, 0.5f), WaveRect(0.6f, 0.6f, 0.9f, 0.9f),
                                             WaveRect(0.4f, 0.4f, 0.55f, 0.55f), WaveRect(-0.9f, 0.6f, -0.7f, 0.9f)},
       {0, 0, 1, 0}, {0, 1, 3, 2}},
      {"nested, the small one in front", {WaveRect(-0.1f, -0.1f, 0.1f, 0.1f), WaveRect(-0.5f, -0.5f, 0.5f, 0.5f)},
       {0, 1}, {0, 1}},
      {"nested, the large one in front", {WaveRect(-0.5f, -0.5f, 0.5f, 0.5f), WaveRect(-0.1f, -0.1f, 0.1f, 0.1f)},
       {0, 1}, {0, 1}},
      {"one covering all in front", {whole, WaveRect(-0.9f, -0.9f, -0.5f, -0.5f), WaveRect(0.5f, 0.5f, 0.9f, 0.9f)},
       {0, 1, 1}, {0, 1, 2}},
      {"one covering all behind", {WaveRect(-0.9f, -0.9f, -0.5f, -0.5f), WaveRect(0.5f, 0.5f, 0.9f, 0.9f), whole},
       {0, 0, 1}, {0, 1, 2}},
      {"one covering all between", {WaveRect(-0.9f, -0.9f, -0.5f, -0.5f), whole, WaveRect(0.5f, 0.5f, 0.9f, 0.9f)},
       {0, 1, 2}, {0, 1, 2}},
      // Neighbours meet along an edge, up to rounding; the rasteriser gives
      // each pixel on it to one of them.
      {"sharing an edge", {WaveRect(-0.5f, -0.5f, 0.0f, 0.5f), WaveRect(0.0f, -0.5f, 0.5f, 0.5f)}, {0, 0}, {0, 1}},
      {"sharing an edge up to rounding", {WaveRect(-0.5f, -0.5f, 1e-7f, 0.5f), WaveRect(0.0f, -0.5f, 0.5f, 0.5f)},
       {0, 0}, {0, 1}},
      {"sharing a corner", {WaveRect(-0.5f, -0.5f, 0.0f, 0.0f), WaveRect(0.0f, 0.0f, 0.5f, 0.5f)}, {0, 0}, {0, 1}},
      {"overlapping by a sliver", {WaveRect(-0.5f, -0.5f, 0.001f, 0.5f), WaveRect(0.0f, -0.5f, 0.5f, 0.5f)},
       {0, 1}, {0, 1}},
      // Their bounds overlap; the diagonal between them does not.
      {"triangles across a diagonal", {WaveTriangle({-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}),
                                       WaveTriangle({0.5f, -0.4f}, {0.5f, 0.5f}, {-0.4f, 0.5f})},
       {0, 0}, {0, 1}},
      {"triangles over a diagonal", {WaveTriangle({-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}),
                                     WaveTriangle({0.3f, -0.4f}, {0.5f, 0.5f}, {-0.4f, 0.3f})},
       {0, 1}, {0, 1}},
      // An outline that covers no pixel waits for nothing.
      {"an empty outline", {whole, ViewOutline::FromCorners({}), whole}, {0, 0, 1}, {0, 1, 2}},
  };
  DrawWaves waves;  // reused, as from frame to frame
  for (const Case& c : cases) {
    GroupIntoDrawWaves(c.outlines, waves);
    EXPECT_EQ(waves.wave, c.waves) << c.name;
    EXPECT_EQ(waves.order, c.order) << c.name;
    ExpectWaveInvariants(c.outlines, waves, c.name);
  }
}

// Many small outlines over a view, as a large volume's blocks give: the
// coarse grid that narrows the tests must give what testing every earlier
// outline gives.
TEST(DrawWaves, ManyOutlinesGetTheWavesOfTestingEveryEarlierOne) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-1.2f, 1.0f);
  std::uniform_real_distribution<float> side(0.01f, 0.3f);
  std::vector<ViewOutline> outlines;
  for (int i = 0; i < 400; ++i) {
    const float x = place(random);
    const float y = place(random);
    outlines.push_back(WaveRect(x, y, x + side(random), y + side(random)));
  }
  DrawWaves waves;
  GroupIntoDrawWaves(outlines, waves);
  std::vector<uint32_t> expected(outlines.size(), 0);
  for (size_t i = 0; i < outlines.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (OutlinesOverlap(outlines[j], outlines[i])) expected[i] = std::max(expected[i], expected[j] + 1);
  EXPECT_EQ(waves.wave, expected);
  ExpectWaveInvariants(outlines, waves, "random rectangles");
  EXPECT_GT(waves.WaveCount(), 1u);
  EXPECT_LT(waves.WaveCount(), outlines.size() / 4) << "most outlines share a wave";
}

}  // namespace
