/*
 * Builds view orientations for desktop drawing in a world whose up is +Z.
 */
#include "nqframework/nqvr/eyepose.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace NQ {

namespace {
constexpr float kQuarterTurn = 1.570796f;
const glm::vec3 kUp(0.0f, 0.0f, 1.0f);
}  // namespace

// Keeps only the pitch of `d`, which must have unit length for the axes to be. (1, 0, 0) gives
// right +X, up +Z and a view along +Y.
glm::mat4 DesktopEyePose(const glm::vec3& d) {
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  const glm::mat4 pose(glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(-d.z, 0.0f, h, 0.0f),
                       glm::vec4(-h, 0.0f, -d.z, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  return glm::rotate(glm::mat4(1.0f), kQuarterTurn, kUp) * pose;
}

glm::mat4 DesktopHeadPose(const glm::vec3& direction, float worldAngle) {
  // A vertical direction has no heading; a quarter turn cancels below, leaving only -worldAngle.
  const bool vertical = direction.x == 0.0f && direction.y == 0.0f;
  const float heading = vertical ? kQuarterTurn : std::atan2(direction.y, direction.x);
  // DesktopEyePose heads along +Y, a quarter turn from +X.
  return glm::rotate(glm::mat4(1.0f), heading - kQuarterTurn - worldAngle, kUp) * DesktopEyePose(direction);
}

}  // namespace NQ
