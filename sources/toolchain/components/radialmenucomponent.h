#pragma once
// RadialMenuComponent: the four-item radial menu (Up, Down, Left, Right)
// of "RadialMenu.xml". Everything but the items and the touchpad scoring is
// RadialMenuBase's.
//
// Thread: render thread only.
#include "toolchain/components/radialmenubase.h"

class RadialMenuComponent : public RadialMenuBase {
 public:
  static int TypeId();

  explicit RadialMenuComponent(Tool* tool);

  std::string GetMenuFile() const override { return "RadialMenu.xml"; }
  // Scores Up y, Down -y, Right x, Left -x.
  int ItemFromTouchpad(float x, float y) const override;
};
