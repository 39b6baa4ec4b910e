// The tablet's statistics texts, its screen's ray test and the whiteboard
// pixel a screen position paints, without a GL context.
#include "virtualdisplay/tablettexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "virtualdisplay/tabletscreen.h"

namespace {

TEST(TabletTextsTest, EachStatisticReadsAsTheLabelsShowIt) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // NaN stands for a value that could not be measured, and each text treats it differently: the
  // average is empty, the colocalisation shows a dash, and the porosity keeps its heading with
  // nothing after it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"average", TabletTexts::AverageIntensity(12.3456f, glm::vec4(1.0f, 0.5f, 0.0f, 1.0f)),
       "<c#ff7f00ff>\xE2\x96\xA0</c>12.345"},
      {"average zero", TabletTexts::AverageIntensity(0.0f, glm::vec4(0.0f, 0.0f, 1.0f, 0.5f)),
       "<c#0000ff7f>\xE2\x96\xA0</c>0.0000"},
      // A signed source's average is negative; no channel reads NaN.
      {"negative average", TabletTexts::AverageIntensity(-998.878f, glm::vec4(1.0f)),
       "<c#ffffffff>\xE2\x96\xA0</c>-998.8"},
      {"no channel", TabletTexts::AverageIntensity(nan, glm::vec4(1.0f)), ""},
      // A whole part too long for six characters is not cut.
      {"six whole digits", TabletTexts::AverageIntensity(123456.7f, glm::vec4(1.0f)),
       "<c#ffffffff>\xE2\x96\xA0</c>123456"},
      {"seven whole digits", TabletTexts::AverageIntensity(1234567.0f, glm::vec4(1.0f)),
       "<c#ffffffff>\xE2\x96\xA0</c>1.235e+06"},
      {"negative, five whole digits", TabletTexts::AverageIntensity(-12345.6f, glm::vec4(1.0f)),
       "<c#ffffffff>\xE2\x96\xA0</c>-12345"},
      {"negative, six whole digits", TabletTexts::AverageIntensity(-123456.0f, glm::vec4(1.0f)),
       "<c#ffffffff>\xE2\x96\xA0</c>-1.235e+05"},
      {"first channel", TabletTexts::Colocalization(0.4567f, false),
       "<b><c#e89c38ff>45.67%</c></b> of the 1st channel's volume"},
      {"second channel", TabletTexts::Colocalization(0.1f, true),
       "<b><c#e89c38ff>10.00%</c></b> of the 2nd channel's volume"},
      {"no second channel voxels", TabletTexts::Colocalization(nan, true),
       "<b><c#e89c38ff>-</c></b> of the 2nd channel's volume"},
      {"porosity", TabletTexts::Porosity(0.1234f), "<b><c#C8CCD2FF>POROSITY </c></b> 12.34%"},
      {"full porosity", TabletTexts::Porosity(1.0f), "<b><c#C8CCD2FF>POROSITY </c></b> 100.0%"},
      {"NaN porosity", TabletTexts::Porosity(nan), "<b><c#C8CCD2FF>POROSITY </c></b> "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// The screen of an unscaled tablet at the origin lies in the plane y = 0,
// from (0.0225, 0.01) to (0.4375, 0.31) in x and z; rays come from below.
constexpr float kScreenCentreX = 0.23f;
// Midpoints of the screen's extents: (0.0225 + 0.4375) / 2 = 0.23 and (0.01 + 0.31) / 2 = 0.16.
constexpr float kScreenCentreZ = 0.16f;

TEST(TabletScreenTest, ARayAtTheScreensCentreHitsViewFifteenAtTheOrigin) {
  // The hand changes only the id, 0 for right and 1 for left; the geometry of the hit is the same
  // for both.
  for (bool right : {true, false}) {
    const MenuViewIntersection hit = TabletScreen::Intersect(glm::vec3(kScreenCentreX, -0.5f, kScreenCentreZ),
                                                             glm::vec3(0.0f, 1.0f, 0.0f), glm::mat4(1.0f), 1.0f, right);
    EXPECT_NEAR(hit.distance, 0.5f, 1e-5f);
    EXPECT_NEAR(hit.normalizedPosition.x, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.normalizedPosition.y, 0.0f, 1e-5f);
    EXPECT_EQ(hit.view, TabletScreen::kView);
    EXPECT_EQ(hit.id, right ? 0 : 1);
  }
}

TEST(TabletScreenTest, APlacedAndScaledTabletMapsItsCornersAndMissesAroundThem) {
  // The scale applies first, then the rotation, then the translation. The factor 2 is also passed
  // to Intersect on its own, so the two must agree.
  const glm::mat4 box = glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)),
                                               glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)),
                                   glm::vec3(2.0f));
  // Rotated a quarter turn about z: the screen's x runs along world y and
  // its normal along -x; the screen starts 0.045 and 0.02 in from the corner.
  const auto along = [&](float u, float w) { return glm::vec3(1.0f, 2.0f + 0.045f + u, 3.0f + 0.02f + w); };
  // The direction a ray must take to meet the screen from its front. Subtracting it from a point
  // on the screen starts the ray one unit before that point, hence the expected distance of 1.
  const glm::vec3 up(-1.0f, 0.0f, 0.0f);
  const float width = 2.0f * 0.415f;
  const float height = 2.0f * 0.3f;
  // A point 0.001 inside the corner keeps rounding from turning the hit into a miss. It shifts x
  // by only 2 * 0.001 / 0.83, about 0.0024, which the tolerance of 0.01 absorbs.
  const MenuViewIntersection corner = TabletScreen::Intersect(along(0.001f, 0.001f) - up, up, box, 2.0f, true);
  EXPECT_NEAR(corner.distance, 1.0f, 1e-4f);
  EXPECT_NEAR(corner.normalizedPosition.x, -1.0f, 0.01f);
  EXPECT_NEAR(corner.normalizedPosition.y, -1.0f, 0.01f);
  const MenuViewIntersection far = TabletScreen::Intersect(along(width - 0.001f, height - 0.001f) - up, up, box, 2.0f, true);
  EXPECT_NEAR(far.normalizedPosition.x, 1.0f, 0.01f);
  EXPECT_NEAR(far.normalizedPosition.y, 1.0f, 0.01f);

  struct Miss {
    const char* what;
    glm::vec3 origin;
    glm::vec3 direction;
  };
  // The first three rays aim within the screen's outline and fail by direction or side alone; the
  // other four have a good direction and fail by position. The sideways misses lie 0.03 out, the
  // vertical ones only 0.001, as the vertical edges allow no such margin.
  const Miss misses[] = {
      {"parallel", along(0.3f, 0.3f) - up, glm::vec3(0.0f, 0.0f, 1.0f)},
      {"behind the controller", along(0.3f, 0.3f) + up, up},
      {"from the back", along(0.3f, 0.3f) + up, -up},
      {"beyond the left slack", along(-0.03f, 0.3f) - up, up},
      {"beyond the right edge", along(width + 0.03f, 0.3f) - up, up},
      {"below the screen", along(0.3f, -0.001f) - up, up},
      {"above the screen", along(0.3f, height + 0.001f) - up, up},
  };
  for (const Miss& miss : misses) {
    // The left hand is used because its hits carry id 1, so the id of 0 expected below shows that
    // a miss leaves the whole result zeroed.
    const MenuViewIntersection hit = TabletScreen::Intersect(miss.origin, miss.direction, box, 2.0f, false);
    EXPECT_EQ(hit.distance, 0.0f) << miss.what;
    EXPECT_EQ(hit.normalizedPosition, glm::vec2(0.0f)) << miss.what;
    EXPECT_EQ(hit.view, 0) << miss.what;
    EXPECT_EQ(hit.id, 0) << miss.what;
  }
}

