/*
 * Feeds small CIF texts to the parser and compares what it hands over, or the error it throws,
 * with the expected string. RecordingParser registers categories whose callbacks run during
 * ParseText or ParseFile; each callback pulls its rows through ParseRow and appends one line to
 * calls, so the order of calls shows the order of the callbacks. The last test checks the number
 * routines on their own, without a parser.
 */
#include "foundation/molecules/cifparser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "foundation/molecules/cifnumbers.h"
#include "support/tempfolder.h"

namespace {

// Registers the categories it is given and records, per callback call, the
// category and its rows (values joined with '|').
class RecordingParser : public CifParser {
 public:
  explicit RecordingParser(
      std::initializer_list<std::pair<std::string, std::vector<std::string>>> categories) {
    for (const auto& [name, columns] : categories) {
      // The callback keeps its own copies, since it runs long after the constructor's list is
      // gone. The name = name form is needed because C++17 does not allow a structured binding to
      // be captured directly.
      RegisterCategory(name, [this, name = name, columns = columns] { Record(name, columns); });
    }
  }
  void Register(const std::string& name, const std::vector<std::string>& columns,
                const std::vector<std::string>& dependencies) {
    RegisterCategory(name, [this, name, columns] { Record(name, columns); }, dependencies);
  }
  std::vector<std::string> calls;

