#include "nqframework/nqtextengine/wordwrapper.h"

#include <gtest/gtest.h>

#include "nqframework/nqtextengine/textmeasure.h"
#include "support/logcapture.h"

namespace {

// Every code point 10 pixels wide, padded as the text engine pads.
int Measure(const std::string& visible) {
  int codePoints = 0;
  for (const char c : visible) codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return TextMeasure::PaddedWidth(10.0f * codePoints);
}

TEST(WordWrapperTest, WordsFillALineUntilTheNextOneDoesNotFit) {
  const WordWrapper wrapper(Measure);
  // "one two" is 70 wide (75 padded); "one two three" 130.
  EXPECT_EQ(wrapper.Wrap("one two three", 80), "one two<n>three ");
  EXPECT_EQ(wrapper.Wrap("one two three", 200), "one two three ");
  // Line feeds become blanks; adjacent separators keep empty words.
  EXPECT_EQ(wrapper.Wrap("a\nb", 200), "a b ");
  EXPECT_EQ(wrapper.Wrap("a  b", 200), "a  b ");
}

TEST(WordWrapperTest, TagsStayInTheTextButAreNotMeasured) {
  const WordWrapper wrapper(Measure);
  EXPECT_EQ(WordWrapper::Visible("<b>one</b> <c#FF0000FF>two</c><n>"), "one two");
  EXPECT_EQ(wrapper.Wrap("<b>one</b> <c#FF0000FF>two</c> three", 80), "<b>one</b> <c#FF0000FF>two</c><n>three ");
}

TEST(WordWrapperTest, AWordWiderThanTheLineIsCutIntoHyphenatedPieces) {
  const WordWrapper wrapper(Measure);
  // Three characters and "-" give 40, padded 45.
  EXPECT_EQ(wrapper.Wrap("abcdefgh", 50), "abc-<n>def-<n>gh ");
  // Cuts never split a UTF-8 sequence.
  EXPECT_EQ(wrapper.Wrap("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 50),
            "\xC3\xA9\xC3\xA9\xC3\xA9-<n>\xC3\xA9\xC3\xA9 ");
}

// A peer's long word costs a few measures per piece, not one per character
// dropped.
TEST(WordWrapperTest, ALongWordIsCutWithAFewMeasuresPerPiece) {
  int calls = 0;
  const WordWrapper wrapper([&calls](const std::string& visible) {
    ++calls;
    return Measure(visible);
  });
  // 48 characters and "-" fit 500 (490, padded 495).
  std::string expected;
  for (int piece = 0; piece < 20; ++piece) expected += std::string(48, 'x') + "-<n>";
  expected += std::string(40, 'x') + " ";
  EXPECT_EQ(wrapper.Wrap(std::string(1000, 'x'), 500), expected);
  EXPECT_LT(calls, 21 * 14) << "21 pieces, each a fit test and a halving over 1000 characters";
}

// A pasted text of one 100 000-character word (or long words between short
// ones) measures about a line per piece, not the rest of the word, and its
// lines are the longest that fit.
TEST(WordWrapperTest, LongWordsAreMeasuredAboutALinePerPiece) {
  size_t measured = 0;
  const WordWrapper wrapper([&measured](const std::string& visible) {
    measured += visible.size();
    return Measure(visible);
  });
  std::string expected;
  for (int piece = 0; piece < 2083; ++piece) expected += std::string(48, 'x') + "-<n>";
  EXPECT_EQ(wrapper.Wrap(std::string(100000, 'x'), 500), expected + std::string(16, 'x') + " ");
  EXPECT_LT(measured, 1000000u);

  std::string accents;
  for (int i = 0; i < 25000; ++i) accents += "\xC3\xA9";
  const std::string mixed = "ab " + std::string(50000, 'y') + " cd " + accents;
  measured = 0;
  const std::string wrapped = wrapper.Wrap(mixed, 500);
  EXPECT_LT(measured, 10 * mixed.size());
  // Pieces end in "-" and join without a blank; other lines end a word.
  std::string rejoined;
  for (size_t begin = 0, end = 0; end != std::string::npos; begin = end + 3) {
    end = wrapped.find("<n>", begin);
    const std::string line = wrapped.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    EXPECT_LE(Measure(line), 500) << line;
    rejoined += line.back() == '-' ? line.substr(0, line.size() - 1) : line + (end == std::string::npos ? "" : " ");
  }
  EXPECT_EQ(rejoined, mixed + " ");
}

TEST(WordWrapperTest, AWidthTooSmallForOneCharacterAndAHyphenGivesNothingAndOneError) {
  const WordWrapper wrapper(Measure);
  testing_support::LogCapture log;
  EXPECT_EQ(wrapper.Wrap("one two", 20), "");
  int errors = 0;
  for (const std::string& call : log.Calls()) {
    errors += call.find("TextEngine::GetWordWrappedString failed: maxWidth must accomodate at least 2 characters.") !=
              std::string::npos;
  }
  EXPECT_EQ(errors, 1) << log.Text();
}

TEST(WordWrapperTest, ACarriageReturnEndsItsLineAndAddsALineFeedLine) {
  const WordWrapper wrapper(Measure);
  EXPECT_EQ(wrapper.Wrap("ab\r cd", 200), "ab\r <n>\n<n>cd ");
}

}  // namespace
