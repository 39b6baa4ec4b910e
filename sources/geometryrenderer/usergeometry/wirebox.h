#pragma once
// DrawWireBox: the twelve edges of a box as glow lines, solid or dashed,
// each closed with the sharing sink's and then the renderer's EndLines (a
// local sink keeps the lines to this user).
//
// Thread: whoever fills the renderer.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
class UserGeometrySync;

// The box from `minimum` to `maximum`, placed by `model`. With `dash`
// above 0 each edge is drawn as dashes of that length (in the units
// `model` maps into) with gaps of the same length; otherwise as one line. `size` is
// the vertex size, `color` 0 to 255 per component.
void DrawWireBox(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& minimum,
                 const glm::vec3& maximum, const glm::mat4& model, float dash, float size, const glm::ivec4& color);
