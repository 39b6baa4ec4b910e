#pragma once
// MenuPanelMask: the 32-bit word by which peers and narration recordings
// learn which of a user's menu panels are shown (the world state's menu
// panel visibility item), and its reading on the narrator's display.
//
// Bits: 0 the menu panel (view 0), 1 the navigation bar (view 1), 3 and 4
// the right and left tool menus (views 4, 5), 8 and 9 the right and left
// tool bars (views 2, 3), 10 the tool list (view 8), 30 the tool list
// beside the right (primary) tool menu.
//
// Thread: render thread.
#include <cstdint>

class VirtualDisplay;

class MenuPanelMask {
 public:
  static constexpr uint32_t kMenuPanel = 1u << 0;
  static constexpr uint32_t kNavigationBar = 1u << 1;
  static constexpr uint32_t kRightToolMenu = 1u << 3;
  static constexpr uint32_t kLeftToolMenu = 1u << 4;
  static constexpr uint32_t kRightToolBar = 1u << 8;
  static constexpr uint32_t kLeftToolBar = 1u << 9;
  static constexpr uint32_t kToolList = 1u << 10;
  static constexpr uint32_t kToolListPrimary = 1u << 30;

  // The mask of `display`'s views. With the menus closed only locked tool
  // menus count (each with its tool bar), and without one the mask is 0.
  static uint32_t Build(const VirtualDisplay& display, bool menuOpen);
  // Shows and hides the views of `display` (the narrator's) after a
  // presenter's `mask`.
  static void Mirror(VirtualDisplay& display, uint32_t mask);
};
