// VoxelProject's surface extraction requests: the mask program carries the
// values the extraction compares voxels with, the mesh manager the rest.
#include <algorithm>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/rendershading.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "foundation/meshmanager/meshmanager.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"

using ShaderUniforms::Set;

namespace {

// 8-bit values sit in the high byte of the extraction's 16-bit scale.
constexpr int kEightBitShift = 8;
// Every stored value, on the native 0 to 1 scale.
constexpr glm::vec2 kWholeRange(0.0f, 1.0f);

// The renderer's mesh program (the mesh preparation entry of the mask
// program's file), made current. Null before the renderer's programs are
// built and when it failed to build.
NQ::Shader* CurrentMaskProgram(const std::shared_ptr<DenseVoxelRenderer>& renderer) {
  NQ::Shader* program =
      renderer != nullptr ? renderer->GetComputeProgram(DenseVoxelRenderer::ComputeProgram::kMeshMask) : nullptr;
  if (program == nullptr || !program->IsLinked()) return nullptr;
  program->Use();
  return program;
}

// The uniforms every extraction sets: no mask overlap, no painting.
void SetExtractionUniforms(const NQ::Shader& program, bool colorMap, const glm::vec2& nativeThreshold) {
  Set(program, "u_overlapMask", 0);
  Set(program, "u_useColorMap", colorMap ? 1 : 0);
  Set(program, "u_nativeThreshold", nativeThreshold);
  Set(program, "u_cullPaint", 0);
}

// With a colour map the extraction follows what the render shows of
// `channel`.
void SetShadingUniforms(const NQ::Shader& program, const SchemeRender& render, int channel, int channelCount) {
  const RenderShading shading = RenderShading::Of(&render, channelCount > 1);
  Set(program, "u_contrast", shading.contrast[channel]);
  Set(program, "u_intensity", shading.intensity[channel]);
  Set(program, "u_threshold", glm::vec2(shading.thresholdLow[channel], shading.thresholdHigh[channel]));
  Set(program, "u_window", glm::vec2(shading.windowLow[channel], shading.windowHigh[channel]));
}

}  // namespace

bool VoxelProject::MayRequestMesh() const {
  if (!m_isCurrent || !m_project.Valid() || GetMeshManager() == nullptr) return false;
  if (GetMeshManager()->IsBusy()) {
    Log(0, "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]");
    return false;
  }
  return true;
}

void VoxelProject::CreateMesh() {
  if (!MayRequestMesh()) return;
  StartMaskMesh(ConfigManager::GetBoolVariable("mcSingleMask") ? std::vector<uint16_t>{GetActiveMaskID()}
                                                                : m_octree.GetMaskedTags());
}

void VoxelProject::CreateMeshOfIds(const std::vector<uint16_t>& ids) {
  if (MayRequestMesh()) StartMaskMesh(ids);
}

void VoxelProject::StartMaskMesh(const std::vector<uint16_t>& ids) {
  RenderSchemes::Render* render = m_renderSchemes != nullptr ? m_renderSchemes->GetCurrentRender() : nullptr;
  MeshManager& meshes = *GetMeshManager();
  const int channels = GetChannelCount();
  const int channel = std::clamp(meshes.GetMeshChannel(), 0, kMaxChannels - 1);
  const bool colorMap = render != nullptr && render->IsOptionEnabled("COLORMAP");
  const BoundingBox roi = GetROIManager()->GetNormalizedRoiForMarchingCubes();
  meshes.SetRoi(roi.minimum, roi.maximum);
  NQ::Shader* program = CurrentMaskProgram(m_dvr);
  if (program != nullptr) {
    const glm::vec2 threshold = render != nullptr ? render->GetNativeThreshold(channel, channels > 1) : kWholeRange;
    SetExtractionUniforms(*program, colorMap, glm::clamp(threshold, 0.0f, 1.0f));
    if (colorMap) SetShadingUniforms(*program, *render, channel, channels);
  }
  meshes.CreateMesh(m_project, program, ids, GetCurrentFrameId(), false, m_meshSet);
}

void VoxelProject::CreateMeshByIntensity() {
  if (!MayRequestMesh()) return;
  if (!m_octree.GetIsIntensityListReady()) {
    m_octree.SetCreateHistogram(true, 3, false);
    return;
  }
  MeshManager& meshes = *GetMeshManager();
  meshes.SetWaitingForIntensities(false);
  std::vector<uint16_t> intensities = m_octree.GetIntensityList();
  // Outside a segmentation an 8-bit block is extracted as its high byte;
  // a segmentation's labels keep their values.
  if (m_project.GetDataType() == ProjectIO::UINT8 && !meshes.GetSegmentationMode()) {
    for (uint16_t& value : intensities) value = static_cast<uint16_t>(value << kEightBitShift);
  }
  m_octree.SetIsIntensityListReady(false);
  const BoundingBox roi = GetROIManager()->GetNormalizedRoiForMarchingCubes();
  meshes.SetRoi(roi.minimum, roi.maximum);
  NQ::Shader* program = CurrentMaskProgram(m_dvr);
  if (program != nullptr) SetExtractionUniforms(*program, false, kWholeRange);
  meshes.CreateMesh(m_project, program, intensities, GetCurrentFrameId(), false, m_meshSet);
}
