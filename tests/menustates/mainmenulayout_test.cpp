// Where the main menu puts its buttons in the list and the grid view.
#include "menustates/mainmenulayout.h"

#include <gtest/gtest.h>

#include "nqframework/nqgui/guilayout.h"

namespace {

GUIViewport MenuViewOf(int widthPx, int heightPx) {
  GUIViewport surface;
  surface.widthPx = widthPx;
  surface.heightPx = heightPx;
  return surface;
}

TEST(MainMenuLayoutTest, TheDefaultViewHoldsFiveColumnsAndScrollsPastTheLastRow) {
  // The expected numbers fit four fifths of the width shared by cells of 200.5: 0.8 x 1503 =
  // 1202.4 holds five cells, and (1202.4 - 200.5) / 4 gives the pitch of 250.475.
  const GUIViewport view = MenuViewOf(1503, 1024);
  const MainMenuLayout grid = MainMenuLayout::ForGrid(MainMenuLayout::WidthPoints(view));
  EXPECT_TRUE(grid.IsGrid());
  EXPECT_EQ(grid.GetColumns(), 5);
  EXPECT_NEAR(grid.GetPitch(), 250.475f, 1e-3f);
  EXPECT_EQ(grid.GetFirstRow(), 50.0f);
  // This is the smallest normal float, so the grid's snap interval is practically nothing yet
  // still above zero.
  EXPECT_EQ(grid.GetSnapInterval(), 1.17549435e-38f);
  // Grid labels are cut to 12 characters, and the space after the word counts as the twelfth.
  EXPECT_EQ(grid.LabelText("Hippocampus slice 4"), "Hippocampus ");
  // A last row at 50 ends at 300.475, inside the 397 points, so the extent is 0; one at 300.475
  // gives 153.95.
  for (const float y : {50.0f, 300.475f, 2000.0f}) {
    EXPECT_FLOAT_EQ(grid.ScrollExtent(y, view), std::max(0.0f, y + grid.GetPitch() - 397.0f)) << y;
  }
  const MainMenuLayout list = MainMenuLayout::ForList();
  EXPECT_EQ(list.GetPitch(), 85.0f);
  EXPECT_EQ(list.GetSnapInterval(), 85.0f);
  EXPECT_EQ(list.GetFirstRow(), 0.0f);
  EXPECT_EQ(list.LabelText("Hippocampus slice 4"), "Hippocampus slice 4");
  EXPECT_EQ(list.ScrollExtent(425.0f, view), 425.0f);
}

TEST(MainMenuLayoutTest, ColumnsFollowTheWidthAndOneColumnKeepsTheCellPitch) {
  struct Case {
    float width;
    int columns;
    float pitch;
  };
  // 501.25 is the exact edge for two columns, as 0.8 x 501.25 = 401 = 2 x 200.5. At width 100 not
  // even one cell fits, and the count still stays at 1.
  const Case cases[] = {{100.0f, 1, 200.5f}, {400.0f, 1, 200.5f}, {501.25f, 2, 200.5f}, {1503.0f, 5, 250.475f}};
  for (const Case& c : cases) {
    const MainMenuLayout grid = MainMenuLayout::ForGrid(c.width);
    EXPECT_EQ(grid.GetColumns(), c.columns) << c.width;
    EXPECT_NEAR(grid.GetPitch(), c.pitch, 1e-3f) << c.width;
  }
}

TEST(MainMenuLayoutTest, TheGridPenWrapsAfterEachFullRowAndTheListPenMovesDown) {
  const MainMenuLayout grid = MainMenuLayout::ForGrid(1503.0f);
  float x = 0.0f;
  float y = grid.GetFirstRow();
  // The index counts the entries already placed, so it starts at 1 and the pen wraps when it
  // reaches a multiple of the column count.
  for (int index = 1; index <= 4; ++index) grid.Advance(index, x, y);
  EXPECT_NEAR(x, 4.0f * grid.GetPitch(), 1e-3f);
  EXPECT_EQ(y, 50.0f);
  grid.Advance(5, x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_NEAR(y, 50.0f + grid.GetPitch(), 1e-3f);
  const MainMenuLayout list = MainMenuLayout::ForList();
  x = 0.0f;
  y = 0.0f;
  list.Advance(1, x, y);
  list.Advance(2, x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 170.0f);
}

}  // namespace
