// The project title over the desktop window: its text, its style for the
// window's size and its fade.
#include "vrselector/projecttitle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProjectTitleTest, TheNameIsBoldAndATrimmedCitationFollowsOnItsOwnLine) {
  EXPECT_EQ(ProjectTitle::Text("Brain", ""), "<b>Brain</b>");
  EXPECT_EQ(ProjectTitle::Text("Brain", " \n\t "), "<b>Brain</b>") << "a blank citation adds no line";
  // Trimming takes spaces and line ends from both ends but keeps the spaces inside the citation.
  EXPECT_EQ(ProjectTitle::Text("Brain", "\n  Doe et al. 2024\r\n"), "<b>Brain</b>\nDoe et al. 2024");
}

// The lower limits 150000, 250000 and 1000000 belong to the larger style, but 1200000 itself is
// still Large: Heading2 starts just above it.
TEST(ProjectTitleTest, TheStyleFollowsTheWindowsAreaInPoints) {
  const struct {
    double area;
    const char* style;
  } kCases[] = {{1000.0 * 700.0, "Medium"}, {149999.0, "Small"}, {150000.0, "Regular"}, {249999.0, "Regular"},
                {250000.0, "Medium"},     {999999.0, "Medium"}, {1000000.0, "Large"},  {1200000.0, "Large"},
                {1200001.0, "Heading2"}};
  for (const auto& c : kCases) EXPECT_STREQ(ProjectTitle::StyleForArea(c.area), c.style) << c.area;
}

TEST(ProjectTitleTest, TheTitleFadesFromTheIntrosEndAndWaitsWhileItPlays) {
  EXPECT_EQ(ProjectTitle::Alpha(0.0f), 200);
  EXPECT_EQ(ProjectTitle::Alpha(1.0f), 50);
  // The fade is no straight line: one through 200 and 50 would reach 0 at 1.33 seconds.
  EXPECT_GT(ProjectTitle::Alpha(1.7f), 0);
  EXPECT_EQ(ProjectTitle::Alpha(1.78f), 0);
  EXPECT_EQ(ProjectTitle::Alpha(100.0f), 0);

  ProjectTitle title;
  title.Update(false, 1.0f);
  // A step with the intro playing drops the second already counted and does not add its own 0.5.
  title.Update(true, 0.5f);
  EXPECT_EQ(title.GetFadeSeconds(), 0.0f) << "the intro restarts the fade";
  title.Update(false, 0.25f);
  title.Update(false, 0.25f);
  EXPECT_FLOAT_EQ(title.GetFadeSeconds(), 0.5f);
}

}  // namespace
