#include "nqframework/nqvr/eyepose.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace NQ {

glm::mat4 DesktopEyePose(const glm::vec3& d) {
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  const glm::mat4 pose(glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(-d.z, 0.0f, h, 0.0f),
                       glm::vec4(-h, 0.0f, -d.z, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  return glm::rotate(glm::mat4(1.0f), 1.570796f, glm::vec3(0.0f, 0.0f, 1.0f)) * pose;
}

}  // namespace NQ
