/*
 * Checks the two parsers used on a remote command's text. The splitter hands back what stands
 * between separators, empty fields included, and the number parser gives a whole int32_t or no
 * value.
 */
#include "ipc/channel/remotearguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

TEST(RemoteArgumentsTest, FieldsSplitAtEverySeparatorWithoutQuoting) {
  using RemoteArguments::SplitFields;
  EXPECT_THAT(SplitFields("A", '\t'), ElementsAre("A"));
  EXPECT_THAT(SplitFields("A\t", '\t'), ElementsAre("A", ""));
  EXPECT_THAT(SplitFields("", '\t'), ElementsAre(""));
  EXPECT_THAT(SplitFields("a\t\tb", '\t'), ElementsAre("a", "", "b"));
  EXPECT_THAT(SplitFields("\"a b\" c", ' '), ElementsAre("\"a", "b\"", "c"));
}

TEST(RemoteArgumentsTest, NumbersAreDecimalDigitsWithinThe32BitRange) {
  struct Case {
    const char* field;
    std::optional<int32_t> value;
  };
  // Length alone is no overflow: the last field has more digits than the maximum yet reads as 12,
  // while 2147483648, one too many, gives nothing.
  const Case cases[] = {{"0", 0},       {"75", 75},          {"2147483647", 2147483647},
                        {"-3", {}},     {"3a", {}},          {"", {}},
                        {" 1", {}},     {"+1", {}},          {"2147483648", {}},
                        {"99999999999", {}}, {"000000000000012", 12}};
  for (const Case& c : cases) EXPECT_EQ(RemoteArguments::ParseDecimal(c.field), c.value) << '"' << c.field << '"';
}
