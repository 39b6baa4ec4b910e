#pragma once
// The orientation of a desktop view (no headset) looking along the camera's
// direction: the back ends' eye pose and the frame loop's single-view pose.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace NQ {

// Rz(pi/2) applied to the matrix with columns (0, -1, 0, 0),
// (-d.z, 0, h, 0), (-h, 0, -d.z, 0), (0, 0, 0, 1), h = |(d.x, d.y)|: a pose
// looking along +Y, pitched as `direction` is, whatever way it heads.
glm::mat4 DesktopEyePose(const glm::vec3& direction);

// The tracking-space head pose of a desktop view looking along the world
// direction `direction` while the tracking space is turned by `worldAngle`
// (radians about +Z): turned by that angle into the world, it looks along
// `direction`, however the viewer's turn and the camera's heading were set.
// A vertical direction keeps the heading of DesktopEyePose.
glm::mat4 DesktopHeadPose(const glm::vec3& direction, float worldAngle);

}  // namespace NQ
