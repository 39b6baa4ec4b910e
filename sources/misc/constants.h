#pragma once
// Process-wide constants of the engine that hosts read too: the default
// pose of the desktop viewer, the attached project's default offset and the
// layout of the virtual display's views.
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Constants {

// The desktop camera's default view direction.
extern const glm::vec3 start_look_at_direction;
// The tracking-space origin of the default desktop pose.
extern const glm::vec3 start_monitor_mode_position;
// Where an attached project stands relative to the main one's default
// place, room units.
extern const glm::vec3 attached_project_offset;

// The virtual display's views. Widths are shares of the menu panel's half
// angle, heights half heights in metres, angles radians.
extern const float navigationBarWidthMul;
extern const float navigationBarHeight;
extern const float toolbarWidthMul;
extern const float toolbarHeight;
extern const float toolmenuWidthMulNormal;
extern const float toolmenuHeightNormal;
// The tool menus' surfaces are sized as if their half height were this.
extern const float toolmenuHeightDedicated;
// Yaw of the tool menus, the tool list and the tool bars.
extern const float toolmenuAngle;
extern const float viewerPodiumWidthMul;
extern const float viewerPodiumHeight;
extern const float confirmationPromptWidthMul;
extern const float confirmationPromptHeight;
// The wrist menu: radius and half height, half angle, aspect ratio,
// surface height in pixels and offset from the wrist.
extern const glm::vec2 wristmenu_size;
extern const float wristmenu_max_angle;
extern const float wristmenu_max_aspect;
extern const int32_t wristmenu_texture_height;
extern const glm::vec3 wristmenu_offset;
// The radial menus, as the wrist menu, offset from the radial frame.
extern const glm::vec2 radialmenu_size;
extern const float radialmenu_max_angle;
extern const float radialmenu_max_aspect;
extern const int32_t radialmenu_texture_height;
extern const glm::vec3 radialmenu_offset;
// The tool menus open and close at this share of their size per second.
extern const float transitionSpeed;
// Skeleton proofreading: the skeleton manager builds its contracted nodes,
// reads the project's proofreading file and the project shows the checked
// count. Off unless the build sets VELQUOR_SWC_PROOFREAD_TOOL.
extern const bool swc_proofread_tool;

}  // namespace Constants
