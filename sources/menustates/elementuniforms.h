#pragma once
// Uniform arrays and counts of a GUI element's shader that its material
// cannot hold (a material parameter keeps one value, the first of an
// array). Each writer makes the element's program the bound one (the
// shader manager's record of the bound program follows), writes the whole
// value to the uniform's location when the program has that uniform, and
// stores the first value in the material instance's parameter of the same
// name, so that binding the material before a draw sends that same value
// again instead of an older one. An element without a material or shader,
// an empty array, or a uniform the program lacks (or the compiler dropped)
// changes nothing in the program. Arrays longer than the uniform are cut
// to its length.
//
// Thread: render thread, with the GL context current.
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

class GUIElement;

void WriteElementUniform(GUIElement& element, const std::string& name, const std::vector<glm::vec4>& values);
void WriteElementUniform(GUIElement& element, const std::string& name, const std::vector<glm::vec2>& values);
void WriteElementUniform(GUIElement& element, const std::string& name, int value);
