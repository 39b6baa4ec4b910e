#pragma once
// The range of the values a block's voxels take, per channel, as the ray
// march samples them from the block's texture: integer voxels normalised to
// 0..1 (by 255, 65,535 or 4,294,967,295), float voxels as they are, and the
// channels the texture lacks as the constant the texture reads there (the
// single channel of a one-channel block repeated in the first three, zero
// elsewhere). Interpolated samples stay within the range of the voxels.
// Plain values; any thread.
#include <glm/vec4.hpp>

class Raster;

struct BlockValueRange {
  glm::vec4 low{0.0f};
  glm::vec4 high{0.0f};
  // False when the range is not known (half-float voxels, an empty raster):
  // such a block may hold any value.
  bool known = false;
};

// One pass over the voxels; the range is widened by a little more than the
// texture's own rounding, so that a value the shader sees never falls
// outside it.
BlockValueRange ComputeBlockValueRange(const Raster& raster);
