/*
 * Checks the 24-entry palette through its integer, float and hex forms, and the separate 253-entry
 * colour list that GetHexColor walks. Palette lookups depend only on the index, while GetHexColor
 * advances a position shared by the whole process. Tests here therefore either find the current
 * position first or run in a fresh process. The printing tests capture the log and compare the
 * pieces it receives.
 */
#include "misc/colorpalette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/logcapture.h"

namespace {

// Red, green and blue as two hex digits each, written out apart from the tested tables;
// GetHexString appends "ff" for alpha.
const char* const kPaletteHex[24] = {"ff0000", "7fff00", "00ffff", "7f00ff", "ff6f3f", "6fff3f",
                                     "3fcfff", "cf3fff", "ffbf7f", "7fff7f", "7fbfff", "ff7fff",
                                     "ffbf00", "00ff3f", "003fff", "ff00bf", "ffff3f", "3fff9f",
                                     "3f3fff", "ff3f9f", "dfff7f", "7fffdf", "9f7fff", "ff7f9f"};

TEST(ColorPaletteTest, HexStringsMatchThePalette) {
  for (int i = 0; i < 24; ++i) EXPECT_EQ(GetHexString(i), std::string(kPaletteHex[i]) + "ff") << i;
  for (int i = 0; i < 24; ++i) {
    const glm::ivec3 c = GetiVec3Color(i);
    // Six digits and the terminator.
    char hex[7];
    std::snprintf(hex, sizeof(hex), "%02x%02x%02x", c.r, c.g, c.b);
    EXPECT_STREQ(hex, kPaletteHex[i]) << i;
  }
}

TEST(ColorPaletteTest, EveryIndexWrapsIntoThePalette) {
  const struct {
    int index;
    int entry;
  } cases[] = {{24, 0}, {25, 1}, {47, 23}, {-1, 15}, {-24, 16}};
  // Negative indices wrap as 32-bit unsigned values, not backwards from the end: -1 becomes
  // 4294967295, and 4294967295 % 24 is 15, not 23. Likewise -24 gives 16, not 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(GetiVec3Color(c.index), GetiVec3Color(c.entry));
    EXPECT_EQ(GetVec3Color(c.index), GetVec3Color(c.entry));
    // The hex form wraps the same way instead of reading past the table.
    EXPECT_EQ(GetHexString(c.index), GetHexString(c.entry));
  }
}

// Components stay in 0 to 255 even in the float forms, alpha included; only PrintFirstN's output
// is scaled to 0 to 1.
TEST(ColorPaletteTest, VectorFormsKeepTheByteScale) {
  EXPECT_EQ(GetiVec4Color(0), glm::ivec4(255, 0, 0, 255));
  EXPECT_EQ(GetVec4Color(1), glm::vec4(127.0f, 255.0f, 0.0f, 255.0f));
  EXPECT_EQ(GetVec3Color(2), glm::vec3(0.0f, 255.0f, 255.0f));
}

TEST(ColorPaletteTest, HexColorsCycleThroughAllEntries) {
  // The list the hosts colour by: entries across it, not only its start.
  const struct {
    size_t index;
    uint32_t colour;
  } entries[] = {{0, 0xFFFFFFFFu},   {5, 0xFF009FFFu},   {6, 0xFF9A4D42u},   {77, 0xFF000114u},
                 {100, 0xFF0FBBFDu}, {199, 0xFF443617u}, {251, 0xFF3A0665u}, {252, 0xFFBD7565u}};
  for (const auto& entry : entries) EXPECT_EQ(k_hexcolors[entry.index], entry.colour) << entry.index;
  std::set<uint32_t> distinct;
  for (uint32_t colour : k_hexcolors) {
    EXPECT_EQ(colour >> 24, 0xFFu);
    distinct.insert(colour);
  }
  EXPECT_EQ(distinct.size(), 253u);
  // Successive calls walk the list in order and come round after 253.
  const uint32_t first = GetHexColor();
  // Earlier calls in this process may have moved the cycle, so the start is looked up. The entries
  // are distinct, so the match is unambiguous.
  int position = 0;
  while (k_hexcolors[position] != first) ++position;
  for (int n = 1; n < 253; ++n) EXPECT_EQ(GetHexColor(), k_hexcolors[(position + n) % 253]);
  EXPECT_EQ(GetHexColor(), first);
}

// The cycling position is process-wide: only a process of its own shows
// where it starts.
bool FreshHexColorSequenceStartsAtEntryOne() {
  // Call n returns entry n % 253: call 1 gives entry 1, the loop uses up calls 2 to 252, call 253
  // gives entry 0 and call 254 entry 1 again. The && keeps the last two calls in that order.
  if (GetHexColor() != 0xFF00FF00u) return false;
  for (int call = 2; call < 253; ++call) GetHexColor();
  return GetHexColor() == 0xFFFFFFFFu && GetHexColor() == 0xFF00FF00u;
}

TEST(ColorPaletteTest, AFreshProcessStartsTheCycleAtEntryOneAndComesRoundAfterTheLast) {
  // The threadsafe style runs the test binary anew for the child; a plain fork would inherit the
  // position earlier tests left behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(FreshHexColorSequenceStartsAtEntryOne() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(ColorPaletteTest, TablesHoldTheirFullLengths) {
  EXPECT_EQ(k_red.size(), 24u);
  EXPECT_EQ(k_green.size(), 24u);
  EXPECT_EQ(k_blue.size(), 24u);
  EXPECT_EQ(k_hexcolors.size(), 253u);
  EXPECT_EQ(GetVec3Color(-1), glm::vec3(255.0f, 0.0f, 191.0f));
  EXPECT_EQ(GetiVec4Color(1), glm::ivec4(127, 255, 0, 255));
}

TEST(ColorPaletteTest, PrintFirstNLogsOneLineOfUnitColours) {
  testing_support::LogCapture log;
  PrintFirstN(2);
  PrintFirstN(0);
  // Each call logs three pieces: prefix, text and newline. A count of zero still logs its line,
  // with empty text. 127 / 255 prints as 0.498.
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{
                             "I: ", "vec4(1.000, 0.000, 0.000, 0.0), vec4(0.498, 1.000, 0.000, 0.0), ", "\n",
                             "I: ", "", "\n"}));
}

TEST(ColorPaletteTest, PrintFirstNPastThePaletteWraps) {
  testing_support::LogCapture log;
  PrintFirstN(26);
  const std::string line = log.Calls().at(1);
  const std::string first = "vec4(1.000, 0.000, 0.000, 0.0), vec4(0.498, 1.000, 0.000, 0.0), ";
  // Entries 24 and 25 are entries 0 and 1 again, so the line ends with the same text it starts
  // with.
  EXPECT_EQ(line.substr(line.size() - first.size()), first);
  EXPECT_EQ(line.find(first), 0u);
}

}  // namespace
