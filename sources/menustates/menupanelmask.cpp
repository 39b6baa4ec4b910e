/*
 * Translates between a display's visible views and one word of bits. Build reads a display into a
 * mask, and Mirror applies such a mask to another display. Both use the same view table, but the
 * tool list is treated apart because a second bit tells its side.
 */
#include "menustates/menupanelmask.h"

#include "virtualdisplay/virtualdisplay.h"

namespace {

using VD = VirtualDisplay;

struct ViewBit {
  int view;
  uint32_t bit;
};

// The views an open menu reports, and the narrator's display shows.
constexpr ViewBit kMenuViews[] = {
    {VD::kMenuView, MenuPanelMask::kMenuPanel},         {VD::kNavigationBar, MenuPanelMask::kNavigationBar},
    {VD::kRightToolMenu, MenuPanelMask::kRightToolMenu}, {VD::kLeftToolMenu, MenuPanelMask::kLeftToolMenu},
    {VD::kRightToolBar, MenuPanelMask::kRightToolBar},   {VD::kLeftToolBar, MenuPanelMask::kLeftToolBar},
    {VD::kToolList, MenuPanelMask::kToolList},
};

uint32_t BitIf(bool set, uint32_t bit) { return set ? bit : 0u; }

uint32_t LockedToolMenus(const VirtualDisplay& display) {
  uint32_t mask = 0;
  if (display.IsViewLocked(VD::kRightToolMenu)) {
    // The lock alone sets the tool bar's bit; the menu's bit also needs the menu visible. A locked
    // right menu gives 264 when visible and 256 when hidden.
    mask |= MenuPanelMask::kRightToolBar | BitIf(display.IsViewVisible(VD::kRightToolMenu), MenuPanelMask::kRightToolMenu);
  }
  if (display.IsViewLocked(VD::kLeftToolMenu)) {
    mask |= MenuPanelMask::kLeftToolBar | BitIf(display.IsViewVisible(VD::kLeftToolMenu), MenuPanelMask::kLeftToolMenu);
  }
  return mask;
}

}  // namespace

uint32_t MenuPanelMask::Build(const VirtualDisplay& display, bool menuOpen) {
  uint32_t mask = 0;
  if (menuOpen) {
    for (const ViewBit& entry : kMenuViews) {
      // The tool list is left to the shared step below, which adds its side.
      if (entry.view != VD::kToolList) mask |= BitIf(display.IsViewVisible(entry.view), entry.bit);
    }
  } else {
    const bool anyLocked = display.IsViewLocked(VD::kRightToolMenu) || display.IsViewLocked(VD::kLeftToolMenu);
    // Returns 0 even when the tool list is visible.
    if (!anyLocked) return 0;
    mask = LockedToolMenus(display);
  }
  if (display.IsViewVisible(VD::kToolList)) {
    mask |= kToolList | BitIf(display.GetIsToolListPrimary(), kToolListPrimary);
  }
  return mask;
}

void MenuPanelMask::Mirror(VirtualDisplay& display, uint32_t mask) {
  for (const ViewBit& entry : kMenuViews) display.SetViewVisible(entry.view, (mask & entry.bit) != 0);
  if ((mask & kToolList) == 0) return;
  const bool primary = (mask & kToolListPrimary) != 0;
  display.SetToolListPrimary(primary);
  // Must follow the loop: the tool list hides the tool menu on its side even if that menu's own
  // bit is set.
  display.SetViewVisible(primary ? VD::kRightToolMenu : VD::kLeftToolMenu, false);
}
