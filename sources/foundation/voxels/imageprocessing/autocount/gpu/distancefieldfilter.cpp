/*
 * Runs marking, flooding and depth passes on the GPU, then copies the field back to the CPU.
 * Marking reads the smoothed texture and writes seeds into a scratch texture; flooding bounces
 * those between two scratch textures, one pass per stride; the depth pass writes the result over
 * the smoothed texture. Both inputs must be set before Apply and describe the same region, since
 * all sizes come from the raster.
 */
#include "foundation/voxels/imageprocessing/autocount/gpu/distancefieldfilter.h"

#include <epoxy/gl.h>

#include <utility>

#include <glm/vector_relational.hpp>

#include "foundation/voxels/imageprocessing/autocount/gpu/computepass.h"
#include "foundation/voxels/imageprocessing/autocount/tiledistancefield.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr int kFieldSamplerUnit = 6;
constexpr uint32_t kFieldImageUnit = 1;
constexpr uint32_t kFieldSiteImageUnit = 2;

}  // namespace

void DistanceFieldFilter::ReleaseInputs() {
  m_texture.reset();
  m_raster.reset();
}

std::shared_ptr<Raster> DistanceFieldFilter::Apply() {
  if (m_texture == nullptr || m_raster == nullptr) return m_raster;
  const glm::ivec3 size = m_raster->GetSize();
  // A side of exactly 256 passes, as its indices 0 to 255 fit in a byte; 257 is refused.
  if (glm::any(glm::greaterThan(size, glm::ivec3(kMaxRegionSide)))) {
    Log(2, "A distance field covers at most %d voxels per axis; the region is %d x %d x %d.", kMaxRegionSide, size.x,
        size.y, size.z);
    return m_raster;
  }
  // The largest region, 256 voxels a side, takes 32 x 64 x 128 groups.
  const glm::ivec3 groups = ComputePass::CountingGroupsCovering(size);

  std::shared_ptr<VolumeTexture> source = ComputePass::MakeZeroTexture(Raster::RGBA8, size);
  {
    const ComputePass marking("ProcessDF.cs");
    ComputePass::BindImage(kFieldImageUnit, *m_texture, GL_READ_ONLY, GL_R8);
    ComputePass::BindImage(kFieldSiteImageUnit, *source, GL_WRITE_ONLY, GL_RGBA8);
    marking.SetIVec3("u_resultSize", size);
    marking.SetFloat("u_threshold", m_threshold);
    marking.SetInt("u_preProcess", 1);
    marking.Dispatch(groups);
  }

  std::shared_ptr<VolumeTexture> destination = ComputePass::MakeZeroTexture(Raster::RGBA8, size);
  const std::vector<glm::ivec3> strides = TileDistanceField::PropagationStrides(size);
  // Without strides the marked seeds go straight to the depth pass, still in source.
  if (!strides.empty()) {
    const ComputePass flooding("DistanceField.cs");
    flooding.SetIVec3("u_resultSize", size);
    flooding.SetVec3("u_voxelSize", m_voxelSize);
    for (const glm::ivec3& stride : strides) {
      source->Bind(kFieldSamplerUnit);
      ComputePass::BindImage(kFieldImageUnit, *destination, GL_WRITE_ONLY, GL_RGBA8);
      flooding.SetIVec3("u_neighborStride", stride);
      flooding.SetInt("u_voxels", kFieldSamplerUnit);
      flooding.Dispatch(groups);
      // After the swap, source holds the newest result, whatever the number of passes. The roles
      // change every round, so both textures are bound again inside the loop.
      std::swap(source, destination);
    }
    destination->Unbind();  // the texture the last pass sampled
  }

  const ComputePass depth("ProcessDF.cs");
  // The smoothed values can be overwritten now: only the marking pass needed them.
  ComputePass::BindImage(kFieldImageUnit, *m_texture, GL_WRITE_ONLY, GL_R8);
  ComputePass::BindImage(kFieldSiteImageUnit, *source, GL_READ_ONLY, GL_RGBA8);
  depth.SetIVec3("u_resultSize", size);
  depth.SetInt("u_preProcess", 0);
  depth.Dispatch(groups);

  ComputePass::ReadBack(*m_texture, GL_RED, GL_UNSIGNED_BYTE, *m_raster);
  return m_raster;
}
