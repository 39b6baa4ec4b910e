#pragma once
// The marching-cubes case tables. A cube's eight corners are numbered by
// their offsets from the cube's origin voxel (dx, dy, dz):
//   0 (0,0,0)  1 (0,1,0)  2 (1,1,0)  3 (1,0,0)
//   4 (0,0,1)  5 (0,1,1)  6 (1,1,1)  7 (1,0,1)
// and bit i of the cube index is set when corner i is inside. Edge e joins
// corners 0-1, 1-2, 2-3, 3-0, 4-5, 5-6, 6-7, 7-4, 0-4, 1-5, 2-6, 3-7 for
// e = 0..11. Read-only constants; any thread.
#include <array>
#include <cstdint>

// Bit e is set when edge e crosses the surface of that case.
extern const std::array<int32_t, 256> kMarchingCubesEdgeTable;
// Edge triples of each case, ended by -1, each wound so that
// (p1 - p0) x (p2 - p0) points from the inside corners to the outside.
extern const std::array<std::array<int32_t, 16>, 256> kMarchingCubesTriangleTable;
