/*
 * Checks the text form of parameters in both directions: the ToString functions write values, and
 * NQ::ParameterReader parses text into a variable passed by reference. Some tests write a value
 * and read it back, so both sides must agree on the order of components. Short or malformed
 * numbers still give a value, while an unknown bool form also raises an assertion report.
 */
#include "nqframework/nqbase/nqparameterreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

TEST(ParameterTextTest, NumbersAreWrittenInFixedSixDecimalForm) {
  EXPECT_EQ(FloatToString(0.5f), "0.500000");
  EXPECT_EQ(IntToString(-12), "-12");
  EXPECT_EQ(BoolToString(true), "True");
  EXPECT_EQ(BoolToString(false), "False");
  EXPECT_EQ(Vec2ToString({1.0f, -0.25f}), "1.000000 -0.250000");
  EXPECT_EQ(Vec3ToString({1.0f, 2.5f, -3.0f}), "1.000000 2.500000 -3.000000");
  EXPECT_EQ(Vec4ToString({1, 2, 3, 4}), "1.000000 2.000000 3.000000 4.000000");
  // Large values keep every digit: the text is measured before it is written.
  EXPECT_EQ(FloatToString(1e20f), "100000002004087734272.000000");
}

TEST(ParameterTextTest, QuaternionsAreWrittenWFirstAndReadBack) {
  EXPECT_EQ(QuatToString(glm::quat(1, 0, 0, 0)), "1.000000 0.000000 0.000000 0.000000");
  const glm::quat q(0.5f, 0.1f, 0.2f, 0.3f);  // w, x, y, z
  glm::quat read;
  NQ::ParameterReader(QuatToString(q)).ParseQuat(read);
  // Exact comparison works because six decimals are enough for these values; a component that
  // needs more would not read back equal.
  EXPECT_EQ(read, q);
}

TEST(ParameterTextTest, MatricesAreWrittenAndReadColumnByColumn) {
  glm::mat3 m;
  NQ::ParameterReader("1 2 3 4 5 6 7 8 9").ParseMat3(m);
  // glm indexes a matrix by column, so the first three numbers fill column 0.
  EXPECT_EQ(m[0], glm::vec3(1, 2, 3));
  EXPECT_EQ(m[2], glm::vec3(7, 8, 9));
  EXPECT_EQ(Mat3ToString(m),
            "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000");

  glm::mat4 m4(0.0f);
  // i / 4 picks the column and i % 4 the row, so column 1 holds 4 to 7.
  for (int i = 0; i < 16; ++i) m4[i / 4][i % 4] = static_cast<float>(i);
  glm::mat4 read;
  NQ::ParameterReader(Mat4ToString(m4)).ParseMat4(read);
  EXPECT_EQ(read, m4);
  EXPECT_EQ(read[1], glm::vec4(4, 5, 6, 7));
}

TEST(ParameterTextTest, VectorsSplitAtAnyWhiteSpaceAndIgnoreExtraItems) {
  glm::vec3 v;
  NQ::ParameterReader("  1\t2\n\n   3  ").ParseVec3(v);
  EXPECT_EQ(v, glm::vec3(1, 2, 3));
  NQ::ParameterReader("1 2 3 4").ParseVec3(v);
  EXPECT_EQ(v, glm::vec3(1, 2, 3));
  glm::vec2 v2;
  NQ::ParameterReader("abc 7").ParseVec2(v2);
  // "abc" reads as 0 but still takes up x, so 7 lands in y.
  EXPECT_EQ(v2, glm::vec2(0, 7));
  // Each item reads as atof reads it alone: what follows a number inside
  // an item is skipped with it.
  NQ::ParameterReader("1.5x 2e 3e1").ParseVec3(v);
  EXPECT_EQ(v, glm::vec3(1.5f, 2, 30));
  NQ::ParameterReader("4-5 6").ParseVec2(v2);
  // "4-5" is one item and reads as 4; the -5 does not become the next component, so y is 6.
  EXPECT_EQ(v2, glm::vec2(4, 6));
}

TEST(ParameterTextTest, ShortTextsLeaveMissingComponentsAtZero) {
  // Starting at 9 shows that the parser writes zeros to missing components instead of leaving them
  // as they were.
  glm::vec4 v(9.0f);
  NQ::ParameterReader("1 2").ParseVec4(v);
  EXPECT_EQ(v, glm::vec4(1, 2, 0, 0));
  glm::mat4 m(9.0f);
  NQ::ParameterReader("").ParseMat4(m);
  EXPECT_EQ(m, glm::mat4(0.0f));
}

TEST(ParameterTextTest, ScalarsReadLikeTheCLibrary) {
  int i = 0;
  NQ::ParameterReader("12abc").ParseInt(i);
  EXPECT_EQ(i, 12);
  NQ::ParameterReader("  -7").ParseInt(i);
  EXPECT_EQ(i, -7);
  // Starts at 1 so that the 0 expected below proves the variable was overwritten.
  float f = 1;
  NQ::ParameterReader("x").ParseFloat(f);
  EXPECT_EQ(f, 0.0f);
  NQ::ParameterReader("2.25e1").ParseFloat(f);
  EXPECT_EQ(f, 22.5f);
  std::string s;
  NQ::ParameterReader(" kept as is ").ParseString(s);
  // Unlike the numeric forms, a string keeps its leading and trailing spaces.
  EXPECT_EQ(s, " kept as is ");
}

TEST(ParameterTextTest, CountsAndSplitsItems) {
  EXPECT_EQ(NQ::ParameterReader("4.5").CountValues(), 1);
  EXPECT_EQ(NQ::ParameterReader("1 2 3").CountValues(), 3);
  EXPECT_EQ(NQ::ParameterReader("").CountValues(), 0);
  EXPECT_THAT(NQ::ParameterReader("\ta  b\nc").SplitValues(), ElementsAre("a", "b", "c"));
}

TEST(ParameterTextTest, BoolAcceptsFourFormsAndReportsOthers) {
  // Lives across all cases and answers the boxes. The three bad texts fail at the same assertion,
  // so an Ignore answer to the first would hide the other two.
  MessageBoxRecorder boxes;
  struct Case {
    const char* text;
    bool value;
    bool reported;
  };
  // The comparison is exact and case-sensitive: "true" is reported and reads as false.
  for (const Case& c : {Case{"True", true, false}, Case{"1", true, false},
                        Case{"False", false, false}, Case{"0", false, false},
                        Case{"true", false, true}, Case{"yes", false, true},
                        Case{"", false, true}}) {
    // A new capture for each case keeps an earlier report from satisfying the check.
    LogCapture log;
    // Starts at the opposite of the expected value, so a parser that leaves the variable alone
    // fails the test.
    bool value = !c.value;
    NQ::ParameterReader(c.text).ParseBool(value);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(log.Contains(std::string("Wrong string value for Bool variable. Got ") + c.text +
                           ", expected \"True\" or \"False\""),
              c.reported)
        << c.text;
  }
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_THAT(boxes.Boxes()[0].text,
              HasSubstr("false || strcmp(m_string.c_str(), \"True\") == 0 || "
                        "strcmp(m_string.c_str(), \"False\") == 0 || "
                        "strcmp(m_string.c_str(), \"0\") == 0 || "
                        "strcmp(m_string.c_str(), \"1\") == 0 - is false"));
}

}  // namespace
