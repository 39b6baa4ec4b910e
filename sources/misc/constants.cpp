#include "misc/constants.h"

namespace Constants {

const glm::vec3 start_look_at_direction(0.0f, 1.0f, 0.0f);
const glm::vec3 start_monitor_mode_position(0.0f, -1.5f, 1.5f);
const glm::vec3 attached_project_offset(1.42f, 0.0f, 0.0f);

}  // namespace Constants
