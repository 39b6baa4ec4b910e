/*
 * Feeds short marked-up strings to a parser and checks the runs that come back: their text, bold
 * and italic flags, colour and line breaks. A helper flattens the run list into one string, so a
 * single comparison covers both the text and the places where it was split. Where logging matters,
 * the capture is created before the parse and searched after it.
 */
#include "nqframework/nqtextengine/markupparser.h"

#include <gtest/gtest.h>

#include "support/logcapture.h"

namespace {

using Colour = MarkupParser::Colour;
const Colour kWhite{255, 255, 255, 255};

// Widens byte by byte, so it is right for ASCII only. A UTF-8 sequence would turn into several
// wrong code points, so markup with other characters needs a U"" literal.
std::u32string Text(const char* ascii) { return std::u32string(ascii, ascii + std::char_traits<char>::length(ascii)); }

// The runs' text joined, with '|' at each run boundary and 'N' for a break.
std::u32string Joined(const std::vector<MarkupParser::Run>& runs) {
  std::u32string joined;
  for (const MarkupParser::Run& run : runs) {
    // The bar is left out while nothing has been joined yet, so an empty first run would leave no
    // mark in the result.
    if (!joined.empty()) joined += U'|';
    joined += run.lineBreak ? U"N" : run.text;
  }
  return joined;
}

TEST(MarkupParserTest, NestedTagsCombineAndEachClosingTagRestoresTheOuterValue) {
  MarkupParser parser;
  testing_support::LogCapture log;
  // Each tag starts a new run. The colour's last pair, 0x80, is alpha 128; b and c lie inside it,
  // and after </c> the e is white again but still italic until </i>.
  const auto runs =
      parser.Parse(Text("<i>a<c#00FF0080>b<b>c</b>d</c>e</i>f"), kWhite, false, false);
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(Joined(runs), U"a|b|c|d|e|f");
  EXPECT_TRUE(runs[0].italic && !runs[0].bold && runs[0].colour == kWhite);
  EXPECT_TRUE(runs[1].italic && !runs[1].bold);
  EXPECT_EQ(runs[1].colour, (Colour{0, 255, 0, 128}));
  EXPECT_TRUE(runs[2].italic && runs[2].bold);
  EXPECT_EQ(runs[2].colour, (Colour{0, 255, 0, 128}));
  EXPECT_TRUE(runs[3].italic && !runs[3].bold);
  EXPECT_EQ(runs[4].colour, kWhite);
  EXPECT_FALSE(runs[5].italic);
  EXPECT_EQ(log.Text(), "");
}

TEST(MarkupParserTest, ColourDigitsReadAsHexadecimalAndUnreadableDigitsGiveZero) {
  // Two digits make one channel, in the order red, green, blue, alpha, and either case counts: 0a
  // is 10, 1B is 27, 2c is 44, 3D is 61. In the last case F is followed by an unreadable digit and
  // gives 15, not 240.
  const std::pair<std::u32string, Colour> cases[] = {
      {U"<c#FF0000FF>x</c>", {255, 0, 0, 255}},
      {U"<c#ZZ0000FF>x</c>", {0, 0, 0, 255}},
      {U"<c#0a1B2c3D>x</c>", {10, 27, 44, 61}},
      {U"<c#F\u00E90000FF>x</c>", {15, 0, 0, 255}},
  };
  for (const auto& [markup, colour] : cases) {
    MarkupParser parser;
    const auto runs = parser.Parse(markup, kWhite, false, false);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().colour, colour) << runs.front().colour[0];
  }
}

TEST(MarkupParserTest, LineBreakTagIsOneBreakAndAnUnknownTagLosesOnlyItsOpeningBracket) {
  MarkupParser parser;
  EXPECT_EQ(Joined(parser.Parse(Text("a<n>b"), kWhite, false, false)), U"a|N|b");
  EXPECT_EQ(Joined(parser.Parse(Text("<x>y"), kWhite, false, false)), U"x>y");
  EXPECT_EQ(Joined(parser.Parse(Text("a<"), kWhite, false, false)), U"a");
  // A raw line feed stays ordinary text; as a break it would show as N.
  EXPECT_EQ(Joined(parser.Parse(Text("\n"), kWhite, false, false)), U"\n");
}

TEST(MarkupParserTest, MarkupErrorsAreLoggedAndTheTextIsReadAsFarAsItGoes) {
  {
    MarkupParser parser;
    testing_support::LogCapture log;
    const auto runs = parser.Parse(Text("<b>bold"), kWhite, false, false);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_TRUE(log.Contains("Expected </b>, recieved ")) << log.Text();
    EXPECT_TRUE(log.Contains("nqframework/nqtextengine/markupparser.cpp")) << log.Text();
  }
  {
    MarkupParser parser;
    testing_support::LogCapture log;
    const auto runs = parser.Parse(Text("<b>x</i>y"), kWhite, false, false);
    // The mismatched closing tag is not swallowed whole: what follows its slash, i>y, comes back
    // as text.
    EXPECT_TRUE(log.Contains("Expected b>, recieved i")) << log.Text();
    EXPECT_EQ(Joined(runs), U"x|i>y");
  }
  {
    MarkupParser parser;
    testing_support::LogCapture log;
    parser.Parse(Text("<bx"), kWhite, false, false);
    EXPECT_TRUE(log.Contains("Expected >, recieved x")) << log.Text();
  }
  {
    // A closing tag nothing opened ends the text.
    MarkupParser parser;
    EXPECT_EQ(Joined(parser.Parse(Text("a</b>c"), kWhite, false, false)), U"a");
  }
}

}  // namespace
