#pragma once
// HexaRadialMenuComponent: the six-item radial menu (Left, Right, UpLeft,
// UpRight, DownLeft, DownRight) of "HexaRadialMenu.xml". Everything but the
// items and the touchpad scoring is RadialMenuBase's; its type id is its
// own, so a tool holding one does not answer for a RadialMenuComponent.
//
// Thread: render thread only.
#include "toolchain/components/radialmenubase.h"

class HexaRadialMenuComponent : public RadialMenuBase {
 public:
  static int TypeId();

  explicit HexaRadialMenuComponent(Tool* tool);

  std::string GetMenuFile() const override { return "HexaRadialMenu.xml"; }
  // Scores UpLeft y - 0.55x, DownLeft -0.55x - y, UpRight 0.55x + y,
  // DownRight 0.55x - y, Right x, Left -x.
  int ItemFromTouchpad(float x, float y) const override;
};
