#include "projects/roimanager.h"

#include <glm/common.hpp>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projects/itransformation.h"
#include "projects/roiproject.h"

namespace {

// Where `point` lies in `box`, 0 to 1 per axis; an empty axis gives 0.
glm::vec3 Normalised(const glm::vec3& point, const BoundingBox& box) {
  const glm::vec3 extent = box.maximum - box.minimum;
  return glm::vec3(extent.x != 0.0f ? (point.x - box.minimum.x) / extent.x : 0.0f,
                   extent.y != 0.0f ? (point.y - box.minimum.y) / extent.y : 0.0f,
                   extent.z != 0.0f ? (point.z - box.minimum.z) / extent.z : 0.0f);
}

}  // namespace

void ROIManager::SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show) {
  m_min = glm::min(a, b);
  m_max = glm::max(a, b);
  if (m_project != nullptr && m_project->GetTransformation() != nullptr) {
    const BoundingBox bounds = m_project->GetTransformation()->GetBoundingBox();
    m_min = glm::clamp(m_min, bounds.minimum, bounds.maximum);
    m_max = glm::clamp(m_max, bounds.minimum, bounds.maximum);
  }
  m_dimensions = glm::abs(m_max - m_min);
  SetShowRoi(show);
}

void ROIManager::SetShowRoi(bool show) {
  m_showRoi = show;
  if (m_project == nullptr) return;
  RenderSchemes::Render* render =
      m_project->GetRenderSchemes() != nullptr ? m_project->GetRenderSchemes()->GetCurrentRender() : nullptr;
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
  if (render != nullptr) render->EnableOption("ROI", show, true);
  if (!show) {
    if (renderer != nullptr) renderer->SetRoiTransform(glm::vec3(0.0f), glm::vec3(0.0f), true);
    return;
  }
  m_project->GetOctree()->SetRoi(m_min, m_max);
  m_project->GetOctree()->ClearCache();
  if (renderer != nullptr && m_project->GetTransformation() != nullptr) {
    const BoundingBox bounds = m_project->GetTransformation()->GetBoundingBox();
    renderer->SetRoiTransform(Normalised(m_min, bounds), Normalised(m_max, bounds), false);
  }
}

BoundingBox ROIManager::GetNormalizedRoiForMarchingCubes() const {
  if (m_project == nullptr || m_project->GetTransformation() == nullptr)
    return BoundingBox{glm::vec3(0.0f), glm::vec3(1.0f)};
  const BoundingBox bounds = m_project->GetTransformation()->GetBoundingBox();
  return BoundingBox{Normalised(m_min, bounds), Normalised(m_max, bounds)};
}

void ROIManager::SetColocChannels(int component, int channel) {
  if (component == 0 || component == 1) m_colocChannels[component] = channel;
}
