/*
 * Supplies the four directions and turns a touch point into one of them, with a zone in the middle
 * that yields Center.
 */
#include "toolchain/components/radialmenucomponent.h"

#include <cmath>

#include "toolchain/componenttypeid.h"

int RadialMenuComponent::TypeId() { return ComponentTypeIdOf<RadialMenuComponent>(); }

RadialMenuComponent::RadialMenuComponent(Tool* tool) : RadialMenuBase(tool, {RadialDirection::Up, RadialDirection::Down, RadialDirection::Left, RadialDirection::Right}) {}

int RadialMenuComponent::ItemFromTouchpad(float x, float y) const {
  if (std::hypot(x, y) < kCenterRadius) return RadialDirection::Center;
  // Outside the centre radius, (0.3, -0.8) scores Up -0.8, Down 0.8, Right 0.3 and Left -0.3.
  return BestScoredItem({{y, RadialDirection::Up}, {-y, RadialDirection::Down}, {x, RadialDirection::Right}, {-x, RadialDirection::Left}});
}
