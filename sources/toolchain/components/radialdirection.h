#pragma once
// The items of a radial menu and the callback kinds of an item. An item's
// name is also the name of the layout element that shows it; its 2-D offset
// places it on the touchpad and the menu plane, its 3-D offset is the same
// direction in the panel's local x-z plane (the virtual display draws the
// sections from it), and its suffix is how the controller button labels
// name it.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace RadialDirection {
enum : int { Up = 0, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight, Center, None };
// Items 0..7 carry a bit in a menu's active set.
constexpr int kDirectionCount = 8;
}  // namespace RadialDirection

namespace RadialItemEvent {
enum : int { Enter = 0, Leave, Select, Hover };
constexpr int kEventCount = 4;
}  // namespace RadialItemEvent

// "Up" .. "Center"; "None" for every value outside 0..8.
std::string RadialDirectionName(int direction);
// The item whose suffix ("_up" .. "_center") is the whole text, compared
// case-sensitively; None when none is.
int RadialDirectionFromSuffix(const std::string& suffix);
// The suffix of items 0..8; "" otherwise.
std::string RadialDirectionSuffix(int direction);
// Zero vectors for every value outside 0..7.
glm::vec2 RadialDirectionOffset2D(int direction);
glm::vec3 RadialDirectionOffset3D(int direction);
