// OctreeDriver: the level-of-detail limits (fixed level, its bound for an
// ROI, force high resolution).
#include <algorithm>
#include <cmath>
#include <deque>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "projectfileio/standardproject.h"

void OctreeDriver::UpdateFixedLevel(int level, bool clamp) {
  m_fixedLevel = clamp && m_maxFixedLevel < level ? m_maxFixedLevel : level;
}

void OctreeDriver::UpdateMaxFixedLevelByRoi(const glm::vec3& min, const glm::vec3& max) {
  const int height = std::max(m_tree.GetHeight(), 0);
  const glm::vec3 factor(0.5f, 0.5f, m_tree.GetK() == 4 ? 1.0f : 0.5f);
  const glm::vec3 finest = m_rootBox.Extent() * glm::pow(factor, glm::vec3(static_cast<float>(height)));
  if (finest.x == 0.0f || finest.y == 0.0f || finest.z == 0.0f) {
    m_resolutionMode = m_maxFixedLevel = m_fixedLevel = 0;
    return;
  }
  const int64_t level = m_resolutionMode == 0 ? CountRoiBlocksToBudget()
                                              : CountFixedBlocksToBudget(min, max, finest);
  // A level outside the tree holds no node to draw.
  m_maxFixedLevel = static_cast<int>(std::clamp<int64_t>(level, 0, height));
  m_fixedLevel = std::min(m_maxFixedLevel, m_fixedLevel);
}

// Levels from the root down while the blocks meeting the stored ROI, summed
// over the levels so far, fit the budget; the deepest such level (-1 when
// not even the root fits).
int64_t OctreeDriver::CountRoiBlocksToBudget() const {
  std::vector<OctreeBox> level{m_rootBox};
  uint64_t total = 0;
  int64_t reached = -1;
  const StreamingView roiView([this] {
    StreamingView::State state;
    state.roi = m_roi;
    return state;
  }());
  while (reached < m_tree.GetHeight()) {
    total += level.size();
    if (total > static_cast<uint64_t>(m_maxCachedBlocks)) break;
    std::vector<OctreeBox> next;
    for (const OctreeBox& box : level) {
      for (int i = 0; i < m_tree.GetK(); ++i) {
        const OctreeBox child = OctreeTree::ChildBox(box, i, m_tree.GetK());
        if (roiView.IntersectsRoi(child)) next.push_back(child);
      }
    }
    level = std::move(next);
    ++reached;
  }
  return reached;
}

// From the finest level up, the first level whose blocks covering the box
// fit the budget (level 0 without a count).
int OctreeDriver::CountFixedBlocksToBudget(const glm::vec3& min, const glm::vec3& max,
                                           const glm::vec3& finest) const {
  const glm::vec3 factor(0.5f, 0.5f, m_tree.GetK() == 4 ? 1.0f : 0.5f);
  glm::vec3 extent = finest;
  int level = m_tree.GetHeight();
  for (; level > 0; --level) {
    float blocks = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
      const float lo = std::floor((min[axis] - m_rootBox.min[axis]) / extent[axis]);
      const float hi = std::ceil((max[axis] - m_rootBox.min[axis]) / extent[axis]);
      blocks *= hi - lo;
    }
    if (static_cast<int64_t>(blocks) <= m_maxCachedBlocks) break;
    extent /= factor;
  }
  return level;
}

void OctreeDriver::SetForceHighRes(bool on) {
  const bool wasOn = m_forceHighRes;
  m_forceHighRes = on;
  m_roiActive = false;
  if (on) {
    m_savedResolutionMode = m_resolutionMode;
    m_savedFixedLevel = m_fixedLevel;
    m_resolutionMode = 1;
    m_fixedLevel = LimitedLevel();
    // The RAM budget is the limit of the project's cache; raise it to the
    // largest default a project gets on this machine for the capture.
    const uint64_t limit = m_project.GetMaxCacheSize();
    const uint64_t raised = ProjectIO::StandardProject::DefaultCacheSize();
    m_savedCacheSize = raised > limit ? limit : 0;
    if (m_savedCacheSize != 0) m_project.SetCacheSize(raised);
    return;
  }
  if (wasOn) {
    m_resolutionMode = m_savedResolutionMode;
    m_fixedLevel = m_savedFixedLevel;
  }
  ClearCache();
  if (wasOn && m_savedCacheSize != 0) m_project.SetCacheSize(m_savedCacheSize);
}
