// Cell parsing, ranges and categories of the three column kinds.
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/multivariatedata/floatcolumn.h"
#include "foundation/multivariatedata/intcolumn.h"
#include "foundation/multivariatedata/numbertext.h"
#include "foundation/multivariatedata/stringcolumn.h"

namespace {

using namespace MVD;

// Each text goes through both IsNumberText and ParseFloatCell, so what counts as a number and what
// can be read as one cannot drift apart. The whole text must match: a leading space, a trailing
// letter or an exponent without digits refuses it.
TEST(NumberTextTest, OnePatternTypesAndReadsNumbers) {
  struct Case {
    const char* text;
    bool number;
    float value;
  };
  const Case cases[] = {
      {"12", true, 12.0f},        {"-3.5", true, -3.5f},   {".5", true, 0.5f},
      {"+0.25", true, 0.25f},     {"5.", true, 5.0f},      {"1e5", true, 1e5f},
      {"1.2e-05", true, 1.2e-5f}, {"1E+5", true, 1e5f},    {"", false, 0},
      {"abc", false, 0},          {" 7", false, 0},        {".", false, 0},
      {"1e", false, 0},           {"e5", false, 0},        {"nan", false, 0},
      {"inf", false, 0},          {"1.2.3", false, 0},     {"--1", false, 0},
      {"1e5x", false, 0},         {"+", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.number, IsNumberText(c.text));
    float value = -1.0f;
    EXPECT_EQ(c.number, ParseFloatCell(c.text, value));
    if (c.number) {
      EXPECT_FLOAT_EQ(c.value, value);
    }
  }
  float value = 0.0f;
  // FLT_MAX is about 3.4e38, so 1e39 matches the number pattern and still fails. At the other end
  // 1e-50, below the smallest float, is accepted.
  EXPECT_FALSE(ParseFloatCell("1e39", value)) << "beyond the float range is missing";
  EXPECT_FALSE(ParseFloatCell(std::string(100000, '9'), value));
  EXPECT_TRUE(ParseFloatCell("1e-50", value));
  int32_t integer = 0;
  EXPECT_TRUE(ParseIntCell("+42", integer));
  EXPECT_EQ(42, integer);
  EXPECT_TRUE(ParseIntCell("-2147483648", integer));
  EXPECT_FALSE(ParseIntCell("2147483648", integer));
  // A cell can be number text without being int text: the fraction point alone refuses it, even
  // with a zero after it.
  EXPECT_FALSE(ParseIntCell("4.0", integer));
}

TEST(ColumnTest, FloatCellsWidenTheRangeAndMissingOnesDoNot) {
  FloatColumn column;
  EXPECT_EQ(0.0f, column.GetMax());
  EXPECT_EQ(0.0f, column.GetMin());
  column.AddValue("0", "abc");
  EXPECT_EQ(0.0f, column.GetMax()) << "a missing cell is a cell but widens nothing";
  EXPECT_EQ(0.0f, column.GetMin());
  column.AddValue("1", "-2.5");
  column.AddValue("2", "1e2");
  column.AddValue("3", "");
  EXPECT_EQ(100.0f, column.GetMax());
  EXPECT_EQ(-2.5f, column.GetMin());
  // The missing float mark lies far outside int32, so it is mapped to kMissingInt and not cast. A
  // present value is cut toward zero: -2.5 gives -2.
  EXPECT_EQ(kMissingInt, column.GetValueAsInt("0"));
  EXPECT_EQ(-2, column.GetValueAsInt("1"));
  // A key that was never added differs from a missing cell: the int read throws and GetCellText
  // returns false.
  EXPECT_THROW(column.GetValueAsInt("9"), std::out_of_range);
  std::string text;
  ASSERT_TRUE(column.GetCellText("1", text));
  EXPECT_EQ("-2.5", text);
  EXPECT_FALSE(column.GetCellText("9", text));
}

TEST(ColumnTest, IntCellsAndTheirMissingMark) {
  IntColumn column;
  column.AddValue("0", "7");
  column.AddValue("1", "7.5");
  column.AddValue("2", "-3");
  EXPECT_EQ(7, column.GetValueAsInt("0"));
  EXPECT_EQ(kMissingInt, column.GetValueAsInt("1"));
  EXPECT_EQ(7.0f, column.GetMax());
  EXPECT_EQ(-3.0f, column.GetMin());
}

// The map value counts repeats after the first: "b" is added twice and holds 1, "a" once and holds
// 0. The plot value is instead the category's place in key order, which happens to give the same
// numbers here.
TEST(ColumnTest, StringCellsCountCategoriesAndPlotByCategoryIndex) {
  StringColumn column;
  column.AddValue("0", "b");
  column.AddValue("1", "a");
  column.AddValue("2", "b");
  const std::map<std::string, int32_t> expected{{"a", 0}, {"b", 1}};
  EXPECT_EQ(expected, column.GetCategories());
  EXPECT_EQ(0.0f, column.GetMin());
  EXPECT_EQ(1.0f, column.GetMax());
  const std::vector<PlotCell> cells = column.GetPlotCells();
  ASSERT_EQ(3u, cells.size());
  EXPECT_EQ(1.0f, cells[0].value);
  EXPECT_EQ(0.0f, cells[1].value);
  EXPECT_THROW(column.GetValueAsInt("0"), std::invalid_argument);
  // This read is looser than ParseIntCell: it skips leading space and stops at the first
  // non-digit, but throws when no digits lead.
  column.AddValue("3", " 12abc");
  EXPECT_EQ(12, column.GetValueAsInt("3"));

  // Categories left over from before Clear would make the count below 4 instead of 1.
  column.Clear();
  column.AddValue("0", "z");
  EXPECT_EQ(0.0f, column.GetMax());
  EXPECT_EQ(1u, column.GetCategories().size());
}

}  // namespace
