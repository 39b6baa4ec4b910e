// The main menu's alphabet index: where its buttons sit, which initial a
// name files under, where "letter" scrolls to and which letter is bold.
#include "menustates/alphabetindex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "nqframework/nqgui/guilayout.h"

namespace {

TEST(AlphabetIndexTest, TwentyEightButtonsTwoARowFromTheTop) {
  const std::vector<AlphabetIndex::Placement> buttons = AlphabetIndex::ButtonPlacements();
  ASSERT_EQ(buttons.size(), 28u);
  struct Case {
    size_t index;
    const char* initial;
    float left;
    float top;
  };
  // The column is the index modulo 2, at 2 or 6, and the row is the index divided by 2, each row
  // 7.1428571 further down. Z has index 27, so it sits in row 13: 1.4081633 + 13 * 7.1428571 =
  // 94.265306. The two signs come first, which puts A at index 2.
  const Case cases[] = {{0, "^", 2.0f, 1.4081633f}, {1, "#", 6.0f, 1.4081633f}, {2, "A", 2.0f, 8.5510204f},
                        {3, "B", 6.0f, 8.5510204f}, {4, "C", 2.0f, 15.693877f}, {27, "Z", 6.0f, 94.265306f}};
  for (const Case& c : cases) {
    EXPECT_EQ(buttons[c.index].initial, c.initial);
    EXPECT_FLOAT_EQ(buttons[c.index].left, c.left) << c.initial;
    EXPECT_FLOAT_EQ(buttons[c.index].top, c.top) << c.initial;
  }
  EXPECT_EQ(AlphabetIndex::DimmedLabel("Q"), "<c#ffffff99>Q</c>");
  EXPECT_EQ(AlphabetIndex::BoldLabel("Q"), "<b>Q</b>");
}

TEST(AlphabetIndexTest, DigitsFileUnderHashLowerCaseUnderItsLetterAndHighBytesNowhere) {
  // The first byte decides. The name written in escapes starts with a UTF-8 lead byte above 127,
  // so it gets no initial, just like the empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"7up", "#"}, {"0", "#"}, {"apple", "A"}, {"Zed", "Z"}, {"_x", "_"}, {"^top", "^"}, {"\xC3\xA9t\xC3\xA9", ""},
      {"", ""}};
  for (const auto& [name, initial] : cases) EXPECT_EQ(AlphabetIndex::InitialOf(name), initial) << name;
}

TEST(AlphabetIndexTest, TheFirstEntryOfAnInitialKeepsItsPlaceAndTheTopIsAddedLast) {
  AlphabetIndex index;
  index.FinishBuild();
  EXPECT_EQ(index.GetPositions(), (std::map<std::string, float>{{"^", 0.0f}})) << "an empty library";
  // Needed because FinishBuild has already put the top at 0. The first entry of an initial keeps
  // its place, so the caret name at 170 would otherwise be lost.
  index.Clear();
  index.Record("apple", 0.0f);
  index.Record("Avocado", 85.0f);
  index.Record("^caret", 170.0f);
  index.Record("\xC3\xA9", 255.0f);
  index.Record("9", 340.0f);
  index.FinishBuild();
  // Avocado at 85 does not move A away from 0, and the top stays at 170 because FinishBuild adds
  // it only when no name has taken it. The high byte at 255 leaves no entry.
  EXPECT_EQ(index.GetPositions(), (std::map<std::string, float>{{"A", 0.0f}, {"^", 170.0f}, {"#", 340.0f}}));
}

TEST(AlphabetIndexTest, LetterScrollsToItsEntriesOrTheNextLetterOrTheFurthestOne) {
  AlphabetIndex index;
  index.Record("Beta", 0.0f);
  index.Record("Delta", 85.0f);
  index.Record("Mu", 170.5f);
  index.FinishBuild();
  struct Case {
    const char* letter;
    float position;
  };
  // D has its own entry. C has none and goes on to D at 85, E goes on to M at 170.5, and Z, with
  // nothing after it, falls back to the furthest entry. The hash and A both lead to B at 0.
  const Case cases[] = {{"D", 85.0f}, {"^", 0.0f}, {"#", 0.0f}, {"A", 0.0f},
                        {"C", 85.0f}, {"E", 170.5f}, {"Z", 170.5f}};
  for (const Case& c : cases) {
    const std::optional<float> position = index.JumpPosition(c.letter);
    ASSERT_TRUE(position.has_value()) << c.letter;
    EXPECT_FLOAT_EQ(*position, c.position) << c.letter;
  }
  // With the top as its single entry the index gives no position, so a caller has to test the
  // optional before scrolling.
  AlphabetIndex empty;
  empty.FinishBuild();
  EXPECT_FALSE(empty.JumpPosition("Q").has_value()) << "nothing lies below the top";
}

TEST(AlphabetIndexTest, TheBoldInitialIsTheOneInViewInBothSortOrders) {
  // Ascending: A at the top, then B and C, 85 points a row.
  AlphabetIndex ascending;
  ascending.Record("Apple", 0.0f);
  ascending.Record("Banana", 85.0f);
  ascending.Record("Cherry", 170.0f);
  ascending.FinishBuild();
  // The initial stays bold until the next one's row is reached: 100 lies between Banana at 85 and
  // Cherry at 170, so B, and 200 is past the last row, so C.
  EXPECT_EQ(ascending.InitialInView(0.0f, false), "A");
  EXPECT_EQ(ascending.InitialInView(100.0f, false), "B");
  EXPECT_EQ(ascending.InitialInView(200.0f, false), "C");
  // Descending: C at the top.
  AlphabetIndex descending;
  descending.Record("Cherry", 0.0f);
  descending.Record("Banana", 85.0f);
  descending.Record("Apple", 170.0f);
  descending.FinishBuild();
  EXPECT_EQ(descending.InitialInView(0.0f, true), "C");
  EXPECT_EQ(descending.InitialInView(90.0f, true), "B");
  // Apple's row starts at 170, but in descending order A is already the answer at 169, while at 90
  // it is still B.
  EXPECT_EQ(descending.InitialInView(169.0f, true), "A");
  AlphabetIndex empty;
  empty.FinishBuild();
  EXPECT_EQ(empty.InitialInView(0.0f, false), "^");
}

TEST(AlphabetIndexTest, PointsAndScrollOffsetsConvertBothWays) {
  GUIViewport surface;
  surface.heightPx = 1024;
  surface.pointsPerPixelY = 0.75f;
  // 384 points at 0.75 points a pixel are 512 pixels, half of the 1024 high surface. A scroll
  // offset of 1 is therefore half a surface height.
  EXPECT_FLOAT_EQ(AlphabetIndex::ScrollOffsetOf(384.0f, surface), 1.0f);
  EXPECT_FLOAT_EQ(AlphabetIndex::PointsOf(1.0f, surface), 384.0f);
}

}  // namespace