TEST(TabletScreenTest, ScreenPositionsMapToWhiteboardPixelsBelowTheTabStrip) {
  struct Case {
    glm::vec2 normalized;
    glm::ivec2 expected;
  };
  // W = H = 256, E = 520: x = trunc(256 (0.4725 x + 0.5)),
  // y = trunc(256 (1 - 520 / 445 (y + 1) / 2)).
  const Case cases[] = {
      {{0.0f, -1.0f}, {128, 256}},
      {{-0.5f, 0.0f}, {67, 106}},
      {{0.5f, 0.0f}, {188, 106}},
      {{1.0f, 0.7116854f}, {248, 0}},
      {{-1.0f, -0.5f}, {7, 181}},
  };
  // For (-0.5, 0): x = 256 * 0.26375 = 67.52, cut to 67, and y = 256 * (1 - 0.58427) = 106.4, cut
  // to 106. Pixel y runs downwards, from 256 at the screen's bottom edge to 0 where the tab strip
  // begins. The fourth case lands a hair above that line, at about -0.02, and gives 0 because the
  // cut is towards zero; rounding down would give -1.
  for (const Case& c : cases) {
    EXPECT_EQ(TabletScreen::WhiteboardPixel(c.normalized, glm::ivec2(256, 256), 520), c.expected)
        << c.normalized.x << ", " << c.normalized.y;
  }
}

}  // namespace
