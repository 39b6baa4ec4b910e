#pragma once
// IFilter: one volume filter step of automatic counting, run as GPU
// compute passes over 3-D textures (SeparableConvolutionFilter,
// DistanceFieldFilter). Apply runs the step and returns its result raster.
// The asynchronous operations are not implemented by any filter: their
// defaults report an engine assertion and nothing calls them.
//
// Thread: the thread that holds the GL context.
#include <memory>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

class IFilter {
 public:
  IFilter(const glm::vec3& voxelSize, float threshold) : m_voxelSize(voxelSize), m_threshold(threshold) {}
  virtual ~IFilter() = default;
  IFilter(const IFilter&) = delete;
  IFilter& operator=(const IFilter&) = delete;

  virtual std::shared_ptr<Raster> Apply() = 0;
  virtual void StartAsync();
  // Reports the assertion and returns false.
  virtual bool IsAsyncDone();
  virtual void FinishAsync();

 protected:
  // The project's physical voxel size along x, y, z.
  glm::vec3 m_voxelSize;
  // In 0..1 of the 8-bit range.
  float m_threshold;
};
