#pragma once
// The key-frame menu's 360-degree buttons: each turns the volume about one
// axis direction, named "x_pos", "x_neg", "y_pos", "y_neg", "z_pos" and
// "z_neg"; the button "custom" takes the rotation handle's direction.
//
// Thread: any (plain functions of values).
#include <optional>
#include <string>

#include <glm/vec3.hpp>

// The unit direction a button name stands for; nothing for any other text,
// so that an unknown argument leaves the stored direction as it was.
std::optional<glm::vec3> RotationButtonDirection(const std::string& name);

// The button that shows `direction`, by exact comparison: one of the six
// axis names, "" for (0, 0, 0) and "custom" for any other vector.
std::string RotationButtonName(const glm::vec3& direction);
