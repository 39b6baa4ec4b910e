#pragma once
// DistanceFieldFilter: turns a smoothed 8-bit volume into an 8-bit
// distance field whose local maxima are object centres, by jump flooding:
// "ProcessDF.cs" marks the voxels at or above the threshold as object and
// seeds the others with their own position, "DistanceField.cs" carries the
// nearest background voxel over the 26 neighbours at the halving strides
// of TileDistanceField::PropagationStrides
// (ceil(size / 2), ..., (1, 1, 1); none for a size summing to 3 or less),
// measured with the voxel size, and "ProcessDF.cs" writes 0 outside
// objects and min(255, 96 + 16 d) inside, d the depth in voxels, so
// objects two or more voxels deep reach 128. Every pass is dispatched, but
// a background voxel and every voxel of a pass whose strides reach past
// the depths below 255 only copy their texel. The nearest voxel travels in
// an RGBA8 texel, so a region spans at most 256 voxels per axis.
//
// The texture and the raster given are overwritten with the field, and
// Apply returns that same raster. The automatic counter owns one filter
// and hands it the convolution's output texture and result per region.
//
// Thread: the thread that holds the GL context.
#include <memory>

#include <glm/vec3.hpp>

#include "foundation/voxels/imageprocessing/filters/ifilter.h"

class VolumeTexture;

class DistanceFieldFilter : public IFilter {
 public:
  // A larger region is refused with a logged error and its raster is
  // returned unchanged.
  static constexpr int kMaxRegionSide = 256;

  DistanceFieldFilter(const glm::vec3& voxelSize, float threshold) : IFilter(voxelSize, threshold) {}
  ~DistanceFieldFilter() override = default;

  void SetTexture(std::shared_ptr<VolumeTexture> texture) { m_texture = std::move(texture); }
  // 8-bit, one channel; its size is the size of the work.
  void SetRaster(std::shared_ptr<Raster> raster) { m_raster = std::move(raster); }
  void ReleaseInputs();

  std::shared_ptr<Raster> Apply() override;

 private:
  std::shared_ptr<VolumeTexture> m_texture;
  std::shared_ptr<Raster> m_raster;
};
