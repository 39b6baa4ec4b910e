#pragma once
// TileSmoothing: the smoothing of automatic counting on the CPU. One region
// of a node's voxels (one channel) becomes an 8-bit volume of the region's
// size in three one-dimensional passes, x, then y, then z, each written
// out at 8 bits; the first reads the source, treating values below the
// threshold as 0, the others the 8-bit result of the pass before. Taps
// beyond the source (first pass) or the region (later passes) repeat the
// edge voxel.
//
// Arithmetic is integer, so the bytes do not depend on the order of the
// work: the kernel's weights (a Gaussian of sigma = width / 4 over the odd
// width KernelSize gives) sum to kWeightTotal, fine enough that a result
// differs from the exact weighted mean rounded to 8 bits only within a
// hair of a half step, and each weighted sum is rounded half up to 8 bits.
// The threshold is compared at 16 bits (an 8-bit value v as v x 257, the
// same fraction of full scale). Float sources, whose values may lie
// outside 0..1, are summed in double and compared with the threshold as
// they are; their first pass's means are clamped to 0..1 before rounding.
//
// Threads: Apply from any thread, several at once; it splits the passes
// into slabs of slices run by ChunkedWork on the pool it is given.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

class TaskManager;

class TileSmoothing {
 public:
  static constexpr uint32_t kWeightTotal = 1u << 24;

  // Source voxels: the box [first, first + voxels' size) of one channel of
  // a texture of `textureSize` voxels, R8, R16 or RF.
  struct Source {
    Raster voxels;
    glm::ivec3 first{0};
    glm::ivec3 textureSize{0};
  };

  // Per axis floor(max(extent, scale) / scale) made odd (2 floor(k / 2) +
  // 1): extent in full-resolution voxels, scale the size of one source
  // voxel in full-resolution voxels.
  static glm::ivec3 KernelSize(const glm::vec3& extent, const glm::vec3& levelScale);
  // The weights of an odd width, centre in the middle, summing to
  // kWeightTotal.
  static std::vector<uint32_t> Weights(int size);
  // The least 16-bit source value kept for a threshold in 0..1: the first
  // at or above it.
  static uint32_t SourceCutoff(float threshold);
  // The texture voxels the region [origin, origin + size) reads with
  // `kernelSize`: its box widened by half the kernel along x, clipped to
  // the texture (a region reaching past the texture reads its edge).
  static void SourceBox(const glm::ivec3& origin, const glm::ivec3& size, const glm::ivec3& kernelSize,
                        const glm::ivec3& textureSize, glm::ivec3& first, glm::ivec3& boxSize);

  TileSmoothing(const glm::ivec3& kernelSize, float threshold);

  // The smoothed region [origin, origin + size) of texture voxels, R8 of
  // `size`; an empty raster for a source that is not R8, R16 or RF or
  // does not hold SourceBox of the region. At most `helpers` pool workers
  // join the caller.
  Raster Apply(const Source& source, const glm::ivec3& origin, const glm::ivec3& size, TaskManager* pool,
               int helpers) const;

  const glm::ivec3& GetKernelSize() const { return m_kernelSize; }

 private:
  glm::ivec3 m_kernelSize;
  float m_threshold;
  uint32_t m_cutoff;
  std::vector<uint32_t> m_weights[3];
};
