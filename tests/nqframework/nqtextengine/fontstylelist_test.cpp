/*
 * Checks that styles are numbered in the order they are added, and that a failed lookup falls back
 * to the first style.
 */
#include "nqframework/nqtextengine/fontstylelist.h"

#include <gtest/gtest.h>

namespace {

TEST(FontStyleListTest, StylesAreFoundByExactNameAndUnknownNamesAnswerTheFirst) {
  FontStyleList styles;
  EXPECT_EQ(styles.AddFontStyle("default", 24, 0, 0), 0);
  EXPECT_EQ(styles.AddFontStyle("title", 40, 2, 2), 1);
  // A repeated name gets an index of its own, but the search answers the earlier one.
  EXPECT_EQ(styles.AddFontStyle("title", 10, 0, 0), 2);
  EXPECT_EQ(styles.FindFontStyle("title"), 1);
  EXPECT_EQ(styles.FindFontStyle("Title"), 0);
  EXPECT_EQ(styles.GetFontStyle(1).height, 40);
  EXPECT_EQ(styles.GetFontStyle(1).index, 1);
}

TEST(FontStyleListTest, AStyleIndexOutsideTheListAnswersTheFirstStyleOrAPlainOne) {
  FontStyleList styles;
  // The list is still empty, so there is no first style to fall back on.
  EXPECT_EQ(styles.GetFontStyle(0).height, 12);
  styles.AddFontStyle("default", 24, 0, 0);
  EXPECT_EQ(styles.GetFontStyle(7).height, 24);
  EXPECT_EQ(styles.GetFontStyle(-1).height, 24);
}

}  // namespace
