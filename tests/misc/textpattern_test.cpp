/*
 * Checks that a search reports its whole match and groups through the caller's vector, which a
 * failed search leaves as it was.
 */
#include "misc/textpattern.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

TEST(TextPatternTest, SearchGivesTheLeftmostMatchThenEachGroupAnUnmatchedOneEmpty) {
  const TextPattern pattern(R"((\d+)-(x)?(\d+))");
  std::vector<std::string> groups;
  ASSERT_TRUE(pattern.Search("ab 12-34 and 5-x6", groups));
  EXPECT_EQ(groups, (std::vector<std::string>{"12-34", "12", "", "34"}));
  // The vector still holds four strings of the first search, so this passes only if Search
  // replaces them instead of appending.
  ASSERT_TRUE(pattern.Search("5-x6", groups));
  EXPECT_EQ(groups, (std::vector<std::string>{"5-x6", "5", "x", "6"}));
}

TEST(TextPatternTest, NoMatchLeavesTheGroupsAndABadExpressionThrows) {
  const TextPattern pattern("needle");
  std::vector<std::string> groups{"kept"};
  EXPECT_FALSE(pattern.Search("haystack", groups));
  EXPECT_EQ(groups, std::vector<std::string>{"kept"});
  EXPECT_THROW(TextPattern("(unclosed"), std::regex_error);
}

}  // namespace
