// The cut-plane list of OctreeDriver and its way to the renderer.
#include <algorithm>

#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kCutPlaneOption = "CUT_PLANE";

}  // namespace

std::vector<glm::vec4> OctreeDriver::GetCutPlaneList() const {
  std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
  return m_cutPlanes;
}

std::vector<glm::vec4> OctreeDriver::ActiveCutPlanes() const {
  std::vector<glm::vec4> planes;
  std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
  const int count = std::min(m_cutPlaneCount, static_cast<int>(m_cutPlanes.size()));
  for (int i = 0; i < count; ++i)
    if (m_cutPlanes[static_cast<size_t>(i)] != glm::vec4(0.0f)) planes.push_back(m_cutPlanes[static_cast<size_t>(i)]);
  return planes;
}

// A slot outside the list would be written past its end by the next
// placement, so an out-of-range index is refused rather than stored.
void OctreeDriver::SelectCutplaneIndex(int index) {
  if (index < 0 || index >= kMaxCutPlanes) {
    LOG_WARNING("Cut plane index %d is outside 0 to %d; the selection stays %d.", index, kMaxCutPlanes - 1,
                m_selectedCutPlane);
    return;
  }
  m_selectedCutPlane = index;
}

void OctreeDriver::NextCutplane() {
  m_selectedCutPlane = m_selectedCutPlane >= kMaxCutPlanes - 1 ? 0 : m_selectedCutPlane + 1;
}

void OctreeDriver::PreviousCutplane() {
  if (m_selectedCutPlane > 0) --m_selectedCutPlane;
}

void OctreeDriver::SetCutPlaneObject(const glm::vec4& plane, bool /*share*/) {
  RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (render != nullptr && !render->IsOptionEnabled(kCutPlaneOption))
    render->EnableOption(kCutPlaneOption, true, false);
  {
    std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
    m_cutPlanes[static_cast<size_t>(m_selectedCutPlane)] = plane;
  }
  m_cutPlaneCount = std::max(m_cutPlaneCount, m_selectedCutPlane + 1);
}

// The list always holds ten slots (Init and Reset make them), so removing
// one never empties it.
void OctreeDriver::RemoveCutplane(int index) {
  {
    std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
    if (index < 0 || index >= static_cast<int>(m_cutPlanes.size())) return;
    m_cutPlanes.erase(m_cutPlanes.begin() + index);
    m_cutPlanes.emplace_back(0.0f);
  }
  // A slot that held no plane leaves the count as it was: lowering it would
  // drop the last plane in use from the drawing.
  if (index < m_cutPlaneCount) --m_cutPlaneCount;
  m_selectedCutPlane = m_cutPlaneCount;
  if (m_renderer != nullptr) m_renderer->SetCutPlane(index, glm::vec4(0.0f));
}

void OctreeDriver::ResetCutplane(bool disableOption) {
  m_cutPlaneCount = 0;
  m_selectedCutPlane = 0;
  {
    std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
    m_cutPlanes.assign(kMaxCutPlanes, glm::vec4(0.0f));
  }
  if (m_renderer != nullptr) m_renderer->ClearCutPlanes();
  RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (render != nullptr && disableOption && render->IsOptionEnabled(kCutPlaneOption))
    render->EnableOption(kCutPlaneOption, false, false);
}

void OctreeDriver::ApplyCutPlanes() {
  if (m_renderer == nullptr) return;
  const std::vector<glm::vec4> planes = GetCutPlaneList();
  for (int i = 0; i < std::min(m_cutPlaneCount, static_cast<int>(planes.size())); ++i)
    m_renderer->SetCutPlane(i, planes[static_cast<size_t>(i)]);
}
