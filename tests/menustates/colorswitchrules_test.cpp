/*
 * Checks the arithmetic behind the colour-switch menu without a window: the colour a drop gives,
 * the point where a drag is cancelled, and the ids after the colour-blind switch.
 */
#include "menustates/colorswitchrules.h"

#include <gtest/gtest.h>

using namespace ColorSwitchRules;

TEST(ColorSwitchRulesTest, ADropTakesTheNearestCellWithinTheStrip) {
  // Height 1, centred on 0. Snapped heights are centre + height x (0.475 - 0.1 x id), so the
  // raised strip below gives 0.5 + 2 x 0.475 = 1.45 for id 0.
  const Strip strip{1.0f, 0.0f};
  // Cells every 0.1 from 0.475 down; the third from the top is yellow.
  EXPECT_EQ(DroppedColorId(strip, 0.275f), 2);
  EXPECT_EQ(DroppedColorId(strip, 0.3f), 2);
  EXPECT_EQ(DroppedColorId(strip, 2.0f), 0);
  EXPECT_EQ(DroppedColorId(strip, -2.0f), 9);
  for (int id = 0; id < kColorCount; ++id) EXPECT_EQ(DroppedColorId(strip, SnappedY(strip, id)), id) << id;
  const Strip raised{2.0f, 0.5f};
  EXPECT_FLOAT_EQ(SnappedY(raised, 0), 1.45f);
  EXPECT_FLOAT_EQ(SnappedY(raised, 9), -0.35f);
}

TEST(ColorSwitchRulesTest, ADragEndsBeyondTheMarginsOfTheArea) {
  const Area area{1.0f, 0.0f, 0.5f, -0.5f};
  EXPECT_FALSE(IsOutOfBounds(area, 0.5f, 0.0f));
  EXPECT_FALSE(IsOutOfBounds(area, 1.1f, 0.6f));
  EXPECT_TRUE(IsOutOfBounds(area, 1.11f, 0.0f));
  // Out although 0.09 is above 0: on this side the margin of 0.1 lies inside the area.
  EXPECT_TRUE(IsOutOfBounds(area, 0.09f, 0.0f));
  EXPECT_TRUE(IsOutOfBounds(area, 0.5f, 0.61f));
  EXPECT_TRUE(IsOutOfBounds(area, 0.5f, -0.61f));
}

TEST(ColorSwitchRulesTest, TheColorBlindSwitchSetsWholeSetsOrWhiteForOneChannel) {
  // Ones occur in neither palette, so an id that was left alone can be recognised.
  const std::array<int, 4> current{1, 1, 1, 1};
  EXPECT_EQ(ColorsAfterColorBlindSwitch(true, 2, current), (std::array<int, 4>{6, 2, 4, 5}));
  EXPECT_EQ(ColorsAfterColorBlindSwitch(false, 2, current), (std::array<int, 4>{0, 3, 5, 6}));
  EXPECT_EQ(ColorsAfterColorBlindSwitch(true, 1, current), (std::array<int, 4>{7, 1, 1, 1}));
  EXPECT_EQ(ColorsAfterColorBlindSwitch(false, 1, {7, 1, 1, 1}), (std::array<int, 4>{7, 1, 1, 1}));
}
