/*
 * Keeps one table of names and unit axes and searches it both ways, by name and by vector, so the
 * two functions agree on the six buttons.
 */
#include "toolchain/components/keyframetool/keyframerotationbuttons.h"

namespace {

struct RotationButton {
  const char* name;
  glm::vec3 direction;
};

const RotationButton kRotationButtons[] = {{"x_pos", {1.0f, 0.0f, 0.0f}}, {"x_neg", {-1.0f, 0.0f, 0.0f}},
                                           {"y_pos", {0.0f, 1.0f, 0.0f}}, {"y_neg", {0.0f, -1.0f, 0.0f}},
                                           {"z_pos", {0.0f, 0.0f, 1.0f}}, {"z_neg", {0.0f, 0.0f, -1.0f}}};

// Not in the table, so RotationButtonDirection returns nothing for it.
constexpr const char* kCustomRotationButton = "custom";

}  // namespace

std::optional<glm::vec3> RotationButtonDirection(const std::string& name) {
  for (const RotationButton& button : kRotationButtons) {
    if (name == button.name) return button.direction;
  }
  return std::nullopt;
}

std::string RotationButtonName(const glm::vec3& direction) {
  // Without this test a zero vector would match no axis and come out as "custom".
  if (direction == glm::vec3(0.0f)) return "";
  for (const RotationButton& button : kRotationButtons) {
    // Exact comparison: (0.9999, 0, 0) is already "custom".
    if (direction == button.direction) return button.name;
  }
  return kCustomRotationButton;
}
