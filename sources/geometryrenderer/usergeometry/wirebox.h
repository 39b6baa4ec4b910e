#pragma once
// DrawWireBox and DrawLineSegment: the wire box and the dashed thick line
// that boxes, frames and selectors across the program draw through a
// GeometryRenderer. Every finished line is ended twice, first on the
// sharing sink and then on the renderer, so a sink made by the Core shares
// the lines with the room while a default-constructed one keeps them local.
//
// Thread: whoever fills the renderer.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
class UserGeometrySync;

// The box from `minimum` to `maximum`, its corners c0 to c7 (c0 the
// minimum, c1 +x, c2 +x+y, c3 +y, then c4 to c7 the same at the maximum z)
// placed by `model` (no product for the identity). With `dash` above 0
// each of the twelve edges (c0-c1, c1-c2, c2-c3, c3-c0, c4-c5, c5-c6,
// c6-c7, c7-c4, c0-c4, c1-c5, c2-c6, c3-c7) is drawn by DrawLineSegment;
// otherwise as one strip c0 c1 c2 c3 c0 c4 c5 c6 c7 c4 and the three edges
// c1-c5, c2-c6, c3-c7: four lines. `size` is the vertex size, `color` 0 to
// 255 per component.
void DrawWireBox(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& minimum,
                 const glm::vec3& maximum, const glm::mat4& model, float dash, float size, const glm::ivec4& color);

// Dashes of length `dash` (above 0) with gaps of the same length from
// `from` towards `to`, the first starting at `from` and the last cut at
// `to`; one line per dash. At most 1,000 dashes are drawn: on a longer
// line the dashes and gaps grow to fit. Coinciding ends draw nothing.
void DrawLineSegment(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& from, const glm::vec3& to,
                     float dash, float size, const glm::ivec4& color);
