#pragma once
// AddCross: three glow line segments through one point, along x, y and z,
// each closed with the sharing sink's and then the renderer's EndLines, so
// the room's other users see the cross too (a local sink keeps it to this
// user). The tools mark a point with it: the eraser's tip and the point it
// would erase.
//
// Thread: whoever fills the renderer.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
class UserGeometrySync;

// Each segment runs from centre - halfLength to centre + halfLength along
// its axis (world coordinates); `size` is the vertex size, `color` 0 to 255
// per component.
void AddCross(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& centre, float halfLength,
              float size, const glm::ivec4& color);
