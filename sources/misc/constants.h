#pragma once
// Process-wide constants of the engine that hosts read too: the default
// pose of the desktop viewer.
#include <glm/vec3.hpp>

namespace Constants {

// The desktop camera's default view direction.
extern const glm::vec3 start_look_at_direction;
// The tracking-space origin of the default desktop pose.
extern const glm::vec3 start_monitor_mode_position;

}  // namespace Constants
