// The menu panel mask of a display's views, and a presenter's mask shown
// on the narrator's display.
#include "menustates/menupanelmask.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "virtualdisplay/virtualdisplay.h"

namespace {

using VD = VirtualDisplay;

// A display showing exactly `shown`, with `locked` locked.
void ShowOnlyPanelViews(VirtualDisplay& display, std::initializer_list<int> shown, std::initializer_list<int> locked) {
  // Clears every view and lock first, so that nothing a new display shows by itself gets into the
  // mask.
  for (int view = 0; view < VD::kViewCount; ++view) {
    display.SetViewVisible(view, false);
    display.SetViewLocked(view, false);
  }
  for (int view : shown) display.SetViewVisible(view, true);
  // Locking is separate from showing: a view can be locked while it stays hidden, and one of the
  // cases relies on that.
  for (int view : locked) display.SetViewLocked(view, true);
}

// The lists only refer to arrays that live as long as the table they are written in, so a case
// must not be kept beyond it.
struct PanelMaskCase {
  const char* what;
  bool menuOpen;
  std::initializer_list<int> shown;
  std::initializer_list<int> locked;
  bool primaryToolList;
  uint32_t mask;
};

TEST(MenuPanelMaskTest, EachShownPanelSetsItsBit) {
  // Bits 0 and 1 are the menu view and the navigation bar, 3 and 4 the right and left tool menus,
  // 8 and 9 their tool bars, 10 the tool list and 30 its primary side. With the menus closed, a
  // locked tool menu still sets its tool bar's bit, even while hidden, and the tool list counts
  // only beside such a lock.
  const PanelMaskCase cases[] = {
      {"menu and navigation bar", true, {VD::kMenuView, VD::kNavigationBar}, {}, false, 0b11u},
      {"tool bars and menus", true, {VD::kRightToolBar, VD::kLeftToolBar, VD::kRightToolMenu, VD::kLeftToolMenu}, {},
       false, (1u << 8) | (1u << 9) | (1u << 3) | (1u << 4)},
      {"tool list on the primary side", true, {VD::kMenuView, VD::kNavigationBar, VD::kToolList}, {}, true,
       0b11u | (1u << 10) | (1u << 30)},
      {"tool list on the other side", true, {VD::kToolList}, {}, false, 1u << 10},
      {"menus closed, nothing locked", false, {VD::kMenuView, VD::kToolList, VD::kRightToolMenu}, {}, true, 0u},
      {"menus closed, right tool menu locked and shown", false, {VD::kRightToolMenu}, {VD::kRightToolMenu}, false,
       (1u << 8) | (1u << 3)},
      {"menus closed, left tool menu locked and hidden", false, {VD::kMenuView}, {VD::kLeftToolMenu}, false, 1u << 9},
      {"menus closed, locked tool menu and the tool list", false, {VD::kToolList}, {VD::kLeftToolMenu}, true,
       (1u << 9) | (1u << 10) | (1u << 30)},
  };
  for (const PanelMaskCase& c : cases) {
    // A new display for each case, so no lock or tool list side is left over from the one before.
    VirtualDisplay display;
    // Laid out, so that the tool list's two places differ.
    display.Init(nullptr, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    ShowOnlyPanelViews(display, c.shown, c.locked);
    display.SetToolListPrimary(c.primaryToolList);
    EXPECT_EQ(MenuPanelMask::Build(display, c.menuOpen), c.mask) << c.what;
  }
}

TEST(MenuPanelMaskTest, ThePresentersMaskShowsTheSameViewsOnTheNarratorsDisplay) {
  VirtualDisplay narrator;
  narrator.Init(nullptr, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
  // 0b1011 sets bits 0, 1 and 3: the menu view, the navigation bar and the right tool menu.
  MenuPanelMask::Mirror(narrator, 0b1011u);
  for (int view : {VD::kMenuView, VD::kNavigationBar, VD::kRightToolMenu}) EXPECT_TRUE(narrator.IsViewVisible(view));
  for (int view : {VD::kRightToolBar, VD::kLeftToolBar, VD::kLeftToolMenu, VD::kToolList}) {
    // Clear bits hide their views, so mirroring replaces what was shown instead of adding to it.
    EXPECT_FALSE(narrator.IsViewVisible(view)) << view;
  }
  // A tool list on the primary side takes the right tool menu's place.
  MenuPanelMask::Mirror(narrator, (1u << 3) | (1u << 4) | (1u << 10) | (1u << 30));
  EXPECT_TRUE(narrator.IsViewVisible(VD::kToolList));
  EXPECT_TRUE(narrator.GetIsToolListPrimary());
  EXPECT_FALSE(narrator.IsViewVisible(VD::kRightToolMenu));
  EXPECT_TRUE(narrator.IsViewVisible(VD::kLeftToolMenu));
  // The same mask without bit 30 puts the list on the other side of the same display: the left
  // tool menu gives way now, and the right one must come back.
  MenuPanelMask::Mirror(narrator, (1u << 3) | (1u << 4) | (1u << 10));
  EXPECT_FALSE(narrator.GetIsToolListPrimary());
  EXPECT_TRUE(narrator.IsViewVisible(VD::kRightToolMenu));
  EXPECT_FALSE(narrator.IsViewVisible(VD::kLeftToolMenu));
}

}  // namespace
