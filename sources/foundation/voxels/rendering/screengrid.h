#pragma once
// The screen grid every full-view pass of the volume renderer draws: a
// columns x rows lattice of vertices covering the view, optionally warped
// so that foveated rendering spends more of its target on the centre of the
// view. Plain values; any thread.
//
// Vertex layout: four floats, (x, y) the position in normalised device
// coordinates of the render target, then (u, v) the grid coordinate in
// -1..1, which is the point of the view the vertex stands for. Without a
// warp the two agree (the border is pinned to -1 and 1).
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/rendering/viewoutline.h"

constexpr int kScreenGridFloatsPerVertex = 4;

// Rows outer, columns inner. With warp w != 1 each vertex moves towards the
// centre by k = 1 / ((1 / w)(1 - d) + d), d its distance from the centre,
// and the border rows and columns move one grid step beyond the screen;
// with w == 1 the border lies exactly on -1 and 1. Needs at least 2 x 2
// and at most 65,536 vertices (16-bit indices).
std::vector<float> BuildScreenGridVertices(int columns, int rows, float warp);
// Two triangles per cell: (b, b + 1, b + c) and (b + 1, b + c + 1, b + c)
// with b = row x columns + column.
std::vector<uint16_t> BuildScreenGridIndices(int columns, int rows);

// The outline of the box [-halfExtent, halfExtent] on the view under
// `modelViewProjection`, in normalised device coordinates: the convex hull of
// its projected corners, counter-clockwise, which holds exactly the pixels
// whose rays meet the box. The whole view's four corners when a corner lies
// on or behind the eye's plane (its projection would wrap); empty when the
// outline lies outside the view.
ViewOutline ProjectedBoxOutline(const glm::mat4& modelViewProjection, const glm::vec3& halfExtent);
