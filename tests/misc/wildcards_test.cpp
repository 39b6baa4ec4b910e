/*
 * Runs the two wildcard matchers over tables of text, pattern and expected answer, then checks the
 * overloads that also report what one star matched. WildCmp and WildDigit differ in what a star
 * and a question mark accept, so each has its own table.
 */
#include "misc/wildcards.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WildCase {
  const char* text;
  const char* pattern;
  bool matches;
};

TEST(WildcardsTest, WildCmpMatchesWholeTexts) {
  // "abcbd" against "a*b?" needs backtracking: stopping the star at the first b leaves "bd" for
  // one "?", so the star must grow to "bc".
  const WildCase cases[] = {
      {"", "*", true},
      {"anything", "*", true},
      {"", "?", false},
      {"a", "?", true},
      {"ab", "?", false},
      {"ab", "a*b", true},
      {"axxb", "a*b", true},
      {"axxbc", "a*b", false},
      {"abcbd", "a*b?", true},
      {"file.txt", "*.txt", true},
      {"file.TXT", "*.txt", false},
      {"", "", true},
      {"a", "", false},
      {"abc", "a**c", true},
      {"shader.glsl", "*.?l*", true},
      {"img?.tif", "img?.tif", true},
      {"file.swc", "*.swc", true},
      {"ab", "a", false},
      {"SWC", "swc", false},
  };
  for (const WildCase& c : cases)
    EXPECT_EQ(WildCmp(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(WildcardsTest, WildDigitStarsTakeDigitsOnlyAndQuestionMarksAreLiteral) {
  const WildCase cases[] = {
      {"img007.tif", "img*.tif", true}, {"img.tif", "img*.tif", true},
      {"imgA.tif", "img*.tif", false},  {"img1a.tif", "img*.tif", false},
      {"img?.tif", "img?.tif", true},   {"img1.tif", "img?.tif", false},
      {"12_34", "*_*", true},           {"", "*", true},
  };
  for (const WildCase& c : cases)
    EXPECT_EQ(WildDigit(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(WildcardsTest, CaptureGivesTheSpanOfTheFirstStar) {
  const char* text = "stack_0042_c1.tif";
  const char* start = nullptr;
  const char* end = nullptr;
  // The 0 picks the star, counted from zero. The span is half open: end points just past "0042",
  // into the text itself.
  ASSERT_TRUE(WildDigit(text, "stack_*_c*.tif", 0, start, end));
  EXPECT_EQ(std::string(start, end), "0042");

  start = end = nullptr;
  ASSERT_TRUE(WildCmp("abcXYZdef", "abc*def", 0u, start, end));
  EXPECT_EQ(std::string(start, end), "XYZ");

  start = end = nullptr;
  ASSERT_TRUE(WildCmp("abdef", "ab*def", 0u, start, end));
  // An empty star still gives a position, here the "d" of "def".
  EXPECT_EQ(start, end);
  EXPECT_EQ(std::string(start), "def");

  start = end = nullptr;
  EXPECT_FALSE(WildDigit("stack_x_c1.tif", "stack_*_c*.tif", 0, start, end));
}

TEST(WildcardsTest, CaptureOfALaterStarWhenEarlierStarsDoNotBacktrack) {
  const char* start = nullptr;
  const char* end = nullptr;
  ASSERT_TRUE(WildDigit("t12_z0099.raw", "t*_z*.raw", 1, start, end));
  EXPECT_EQ(std::string(start, end), "0099");
}

}  // namespace
