/*
 * Divides the touchpad among six items. A touch inside the centre radius selects the centre;
 * beyond it each item gets a linear score from x and y, and the best score decides.
 */
#include "toolchain/components/hexaradialmenucomponent.h"

#include <cmath>

#include "toolchain/componenttypeid.h"

namespace {
// The slant of the four diagonal items' scores.
constexpr float kHexaDiagonalSlant = 0.55f;
}  // namespace

int HexaRadialMenuComponent::TypeId() { return ComponentTypeIdOf<HexaRadialMenuComponent>(); }

HexaRadialMenuComponent::HexaRadialMenuComponent(Tool* tool)
    : RadialMenuBase(tool, {RadialDirection::UpRight, RadialDirection::DownRight, RadialDirection::UpLeft, RadialDirection::DownLeft, RadialDirection::Left, RadialDirection::Right}) {}

int HexaRadialMenuComponent::ItemFromTouchpad(float x, float y) const {
  if (std::hypot(x, y) < kCenterRadius) return RadialDirection::Center;
  // At (0.5, 0.5) the slant is 0.275, so UpRight scores 0.775 against 0.5 for Right. At (0.8, 0.3)
  // it is 0.44, and Right wins with 0.8 against 0.74.
  const float slant = kHexaDiagonalSlant * x;
  return BestScoredItem({{y - slant, RadialDirection::UpLeft},
                         {-slant - y, RadialDirection::DownLeft},
                         {slant + y, RadialDirection::UpRight},
                         {slant - y, RadialDirection::DownRight},
                         {x, RadialDirection::Right},
                         {-x, RadialDirection::Left}});
}
