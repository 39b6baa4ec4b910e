#pragma once
// Synthetic volumes for counting tests: soft-edged bright balls on a dim,
// noisy background, with the centres that made them, and the matching of
// found centres against them.
#include <cstddef>
#include <functional>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

namespace testing_support {

struct BallVolume {
  Raster raster;                  // R8
  std::vector<glm::vec3> centres;  // voxel coordinates
};

struct BallLayout {
  int count = 200;
  float radius = 6.0f;
  // Least distance between two centres, voxels.
  float spacing = 16.0f;
  unsigned seed = 2024;
  // Proposes a centre from the volume's random engine; proposals too near
  // an earlier ball are dropped.
  std::function<glm::vec3(std::mt19937&)> propose;
};

// Balls of 200 with an edge a voxel wide on a background of 20, then noise
// of +-12 on every voxel, all drawn from one engine seeded with the
// layout's seed.
BallVolume MakeBallVolume(const glm::ivec3& size, const BallLayout& layout);

// How many of `found` lie within `reach` of some point of `truth`.
size_t CountPointsNear(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& truth, double reach);

// Precision and recall of `found` against `truth` at a match radius of
// `reach`, combined (their harmonic mean); 0 when either list is empty.
double CountF1(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& truth, double reach);

}  // namespace testing_support
