// Splitting CSV text into rows and cells.
#include "foundation/multivariatedata/csvtable.h"

#include <gtest/gtest.h>

namespace {

using MVD::CSVRow;
using Rows = std::vector<std::vector<std::string>>;

// The separator is detected from the same text that is split, so each case checks the detection
// and the splitting together.
Rows Split(const std::string& text) {
  std::vector<CSVRow> rows;
  std::string error;
  EXPECT_TRUE(MVD::SplitCSV(text, MVD::TableSeparator(text), rows, error)) << error;
  Rows cells;
  for (const CSVRow& row : rows) cells.push_back(row.cells);
  return cells;
}

TEST(CSVTableTest, SplitsRowsAndCells) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  };
  // Plain cells lose the spaces around them, quoted ones keep theirs. A line of spaces is no row,
  // but a quoted empty cell is one. In a tab table the trimming must not eat tabs, or the empty
  // cells at either end would vanish. A semicolon wins only where the first line with text
  // supports it: "1,5;2,25;3" gives three cells, while "id,name;alias,x" stays a comma table.
  const Case cases[] = {
      {"plain", "a,b,c\n1,2,3", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"empty cells stay in place", "1,,3\n,2,", {{"1", "", "3"}, {"", "2", ""}}},
      {"final line break", "1,2,3\n", {{"1", "2", "3"}}},
      {"blank lines", "1,2\n\n  \r\n3,4\n\n", {{"1", "2"}, {"3", "4"}}},
      {"CR LF", "1 , 2\r\n3,4\r\n", {{"1", "2"}, {"3", "4"}}},
      {"lone CR line ends", "a,b\r1, 2 \r\r3,4\r", {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"CR in quotes is text", "\"x\ry\",1\r2,3", {{"x\ry", "1"}, {"2", "3"}}},
      {"quoted commas", "\"x,y\",2,\" pad \"", {{"x,y", "2", " pad "}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",1", {{"say \"hi\"", "1"}}},
      {"line break in quotes", "\"a\nb\",1\n2,3", {{"a\nb", "1"}, {"2", "3"}}},
      {"quoted empty cell is a row", "\"\"\n", {{""}}},
      {"quote inside a plain cell", "5\"x,1", {{"5\"x", "1"}}},
      {"empty text", "", {}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFid,x\n1,2", {{"id", "x"}, {"1", "2"}}},
      {"byte-order mark before a quote", "\xEF\xBB\xBF\"id\",x", {{"id", "x"}}},
      {"tabs", "a\tb c\t\n\t1, 2\t\" 3\t\"", {{"a", "b c", ""}, {"", "1, 2", " 3\t"}}},
      {"semicolons keep decimal commas", "a;b\n1,5;\"x;y\"", {{"a", "b"}, {"1,5", "x;y"}}},
      {"a comma header's quoted semicolon", "\"a;b\",c\n1;2,3", {{"a;b", "c"}, {"1;2", "3"}}},
      {"a comma header's semicolon", "id,name;alias,x\n1,a;b,2", {{"id", "name;alias", "x"}, {"1", "a;b", "2"}}},
      {"decimal commas in the first line", "\n1,5;2,25;3\n", {{"1,5", "2,25", "3"}}},
      {"a tab header with commas in its names", "a, b\tc\td\n1\t2\t3", {{"a, b", "c", "d"}, {"1", "2", "3"}}},
      {"quoted cells a space apart", "\"a b\" \"c\"\n\"1\" 2 3", {{"a b", "c"}, {"1", "2", "3"}}},
      {"one quoted cell is a comma table", "\"a b\"\n1 2,3", {{"a b"}, {"1 2", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rows, Split(c.text));
  }
}

TEST(CSVTableTest, RefusesBrokenQuotesNamingTheLine) {
  struct Case {
    std::string text;
    // The loader puts this message inside its own sentence and adds the full stop, so a change of
    // wording here also changes the box text its tests expect.
    const char* message;
  };
  const Case cases[] = {
      {"1,2\n3,\"open\n4,5", "the quoted cell opened on line 2 is never closed"},
      {"1,2\n\"a\"b,3", "line 2 has text after a closing quote"},
      {"1,2\r3,4\r\"a\"b,3", "line 3 has text after a closing quote"},
  };
  for (const Case& c : cases) {
    std::vector<CSVRow> rows;
    std::string error;
    EXPECT_FALSE(MVD::SplitCSV(c.text, ',', rows, error));
    EXPECT_EQ(c.message, error);
  }
}

TEST(CSVTableTest, HugeCellsAndManyRowsSplit) {
  // About 5.2 million characters, used once plain and once quoted, since the two kinds of cell
  // follow different rules.
  const std::string big(5 << 20, '7');
  std::string text = big + ",\"" + big + "\",x\n";
  for (int i = 0; i < 20000; ++i) text += "1,2,3\n";
  std::vector<CSVRow> rows;
  std::string error;
  ASSERT_TRUE(MVD::SplitCSV(text, ',', rows, error));
  ASSERT_EQ(20001u, rows.size());
  EXPECT_EQ(big, rows[0].cells[1]);
  EXPECT_EQ(20001, rows.back().line);
}

}  // namespace