 private:
  void Record(const std::string& name, const std::vector<std::string>& columns) {
    // Sized once before the handlers are made: they hold a reference to this vector and write into
    // their slot whenever ParseRow reads a row.
    std::vector<std::string> values(columns.size());
    std::vector<ColumnHandler> handlers;
    for (size_t i = 0; i < columns.size(); ++i) {
      ColumnHandler handler;
      // With false a column absent from the text is no error; its value stays empty and is
      // recorded as a bare '|'.
      handler.column = GetColumn(columns[i], false);
      handler.range = true;
      handler.rangeHandler = [&values, i](const char* start, const char* end) { values[i].assign(start, end); };
      handlers.push_back(handler);
    }
    std::string text = name + ":";
    while (ParseRow(handlers)) {
      for (std::string& value : values) {
        text += value + "|";
        // Cleared after each row, so a value that the next row does not deliver shows as empty and
        // not as the previous one.
        value.clear();
      }
      text += ";";
    }
    // One entry per callback, however many rows it read: two rows of one column give
    // "cell:4|;5|;".
    calls.push_back(text);
  }
};

// An empty result means the text was parsed without an exception.
std::string CifErrorOf(CifParser& parser, const std::string& text) {
  try {
    parser.ParseText(text.c_str());
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(CifParser, ValuesAndTheirSpellings) {
  // A quote closes a string only before white space, so 'O'Brien' keeps its inner one. A text
  // field drops the line break before its closing semicolon and turns CR LF into LF. Keywords and
  // names ignore case, and loop_x or stop_x are ordinary values.
  const struct {
    const char* text;
    const char* call;
  } cases[] = {
      {"data_x\n_a.v 'O'Brien' \n", "a:O'Brien|;"},
      {"data_x\n_a.v\n;first\nsecond\n;\n", "a:first\nsecond|;"},
      {"data_x\r\n_a.v\r\n;first\r\nsecond\r\n;\r\n", "a:first\nsecond|;"},
      {"#\\#CIF_1.1\ndata_x LOOP_ _a.v loop_x stop_x\n", "a:loop_x|;stop_x|;"},
      {"data_x\n_A.V \"two words\" # comment\n", "a:two words|;"},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    RecordingParser parser({{"a", {"v"}}});
    EXPECT_EQ(CifErrorOf(parser, c.text), "") << c.text;
    if (c.call == nullptr) {
      EXPECT_TRUE(parser.calls.empty());
    } else {
      EXPECT_EQ(parser.calls, std::vector<std::string>{c.call}) << c.text;
    }
  }
}

TEST(CifParser, SyntaxErrorsNameTheirLine) {
  // The quote in 'open' is the last character, and without white space after it the string counts
  // as unterminated. Within one loop _a and _A are different categories, although names otherwise
  // match without regard to case. Seven values in three columns leave a third row with one value.
  // The long digit string is no error, as values are handed over as text.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"data_x\n_a.v 'open'", "unterminated string near line 2"},
      {"data_\n;text\n;\n", "string outside of data block near line 2"},
      {"data_x\nloop_\n_a.v\n_b.w\n1 2\n", "loop_ may only be for one category near line 4"},
      {"data_x\nloop_\n_a.v\n_A.w\n1 2\n", "loop_ may only be for one category near line 4"},
      {"data_x\n\nsave_frame\n", "unexpected save_ keyword near line 3"},
      {"data_x\nglobal_\n", "unexpected global_ keyword near line 2"},
      {"data_x\n_z.v 1 2\n", "unexpected data value near line 2"},
      {"data_x\n_a.v\n;never closed\n", "incomplete multiline data value near line 3"},
      {"data_x\nloop_ 1\n", "expected data name after loop_, not data value near line 2"},
      {"data_x\n_a.v [x]\n", "expected data value after data name, not unquoted left square bracket near line 2"},
      {"data_x\n_a.v ]x\n", "expected data value after data name, not unquoted right square bracket near line 2"},
      {"data_x\nloop_\n_a.v\n_a.w\n_a.u\n1 2 3 4 5 6 7\n", "not enough data values, found End of input near line 7"},
      // A loop no callback reads, cut inside a row.
      {"data_x\nloop_\n_b.v\n_b.w\n1 2 3\n", "not enough data values, found End of input near line 6"},
      {"data_x\nloop_\n_b.v\n_b.w\n1 2 3\nloop_\n_a.v\n1\n", "not enough data values, found loop_ keyword near line 6"},
      {"data_x\n_a.v 123456789012345678901\n", ""},
  };
  for (const auto& c : cases) {
    RecordingParser parser({{"a", {"v", "w", "u"}}});
    EXPECT_EQ(CifErrorOf(parser, c.text), c.message) << c.text;
  }
}

TEST(CifParser, CategoriesWaitForTheirDependencies) {
  RecordingParser parser({});
  parser.Register("b", {"v"}, {});
  parser.Register("a", {"v"}, {"b"});
  parser.Register("c", {"v"}, {"a"});
  const char* text =
      "data_one\n_a.v 1\n_c.v 3\n_b.v 2\n_z.v 9\n"
      "data_two\n_c.v 5\n";
  EXPECT_EQ(CifErrorOf(parser, text), "");
  EXPECT_EQ(parser.calls, (std::vector<std::string>{"b:2|;", "a:1|;", "c:3|;", "c:5|;"}));

  RecordingParser unordered({});
  try {
    // A dependency has to be registered before the category that names it.
    unordered.Register("a", {"v"}, {"b"});
    FAIL();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Reference to unregistered dependency 'b' in category 'a'");
  }
}

TEST(CifParser, KeyValueGroupsAndLoopsHandOverRows) {
  RecordingParser parser({{"a", {"v", "w"}}, {"b", {"v"}}, {"cell", {"length"}}});
  // Neighbouring items of one category form a single row, which ends where another category
  // starts. The old style name _cell_length, with an underscore for the dot, is found as column
  // length of category cell.
  const char* text =
      "data_x\n_a.v 1\n_a.w 2\n_b.v 3\n"
      "loop_\n_cell_length\n4\n5\n";
  EXPECT_EQ(CifErrorOf(parser, text), "");
  EXPECT_EQ(parser.calls, (std::vector<std::string>{"a:1|2|;", "b:3|;", "cell:4|;5|;"}));
  // Columns can be looked up only while a category's callback is running.
  EXPECT_THROW(parser.GetColumn("v", false), std::runtime_error);
}

// A stylized table whose second row is not laid out like the first: a row
// that does not fit ends the slicing and the rest is tokenised.
TEST(CifParser, FixedWidthRowsStayOnTheirLines) {
  const std::string header =
      "data_x\n_audit_conform.dict_name mmcif_pdbx.dic\n_audit_conform.dict_version 5.0\n#\n"
      "loop_\n_atom_site.a\n_atom_site.b\n_atom_site.c\n";
  // In the first case the columns start at offsets 0, 3 and 9 in both rows. In the second the row
  // "3 rr s" has its middle value at offset 2, not 3. The others put a comment line and an
  // indented row after the first, cut a row short at the end of the text, or leave out the last
  // line break.
  const struct {
    const char* rows;
    const char* call;
  } cases[] = {
      {"1  'x y' z\n22 q     zz\n#\n", "atom_site:1|x y|z|;22|q|zz|;"},
      {"1  p z\n22 q zz\n3 rr s\n", "atom_site:1|p|z|;22|q|zz|;3|rr|s|;"},
      {"1  p z\n#\n   2 q r\n", "atom_site:1|p|z|;2|q|r|;"},
      {"1  p z\n22 q", "atom_site:1|p|z|;"},
      {"1  p zz\n22 q zz", "atom_site:1|p|zz|;22|q|zz|;"},
  };
  for (const auto& c : cases) {
    RecordingParser parser({{"atom_site", {"a", "b", "c"}}});
    parser.RegisterPdbxCategories();
    const std::string text = header + c.rows;
    const std::string error = CifErrorOf(parser, text);
    // The cut row must raise an error, so its expected call is not compared.
    if (std::string(c.rows) == "1  p z\n22 q") {
      EXPECT_NE(error.find("not enough data values"), std::string::npos);
    } else {
      EXPECT_EQ(error, "") << c.rows;
      EXPECT_EQ(parser.calls, std::vector<std::string>{c.call}) << c.rows;
    }
  }
}

TEST(CifParser, FilesEndWithATerminator) {
  testing_support::TempFolder folder;
  // 4096 bytes: a page-sized file whose last byte is a value's.
  std::string text = "data_x\n_a.v ";
  // The parser needs a zero after the text to find its end. A file that fills its page exactly
  // leaves no spare zero bytes behind it, so the terminator has to be supplied.
  text.append(4096 - text.size(), 'v');
  RecordingParser parser({{"a", {"v"}}});
  parser.ParseFile(folder.WriteFile("page.cif", text).string());
  ASSERT_EQ(parser.calls.size(), 1u);
  // "a:" and "|;" around the value, which is 4096 bytes less the 12 of "data_x\n_a.v ".
  EXPECT_EQ(parser.calls[0].size(), 2 + 4096 - 12 + 2);
  try {
    parser.ParseFile((folder / "missing.cif").string());
    FAIL();
  } catch (const std::runtime_error& error) {
    // Only the start of the message is compared; what follows it is left open.
    EXPECT_EQ(std::string(error.what()).rfind("opening file for reading: ", 0), 0u) << error.what();
  }
}

TEST(CifNumbers, FloatsAndIntegers) {
  // The uncertainty in brackets is skipped. The 23-digit value further down does not fit a 64-bit
  // integer and must still come out right to double precision.
  EXPECT_EQ(ParseCifFloat("1.5(3)"), 1.5);
  EXPECT_DOUBLE_EQ(ParseCifFloat("-2.25e-1"), -0.225);
  EXPECT_DOUBLE_EQ(ParseCifFloat("12345678901234567890123"), 1.2345678901234567e22);
  EXPECT_EQ(ParseCifFloat("+1.25"), 1.25);
  // The CIF placeholders, an empty text and a bare sign give NaN, not zero or an exception.
  for (const char* nan : {"?", ".", "", "+", "-"}) EXPECT_TRUE(std::isnan(ParseCifFloat(nan))) << nan;
  // The whole value a number, a standard uncertainty allowed.
  const struct {
    // A digit is needed on at least one side of the point, after an exponent mark and inside the
    // brackets, and nothing may follow the number.
    const char* text;
    bool number;
  } wholes[] = {{"1.5", true},   {"-2.25e-1", true}, {"+3", true},  {".5", true},   {"7.", true},
                {"1.5(3)", true}, {"1E+2", true},     {"?", false},  {".", false},   {"", false},
                {"1.5x", false}, {"1..5", false},    {"e5", false}, {"1e", false},  {"1.5(", false},
                {"1.5(3", false}, {"--1", false},     {"1-2", false}, {"+", false}, {"1.5()", false}};
  for (const auto& c : wholes) {
    EXPECT_EQ(IsCifNumber(c.text, c.text + std::strlen(c.text)), c.number) << '"' << c.text << '"';
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> values(-1e4, 1e4);
  for (int i = 0; i < 2000; ++i) {
    char text[40];
    // 0 to 8 decimals in turn. The expected value is read back from the printed text, since
    // printing has already rounded the drawn one.
    std::snprintf(text, sizeof text, "%.*f", i % 9, values(random));
    const double expected = std::strtod(text, nullptr);
    // Absolute below 1 and relative above it: near 5000 the allowance is 5e-12, a few steps of a
    // double.
    EXPECT_NEAR(ParseCifFloat(text), expected, 1e-15 * std::max(1.0, std::fabs(expected))) << text;
  }
  int64_t value = 0;
  EXPECT_TRUE(ParseCifInteger("-42 ", value));
  EXPECT_EQ(value, -42);
  // An unknown value counts as success and is set to 0, replacing the -42 from before.
  EXPECT_TRUE(ParseCifInteger("?", value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(ParseCifInteger("999999999999999999", value));
  // The limit is 18 digits: this 19-digit number would fit 64 bits but is refused all the same.
  EXPECT_FALSE(ParseCifInteger("1234567890123456789", value));
}

}  // namespace
