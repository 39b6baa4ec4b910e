#pragma once
// The orientation of a desktop view (no headset) looking along the camera's
// direction: the back ends' eye pose and the frame loop's single-view pose.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace NQ {

// Rz(pi/2) applied to the matrix with columns (0, -1, 0, 0),
// (-d.z, 0, h, 0), (-h, 0, -d.z, 0), (0, 0, 0, 1), h = |(d.x, d.y)|.
glm::mat4 DesktopEyePose(const glm::vec3& direction);

}  // namespace NQ
