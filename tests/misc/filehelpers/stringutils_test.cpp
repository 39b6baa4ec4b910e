#include "misc/filehelpers/stringutils.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"

namespace {

TEST(StringUtilsTest, Str2ipPacksFourPartsMostSignificantFirst) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"192.168.1.20", 0xC0A80114u},
      {"10.0.0.1", 0x0A000001u},
      {"1.2.3", 0x01020300u},
      {"1.256.3.4", 0x01000304u},
      {"", 0u},
      {"1.2.3.4.5", 0x01020304u},
      {"x.2.y.4", 0x00020004u},
      {"255.255.255.255", 0xFFFFFFFFu},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(str2ip(text), address) << text;
}

TEST(StringUtilsTest, ReadFileToStringReadsFromThePositionToTheEndAndKeepsThePosition) {
  const std::string bytes = "0123456789";
  NQ::FileHandle file(new NQ::MemoryFile(bytes.data(), bytes.size()));
  EXPECT_EQ(ReadFileToString(file), bytes);
  EXPECT_EQ(file.Tell(), 0u);
  file.Seek(4);
  EXPECT_EQ(ReadFileToString(file), "456789");
  EXPECT_EQ(file.Tell(), 4u);
  file.Seek(20);
  EXPECT_EQ(ReadFileToString(file), "");
  EXPECT_EQ(ReadFileToString(NQ::FileHandle()), "");
}

TEST(StringUtilsTest, TextLinesEndAtLfCrLfOrALoneCr) {
  using Lines = std::vector<std::string>;
  const std::pair<const char*, Lines> cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\nb\n", {"a", "b", ""}},
      {"a\r\nb\r\n", {"a", "b", ""}},
      {"a\rb\r", {"a", "b", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(TextLines(text), lines) << testing::PrintToString(text);
}

TEST(CsvFieldTest, QuotesOnlyWhatWouldSplitOrEndAFieldAndDoublesInnerQuotes) {
  EXPECT_EQ(CsvField("plain"), "plain");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("a, b"), "\"a, b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(CsvField("carriage\rreturn"), "\"carriage\rreturn\"");
}

}  // namespace

namespace {

// A field that CsvField writes reads back as itself.
TEST(CsvRowFieldsTest, ReadsFieldsAsSpreadsheetsWriteThem) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Red,1,2,3", {"Red", "1", "2", "3"}},
      {"Red,,2,3,", {"Red", "", "2", "3", ""}},  // two commas in a row, and a trailing one
      {"", {""}},
      {" Red , 1.5\t,\t2 ", {"Red", "1.5", "2"}},
      {"\"Red\",\"1\",\"2\",\"3\"", {"Red", "1", "2", "3"}},
      {" \"a, b\" ,\"say \"\"hi\"\"\",\"\"", {"a, b", "say \"hi\"", ""}},
      {"\" padded \",x", {" padded ", "x"}},  // blanks inside the quotes are the field's
      {"\"open,1", {"open,1"}},               // a quote never closed runs to the end of the row
  };
  for (const auto& [row, fields] : cases) EXPECT_EQ(CsvRowFields(row), fields) << row;
  for (const char* text : {"plain", "a, b", "say \"hi\"", ""}) {
    EXPECT_EQ(CsvRowFields(CsvField(text) + "," + CsvField(text)), std::vector<std::string>(2, text)) << text;
  }
}

// All of a field is the number, or it is none: a damaged or cut value is
// not read as the number it starts with.
TEST(CsvRowFieldsTest, ANumberIsAllOfItsField) {
  float value = 0.0f;
  EXPECT_TRUE(CsvFloat("-1.5e3", value));
  EXPECT_EQ(value, -1500.0f);
  for (const char* field : {"", "1.5x", "2e", "1,5", "1.5 2", "x", "0x10", "-0X1p3"})
    EXPECT_FALSE(CsvFloat(field, value)) << field;
  int64_t integer = 0;
  EXPECT_TRUE(CsvInteger("-4294967296", integer));
  EXPECT_EQ(integer, -4294967296LL);
  for (const char* field : {"", "7.5", "3q", "0x10", "99999999999999999999"})
    EXPECT_FALSE(CsvInteger(field, integer)) << field;
}

// Tables copied out of spreadsheets and Python's excel-tab dialect separate
// fields by tabs: a tab then is a separator, never a blank.
TEST(CsvRowFieldsTest, ATabSeparatedFileKeepsItsEmptyFields) {
  EXPECT_EQ(CsvSeparatorOf({"# made by hand", "", "color\tx\ty\tz"}), '\t');
  EXPECT_EQ(CsvSeparatorOf({"color,\tx,\ty"}), ',');  // tabs about the commas are blanks
  EXPECT_EQ(CsvSeparatorOf({"\"a\tb\",c"}), ',');
  EXPECT_EQ(CsvSeparatorOf({"color\tx;y"}), ';');
  EXPECT_EQ(CsvRowFields("Red\t\t 2 \t\"a\tb\"\t", '\t'), (std::vector<std::string>{"Red", "", "2", "a\tb", ""}));
}

