#pragma once
// The headset runtimes report y-up poses; engine space has z up. A tracking
// point (x, y, z) becomes (x, -z, y), and orientations are multiplied on the
// left by the same matrix.
#include <glm/mat4x4.hpp>

namespace NQ {

inline glm::mat4 TrackingToEngine() {
  return glm::mat4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 1.0f, 0.0f),
                   glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

// The matrix without its translation column.
inline glm::mat4 WithoutTranslation(glm::mat4 m) {
  m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  return m;
}

}  // namespace NQ
