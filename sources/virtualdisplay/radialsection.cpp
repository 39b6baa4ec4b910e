/*
 * Looks a section number up in a fixed table of eight directions in the y = 0 plane.
 */
#include "virtualdisplay/radialsection.h"

#include <array>

glm::vec3 GetRadialSectionDirection(int section) {
  // Entries 4 to 7 are longer than 1, about 1.14 for (0.55, 0, 1), so the result is no unit
  // vector.
  static constexpr std::array<glm::vec3, 8> kDirections{{{0.0f, 0.0f, -1.0f},
                                                         {0.0f, 0.0f, 1.0f},
                                                         {-1.0f, 0.0f, 0.0f},
                                                         {1.0f, 0.0f, 0.0f},
                                                         {-0.55f, 0.0f, -1.0f},
                                                         {0.55f, 0.0f, -1.0f},
                                                         {-0.55f, 0.0f, 1.0f},
                                                         {0.55f, 0.0f, 1.0f}}};
  // Tested before the cast, which would turn -1 into a huge index.
  if (section < 0 || section >= static_cast<int>(kDirections.size())) return glm::vec3(0.0f);
  return kDirections[static_cast<size_t>(section)];
}