// A quoted field holding line breaks keeps them, its row going on over
// them and named by the line it starts on; a damaged quote joins nothing.
TEST(CsvRowsTest, AQuotedFieldHoldingLineBreaksKeepsItsRowWhole) {
  struct RowsCase {
    const char* text;
    std::vector<std::pair<std::string, size_t>> rows;
  };
  const RowsCase cases[] = {
      {"\xEF\xBB\xBF" "a,b\r\nc,d", {{"a,b", 1}, {"c,d", 2}}},
      {"a,\"one\r\ntwo\rthree\"\nb,c\n", {{"a,\"one\ntwo\nthree\"", 1}, {"b,c", 4}, {"", 5}}},
      {"a, \"x\n\"\"y\"\"\" ,\"z\nw\"\nb", {{"a, \"x\n\"\"y\"\"\" ,\"z\nw\"", 1}, {"b", 4}}},
      {"a,\"never closed\nb,c", {{"a,\"never closed", 1}, {"b,c", 2}}},
      {"a,\"x\ny\" z,1\nb", {{"a,\"x", 1}, {"y\" z,1", 2}, {"b", 3}}},  // text after the closing quote
      {"12\" ruler,\"x\ny\"", {{"12\" ruler,\"x\ny\"", 1}}},  // a quote inside a field opens none
  };
  for (const RowsCase& c : cases) {
    char separator = 0;
    std::vector<std::pair<std::string, size_t>> rows;
    for (const CsvRow& row : CsvRowsAfterByteOrderMark(c.text, separator)) rows.emplace_back(row.text, row.line);
    EXPECT_EQ(rows, c.rows) << c.text;
    EXPECT_EQ(separator, ',') << c.text;
  }
  char separator = 0;
  const std::vector<CsvRow> tabbed = CsvRowsAfterByteOrderMark("a\t\"x\ny\"\tb\nc", separator);
  EXPECT_EQ(separator, '\t');
  ASSERT_EQ(tabbed.size(), 2u);
  EXPECT_EQ(CsvRowFields(tabbed[0].text, separator), (std::vector<std::string>{"a", "x\ny", "b"}));
}

// Damaged copies (cut anywhere, a byte replaced by a quote, a line break, a
// tab or a zero byte) split cleanly: every line lands in exactly one row,
// in order, each row named by the line it starts on.
TEST(CsvRowsTest, DamagedCopiesSplitIntoRowsThatHoldEveryLineOnce) {
  const std::string whole =
      "\xEF\xBB\xBF" "color,x,y,z,note\r\nRed,1,2,3,\"a, \"\"b\"\"\r\nc\"\r\nBlue,4,5,6,\"\"\rCyan,7,8,9,x\n";
  std::vector<std::string> copies;
  for (size_t cut = 0; cut <= whole.size(); ++cut) copies.push_back(whole.substr(0, cut));
  for (size_t at = 0; at < whole.size(); ++at) {
    for (const char damage : {'"', '\n', '\r', '\t', '\0', ';'}) {
      copies.push_back(whole);
      copies.back()[at] = damage;
    }
  }
  for (const std::string& copy : copies) {
    char separator = 0;
    const std::vector<CsvRow> rows = CsvRowsAfterByteOrderMark(copy, separator);
    const size_t lines = TextLinesAfterByteOrderMark(copy).size();
    size_t next = 1;
    for (const CsvRow& row : rows) {
      ASSERT_EQ(row.line, next) << testing::PrintToString(copy);
      next += static_cast<size_t>(std::count(row.text.begin(), row.text.end(), '\n')) + 1;
      CsvRowFields(row.text, separator);
    }
    EXPECT_EQ(next, lines + 1) << testing::PrintToString(copy);
  }
}

// A spreadsheet's "Unicode text" is UTF-16 after its byte order mark.
TEST(StringUtilsTest, TextAsUTF8DecodesUTF16AfterItsMarkOnly) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {std::string("\xFF\xFE" "a\0\t\0\xB5\0\r\0\n\0", 12), "a\t\xC2\xB5\r\n"},      // little endian, "µ"
      {std::string("\xFE\xFF\0a\x20\xAC\xD8\x3D\xDE\x00", 10), "a\xE2\x82\xAC\xF0\x9F\x98\x80"},  // big endian
      {std::string("\xFF\xFE\x00\xD8" "b\0x", 7), "\xEF\xBF\xBD" "b"},  // a lone surrogate, an odd last byte
      {std::string("\xFF\xFE" "a\0\x00\xDC\x3D\xD8", 8), "a\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone low half; cut in a pair
      {"\xEF\xBB\xBFplain,1", "\xEF\xBB\xBFplain,1"},  // UTF-8 stays as it is
      {"\xFF", "\xFF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextAsUTF8(c.bytes), c.text);
}

TEST(StringUtilsTest, TextLinesAfterByteOrderMarkDropOnlyTheMark) {
  EXPECT_EQ(TextLinesAfterByteOrderMark(std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10)),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TextLinesAfterByteOrderMark("\xEF\xBB\xBF" "color,x\r\nRed,1"),
            (std::vector<std::string>{"color,x", "Red,1"}));
  EXPECT_EQ(TextLinesAfterByteOrderMark("a\n\xEF\xBB\xBF" "b"), (std::vector<std::string>{"a", "\xEF\xBB\xBF" "b"}));
}

}  // namespace
