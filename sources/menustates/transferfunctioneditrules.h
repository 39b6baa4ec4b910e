#pragma once
// The rules of the transfer-function editor, apart from its window: where
// a pointer lands on the histogram's unit square, which opacity point a
// pointer grabs, the colour of a hue, and the 256-entry colour table the
// editor's shaders draw the function with.
//
// Positions are in the menu's layout plane (y grows upwards); steps and
// values of the transfer function run from 0 to 1.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/renderschemes/transferfunction.h"

namespace TransferFunctionEditRules {

// Entries of the colour table: the ramp's 255 rows and the last repeated.
constexpr int kColorTableSize = 256;
// A pointer this near to an opacity point (or nearer) grabs it.
constexpr double kGrabRadius = 0.1;

// The pointer at `position` over an element laid out at `centre` with
// `halfSize`, as (0, 0) at its bottom-left and (1, 1) at its top-right
// corner, clamped to that square.
glm::vec2 UnitSquarePosition(glm::vec2 position, glm::vec2 centre, glm::vec2 halfSize);

// The opacity point nearest to `at` (a point is (step, opacity)); a later
// point wins only when strictly nearer. `distance` receives its distance,
// 1000 when there are no points, and the index is then -1.
int NearestOpacityPoint(const std::vector<TransferFunction::OpacityPoint>& points, glm::vec2 at,
                        float& distance);

// The fully saturated, full-value colour of `hueDegrees` (0 red, 120
// green, 240 blue).
glm::vec3 HueColor(float hueDegrees);

// The function sampled bottom to top from its ramp, components 0 to 1;
// white with the ramp's alpha while it has no colour points.
std::vector<glm::vec4> ColorTable(const TransferFunction& function);

}  // namespace TransferFunctionEditRules
