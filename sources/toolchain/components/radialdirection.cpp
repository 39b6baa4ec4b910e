/*
 * Answers names, suffixes and offsets of radial menu items from one table, whose row order must
 * match the direction values because they index it directly. Names and suffixes accept Center as
 * well, while offsets stop at the eight outer items; other values get a neutral answer instead of
 * a read past the table.
 */
#include "toolchain/components/radialdirection.h"

namespace {

struct RadialDirectionRow {
  const char* name;
  const char* suffix;
  glm::vec2 offset;
};

// Indexed by direction, Up .. Center.
const RadialDirectionRow kRadialDirectionRows[] = {
    {"Up", "_up", {0.0f, 1.0f}},
    {"Down", "_down", {0.0f, -1.0f}},
    {"Left", "_left", {-1.0f, 0.0f}},
    {"Right", "_right", {1.0f, 0.0f}},
    {"UpLeft", "_upLeft", {-0.55f, 1.0f}},
    {"UpRight", "_upRight", {0.55f, 1.0f}},
    {"DownLeft", "_downLeft", {-0.55f, -1.0f}},
    {"DownRight", "_downRight", {0.55f, -1.0f}},
    {"Center", "_center", {0.0f, 0.0f}},
};

bool IsNamedRadialDirection(int direction) { return direction >= RadialDirection::Up && direction <= RadialDirection::Center; }

}  // namespace

std::string RadialDirectionName(int direction) {
  return IsNamedRadialDirection(direction) ? kRadialDirectionRows[direction].name : "None";
}

std::string RadialDirectionSuffix(int direction) {
  return IsNamedRadialDirection(direction) ? kRadialDirectionRows[direction].suffix : "";
}

int RadialDirectionFromSuffix(const std::string& suffix) {
  for (int direction = RadialDirection::Up; direction <= RadialDirection::Center; ++direction)
    if (suffix == kRadialDirectionRows[direction].suffix) return direction;
  return RadialDirection::None;
}

glm::vec2 RadialDirectionOffset2D(int direction) {
  // Center (8) already falls out here, with the same zero vector as its row.
  if (direction < 0 || direction >= RadialDirection::kDirectionCount) return glm::vec2(0.0f);
  return kRadialDirectionRows[direction].offset;
}

glm::vec3 RadialDirectionOffset3D(int direction) {
  // UpRight, (0.55, 1) on the pad, becomes (0.55, 0, -1).
  const glm::vec2 offset = RadialDirectionOffset2D(direction);
  // The panel's local z points towards the user, so "up" on the pad is -z.
  return glm::vec3(offset.x, 0.0f, -offset.y);
}
