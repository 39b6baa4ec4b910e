// PeakClimber's GL-free half: the raster climb and the merge of end
// positions.
#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/kdtree.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"

namespace {

// A climb that keeps moving stops after this many further steps.
constexpr int kClimberLastIteration = 200;
// A climber counts only when it ends on at least this value: the distance
// field reaches it at the centres of objects worth counting.
constexpr uint8_t kClimberKeepValue = 128;
// Linked and grouped positions overlap by more than this.
constexpr float kPeakOverlapThreshold = 0.1f;
// pi / 12 and 4 pi / 3 as floats: the lens and sphere volume factors.
constexpr float kLensVolumeFactor = 0.2617994f;
constexpr float kSphereVolumeFactor = 4.1887903f;
constexpr float kPeakPhaseShare = 0.2f;

uint8_t ClimberVoxel(const Raster& raster, const glm::ivec3& at) { return raster.GetScanLinePtr(at.y, at.z)[at.x]; }

// 0 and -0 are one position.
std::tuple<float, float, float> PeakKey(const glm::vec3& position) {
  return {position.x + 0.0f, position.y + 0.0f, position.z + 0.0f};
}

struct PeakEdge {
  size_t from, to;
  float weight;
};

}  // namespace

PeakClimber::PeakClimber(const glm::vec3& voxelSize, const glm::vec3& kernelExtent, int32_t asynchronous)
    : m_voxelSize(voxelSize), m_kernelExtent(kernelExtent), m_asynchronous(asynchronous) {}

void PeakClimber::SetInput(std::shared_ptr<VolumeTexture> texture, std::shared_ptr<Raster> raster,
                           const glm::vec3& regionCentre, const glm::vec3& levelScale) {
  m_texture = std::move(texture);
  m_raster = std::move(raster);
  m_regionCentre = regionCentre;
  m_levelScale = levelScale;
}

glm::ivec3 PeakClimber::ClimberStride(const glm::vec3& kernelExtent, const glm::vec3& levelScale) {
  return glm::ivec3(glm::floor(glm::max(kernelExtent, levelScale) / levelScale));
}

float PeakClimber::SphereOverlap(float distance, float radius) {
  if (distance >= 2.0f * radius) return 0.0f;
  if (distance == 0.0f) return 1.0f;
  const float gap = 2.0f * radius - distance;
  const float lens = (4.0f * radius + distance) * kLensVolumeFactor * gap * gap;
  const float spheres = radius * kSphereVolumeFactor * radius * (radius + radius);
  return lens / (spheres - lens);
}

glm::ivec3 PeakClimber::Climb(const Raster& raster, glm::ivec3 start, const glm::ivec3& stride) {
  const glm::ivec3 size = raster.GetSize();
  for (int iteration = 0;; ++iteration) {
    const glm::ivec3 low = glm::max(glm::ivec3(0), start - stride);
    const glm::ivec3 high = glm::min(size, start + stride + 1);
    const uint8_t highest = GetMaxValue(raster, low, high);
    glm::dvec3 sum(0.0);
    double count = 0.0;
    for (int z = low.z; z < high.z; ++z) {
      for (int y = low.y; y < high.y; ++y) {
        const uint8_t* row = raster.GetScanLinePtr(y, z);
        for (int x = low.x; x < high.x; ++x) {
          if (row[x] != highest) continue;
          sum += glm::dvec3(x, y, z);
          count += 1.0;
        }
      }
    }
    const glm::dvec3 mean = sum / count;
    const glm::ivec3 next(std::lround(mean.x), std::lround(mean.y), std::lround(mean.z));
    if (next == start || iteration >= kClimberLastIteration) return next;
    start = next;
  }
}

std::vector<glm::vec3> PeakClimber::ClimbRaster(const Raster& raster, const glm::vec3& regionCentre,
                                                const glm::vec3& levelScale) const {
  std::vector<glm::vec3> ends;
  const glm::ivec3 size = raster.GetSize();
  if (!raster.Valid() || raster.GetDataType() != Raster::R8 || size.x <= 0 || size.y <= 0 || size.z <= 0) return ends;
  const glm::ivec3 stride = glm::max(ClimberStride(m_kernelExtent, levelScale), glm::ivec3(1));
  const glm::vec3 halfSize = glm::vec3(size) * 0.5f;
  for (int x = 0; x < size.x; x += stride.x) {
    for (int y = 0; y < size.y; y += stride.y) {
      for (int z = 0; z < size.z; z += stride.z) {
        const glm::ivec3 end = Climb(raster, glm::ivec3(x, y, z), stride);
        if (ClimberVoxel(raster, end) < kClimberKeepValue) continue;
        ends.push_back(((glm::vec3(end) + 0.5f) - halfSize) * m_voxelSize * levelScale + regionCentre);
      }
    }
  }
  return ends;
}

