// Define lists and the composed shader text (no GL needed).
#include "nqframework/nqshader/shadersource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using NQ::ComposeShaderSource;
using NQ::ParseShaderDefines;
using NQ::ShaderDefine;
using testing::ElementsAre;

// One define list with the result expected from it. `entries` and `valid` are independent: a
// broken list keeps the entries read before the fault, as "A;2B" keeps A.
struct DefineCase {
  const char* text;
  std::vector<ShaderDefine> entries;
  bool valid;
};

TEST(ShaderDefinesTest, ParsesNamesValuesAndSeparators) {
  // In "AB1=2" the name ends at the digit, and as neither '=' nor ';' follows, parsing stops
  // there: AB gets no value and the list still counts as valid. An entry that starts with a digit
  // makes the list invalid.
  const DefineCase cases[] = {
      {"", {}, true},
      {" \t ", {}, true},
      {"A", {{"A", ""}}, true},
      {"A;B=1", {{"A", ""}, {"B", "1"}}, true},
      {"  A ; B = x_2 ;", {{"A", ""}, {"B", "x_2"}}, true},
      {"_Under=Value", {{"_Under", "Value"}}, true},
      // Digits end a name; what follows the entry ends the list.
      {"AB1=2", {{"AB", ""}}, true},
      {"A,B", {{"A", ""}}, true},
      {"1A", {}, false},
      {"A;2B", {{"A", ""}}, false},
  };
  for (const DefineCase& c : cases) {
    const NQ::ShaderDefineList list = ParseShaderDefines(c.text);
    EXPECT_EQ(list.entries, c.entries) << '"' << c.text << '"';
    EXPECT_EQ(list.valid, c.valid) << '"' << c.text << '"';
  }
}

TEST(ShaderSourceTest, EmptyOrBrokenDefineListsLeaveTheSourceByteForByte) {
  const std::string sources[] = {"#version 430 core\r\nvoid main() {}\r\n", "void main() {}", "",
                                 "// c\n#version 450\n"};
  for (const std::string& source : sources) {
    for (const char* defines : {"", "1A", "A;2B"}) {
      const NQ::ComposedShaderSource composed = ComposeShaderSource(source, ParseShaderDefines(defines));
      EXPECT_EQ(composed.text, source) << defines;
      EXPECT_EQ(composed.firstListingLine, 1);
    }
  }
}

TEST(ShaderSourceTest, DefinesFollowTheVersionLineWithTheFileLineOfTheRest) {
  const NQ::ComposedShaderSource composed =
      ComposeShaderSource("#version 330 core\nvoid main() {}\n", ParseShaderDefines("A;B=1"));
  EXPECT_EQ(composed.text, "#version 330 core\n#define A\n#define B 1\n#line 2\nvoid main() {}\n");
  // Version line -2, defines -1 and 0, the directive 1, the rest from 2.
  EXPECT_EQ(composed.firstListingLine, -2);

  // One define: the rest still starts on file line 2.
  EXPECT_EQ(ComposeShaderSource("#version 430\nx\n", ParseShaderDefines("A")).text,
            "#version 430\n#define A\n#line 2\nx\n");
}

TEST(ShaderSourceTest, CommentsAndBlankLinesBeforeTheVersionStayInFront) {
  const std::string source = "// header\r\n\n/* block\n comment */ \t#  version   450 compatibility\r\nbody\n";
  EXPECT_EQ(ComposeShaderSource(source, ParseShaderDefines("X=3")).text,
            "// header\r\n\n/* block\n comment */ \t#  version   450 compatibility\r\n#define X 3\n#line 5\nbody\n");
}

TEST(ShaderSourceTest, WithoutAVersionLineDefinesComeFirst) {
  // No file line precedes the defines, so the directive restarts the count at 1.
  EXPECT_EQ(ComposeShaderSource("void main() {}\n", ParseShaderDefines("A")).text,
            "#define A\n#line 1\nvoid main() {}\n");
  // "#versionX" is not a version line.
  EXPECT_EQ(NQ::VersionPrefixLength("#version430\n"), 0u);
  // The whole text is the prefix: 8 characters of "#version", a space and 3 digits.
  EXPECT_EQ(NQ::VersionPrefixLength("#version 430"), 12u);
}

TEST(ShaderSourceTest, AVersionLineAtTheEndOfTheFileGetsItsOwnLineEnd) {
  // Without the added line end the first #define would be joined to the version line.
  EXPECT_EQ(ComposeShaderSource("#version 430", ParseShaderDefines("A")).text,
            "#version 430\n#define A\n#line 2\n");
}

}  // namespace
