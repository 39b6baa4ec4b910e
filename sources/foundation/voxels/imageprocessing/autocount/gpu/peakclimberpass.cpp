// PeakClimber's GPU half: one dispatch of "Climber.cs" over the region's
// distance-field texture, one climber per result texel.
#include <epoxy/gl.h>

#include <cstring>

#include <glm/vector_relational.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/computepass.h"
#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "foundation/voxels/rendering/volumetexture.h"

namespace {

constexpr int kClimberSamplerUnit = 6;
constexpr uint32_t kClimberImageUnit = 1;
// The bound of a climb the program is handed, in field voxels per axis.
constexpr int kClimberSearchExtent = 10;

}  // namespace

std::vector<glm::vec3> PeakClimber::RunClimberPass() {
  std::vector<glm::vec3> ends;
  if (m_texture == nullptr || m_raster == nullptr || glm::any(glm::lessThanEqual(m_levelScale, glm::vec3(0.0f))))
    return ends;
  const glm::ivec3 size = m_raster->GetSize();
  const glm::ivec3 stride = ClimberStride(m_kernelExtent, m_levelScale);
  const glm::ivec3 resultSize = size / stride;
  // A region thinner than one climber spacing starts no climber.
  if (resultSize.x <= 0 || resultSize.y <= 0 || resultSize.z <= 0) return CollectPeaks(ends);

  Raster result = Raster::ConstructEmpty(Raster::RGBA16, resultSize);
  const std::shared_ptr<VolumeTexture> texture = ComputePass::MakeZeroTexture(Raster::RGBA16, resultSize);
  const ComputePass pass("Climber.cs");
  m_texture->Bind(kClimberSamplerUnit);
  ComputePass::BindImage(kClimberImageUnit, *texture, GL_WRITE_ONLY, GL_RGBA16);
  pass.SetInt("u_voxels", kClimberSamplerUnit);
  pass.SetIVec3("u_resultSize", resultSize);
  pass.SetIVec3("u_climberSpacingStride", stride);
  pass.SetIVec3("u_kernelSize", glm::ivec3(kClimberSearchExtent));
  pass.SetIVec3("inRasterSize", size);
  pass.SetInt("u_channel", ConfigManager::GetIntVariable("autoCountChn"));
  pass.Dispatch(ComputePass::CountingGroupsCovering(resultSize));
  m_texture->Unbind();
  ComputePass::ReadBack(*texture, GL_RGBA, GL_UNSIGNED_SHORT, result);

  // An end is a voxel index: its centre lies half a voxel on, as in the
  // raster climb, so both paths place a peak alike.
  const glm::vec3 half = glm::vec3(size) * 0.5f;
  for (int z = 0; z < resultSize.z; ++z) {
    for (int y = 0; y < resultSize.y; ++y) {
      const uint8_t* row = result.GetScanLinePtr(y, z);
      for (int x = 0; x < resultSize.x; ++x) {
        uint16_t texel[4];
        std::memcpy(texel, row + sizeof(texel) * x, sizeof(texel));
        if (texel[3] == 0) continue;
        const glm::vec3 end(texel[0], texel[1], texel[2]);
        ends.push_back((end + 0.5f - half) * m_levelScale * m_voxelSize + m_regionCentre);
      }
    }
  }
  return CollectPeaks(ends);
}
