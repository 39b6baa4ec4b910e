#pragma once
// Process-wide constants of the engine that hosts read too: the default
// pose of the desktop viewer and the attached project's default offset.
#include <glm/vec3.hpp>

namespace Constants {

// The desktop camera's default view direction.
extern const glm::vec3 start_look_at_direction;
// The tracking-space origin of the default desktop pose.
extern const glm::vec3 start_monitor_mode_position;
// Where an attached project stands relative to the main one's default
// place, room units.
extern const glm::vec3 attached_project_offset;

}  // namespace Constants