void PeakClimber::StartProgressPhase(uint64_t total, float baseStep) {
  m_progressBase = m_progressBase + baseStep;
  m_progressStep = 0;
  m_progressTotal = total;
}

float PeakClimber::GetProgress() const {
  const uint64_t total = m_progressTotal;
  const float done = total == 0 ? 0.0f : static_cast<float>(m_progressStep) / static_cast<float>(total);
  return m_progressBase + kPeakPhaseShare * done;
}

std::vector<glm::vec3> PeakClimber::CollectPeaks(const std::vector<glm::vec3>& ends) {
  // Distinct positions in order of first appearance, with their counts.
  std::map<std::tuple<float, float, float>, size_t> numbers;
  std::vector<glm::vec3> positions;
  std::vector<float> counts;
  for (const glm::vec3& end : ends) {
    const auto [at, added] = numbers.emplace(PeakKey(end), positions.size());
    if (added) {
      positions.push_back(end + 0.0f);
      counts.push_back(0.0f);
    }
    counts[at->second] += 1.0f;
  }
  const size_t distinct = positions.size();
  std::vector<KdTree::Point> points;
  points.reserve(distinct);
  for (const glm::vec3& p : positions) points.push_back({p.x, p.y, p.z});
  const KdTree tree = KdTree::Build(std::move(points));

  const float radius = m_kernelExtent.x;
  m_progressTotal = distinct;
  std::vector<std::vector<uint64_t>> neighbours(distinct);
  for (size_t i = 0; i < distinct; ++i) {
    const glm::vec3& p = positions[i];
    neighbours[i] = tree.RadiusSearchIndices({p.x, p.y, p.z}, 2.0 * static_cast<double>(radius));
    ++m_progressStep;
  }

  StartProgressPhase(distinct, kPeakPhaseShare);
  std::vector<PeakEdge> edges;
  for (size_t h = 0; h < distinct; ++h) {
    for (const uint64_t l : neighbours[h]) {
      if (l == h) continue;
      const float weight = SphereOverlap(glm::distance(positions[h], positions[l]), radius);
      if (weight > kPeakOverlapThreshold) edges.push_back({h, static_cast<size_t>(l), weight});
    }
    ++m_progressStep;
  }

  StartProgressPhase(edges.size(), kPeakPhaseShare);
  std::vector<float> scores = counts;
  for (const PeakEdge& edge : edges) {
    scores[edge.from] += counts[edge.to] * edge.weight;
    scores[edge.to] += counts[edge.from] * edge.weight;
    ++m_progressStep;
  }
  std::vector<size_t> byScore(distinct);
  for (size_t i = 0; i < distinct; ++i) byScore[i] = i;
  std::stable_sort(byScore.begin(), byScore.end(), [&scores](size_t a, size_t b) { return scores[a] > scores[b]; });

  StartProgressPhase(distinct, kPeakPhaseShare);
  std::vector<bool> used(distinct, false);
  std::vector<std::vector<size_t>> groups;
  for (const size_t s : byScore) {
    if (!used[s]) {
      std::vector<size_t>& group = groups.emplace_back();
      for (const uint64_t n : neighbours[s]) {
        const float t = glm::distance(positions[n], positions[s]);
        if (t < 2.0f * radius && (t == 0.0f || SphereOverlap(t, radius) > kPeakOverlapThreshold)) {
          group.push_back(static_cast<size_t>(n));
          used[n] = true;
        }
      }
    }
    ++m_progressStep;
  }

  StartProgressPhase(groups.size(), kPeakPhaseShare);
  std::vector<glm::vec3> centres;
  if (groups.empty()) {
    m_progressTotal = 1;
    m_progressStep = 1;
    return centres;
  }
  for (const std::vector<size_t>& group : groups) {
    float total = 0.0f;
    for (const size_t member : group) total += counts[member];
    // Only an extent below the documented minimum leaves a group empty.
    if (total == 0.0f) continue;
    glm::vec3 centre(0.0f);
    for (const size_t member : group) centre += positions[member] * (counts[member] * (1.0f / total));
    centres.push_back(centre);
    ++m_progressStep;
  }
  return centres;
}
