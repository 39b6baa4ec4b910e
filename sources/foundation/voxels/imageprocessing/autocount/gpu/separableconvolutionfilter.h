#pragma once
// SeparableConvolutionFilter: smooths one region of a volume texture into
// an 8-bit volume of the region's size, in three one-dimensional passes of
// "SeparableConv.cs" (x, y, z). The automatic counter owns one, sets the
// kernel extent and channel once, then per region the region, the input
// and the output texture, and calls Apply; the output texture and the
// returned raster then hold the same smoothed values, which the
// distance-field filter takes over.
//
// Kernel size per axis: TileSmoothing::KernelSize, floor(max(extent,
// scale) / scale) made odd (2 floor(k / 2) + 1), extent in full-resolution voxels and scale the
// size of one source voxel in full-resolution voxels. The first pass
// reads the source channel inside the region and treats values below the
// threshold as 0; the others read the 8-bit intermediate.
//
// Thread: the thread that holds the GL context. The input texture is the
// caller's (not owned); the output texture is shared.
#include <cstdint>
#include <memory>

#include <glm/vec3.hpp>

#include "foundation/voxels/imageprocessing/filters/ifilter.h"

class VolumeTexture;

class SeparableConvolutionFilter : public IFilter {
 public:
  SeparableConvolutionFilter(const glm::vec3& dimensions, const glm::vec3& voxelSize, float threshold);
  ~SeparableConvolutionFilter() override = default;

  void SetKernelExtent(const glm::vec3& extent) { m_kernelExtent = extent; }
  void SetChannel(int32_t channel) { m_channel = channel; }
  void SetInputTexture(VolumeTexture* texture) { m_inputTexture = texture; }
  // The region's first voxel and size in source voxels, and the source
  // level's scale.
  void SetRegion(const glm::ivec3& regionMin, const glm::ivec3& resultSize, const glm::vec3& levelScale);
  void SetOutputTexture(std::shared_ptr<VolumeTexture> texture) { m_outputTexture = std::move(texture); }
  void ReleaseTextures();

  // A new 8-bit raster of the result size holding the smoothed region; an
  // empty (invalid) raster without an input or output texture.
  std::shared_ptr<Raster> Apply() override;

  const glm::vec3& GetDimensions() const { return m_dimensions; }

 private:
  glm::vec3 m_dimensions;
  glm::vec3 m_kernelExtent{0.0f};
  glm::vec3 m_levelScale{0.0f};
  glm::ivec3 m_resultSize{0};
  glm::ivec3 m_regionMin{0};
  int32_t m_channel = 0;
  VolumeTexture* m_inputTexture = nullptr;
  std::shared_ptr<VolumeTexture> m_outputTexture;
};
