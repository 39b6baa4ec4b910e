/*
 * Gives the pose and layout constants their values in one translation unit. Users of the header
 * see declarations only, so a changed number means compiling this unit again and not theirs.
 */
#include "misc/constants.h"

namespace Constants {

const glm::vec3 start_look_at_direction(0.0f, 1.0f, 0.0f);
const glm::vec3 start_monitor_mode_position(0.0f, -1.5f, 1.5f);
const glm::vec3 attached_project_offset(1.42f, 0.0f, 0.0f);

const float navigationBarWidthMul = 0.612f;
const float navigationBarHeight = 0.12f;
const float toolbarWidthMul = 0.4f;
const float toolbarHeight = 0.08f;
const float toolmenuWidthMulNormal = 0.4f;
const float toolmenuHeightNormal = 0.4f;
const float toolmenuHeightDedicated = 0.25f;
// About 46 degrees.
const float toolmenuAngle = 0.8f;
const float viewerPodiumWidthMul = 0.8f;
const float viewerPodiumHeight = 0.15f;
const float confirmationPromptWidthMul = 0.65f;
const float confirmationPromptHeight = 0.175f;
const glm::vec2 wristmenu_size(0.08f, 0.02f);
// About 38 degrees to each side, so the menu spans some 76.
const float wristmenu_max_angle = 0.667f;
const float wristmenu_max_aspect = 3.5f;
const int32_t wristmenu_texture_height = 50;
const glm::vec3 wristmenu_offset(0.0f, -0.25f, 0.05f);
const glm::vec2 radialmenu_size(0.8f, 0.08f);
const float radialmenu_max_angle = 0.1f;
const float radialmenu_max_aspect = 1.0f;
const int32_t radialmenu_texture_height = 400;
const glm::vec3 radialmenu_offset(0.0f, 0.0f, 2.4f);
// At 5 sizes per second a full opening or closing takes 0.2 seconds.
const float transitionSpeed = 5.0f;

#ifdef VELQUOR_SWC_PROOFREAD_TOOL
// Both branches define the name, so readers test an ordinary bool and need no macro of their own.
const bool swc_proofread_tool = true;
#else
const bool swc_proofread_tool = false;
#endif

}  // namespace Constants
