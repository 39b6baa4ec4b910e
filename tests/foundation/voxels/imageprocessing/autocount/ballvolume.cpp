/*
 * Places balls by rejection sampling, paints them into a float buffer, then adds noise and
 * converts to bytes. One random engine serves the proposals first and the noise after them, so the
 * draws spent on proposals shift the noise. Scoring searches a kd-tree of one point list with the
 * points of the other, and CountF1 does so both ways round.
 */
#include "foundation/voxels/imageprocessing/autocount/ballvolume.h"

#include <algorithm>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "foundation/voxels/imageprocessing/autocount/kdtree.h"

namespace testing_support {

BallVolume MakeBallVolume(const glm::ivec3& size, const BallLayout& layout) {
  std::mt19937 random(layout.seed);
  BallVolume volume{Raster::ConstructEmpty(Raster::R8, size), {}};
  std::vector<float> values(static_cast<size_t>(size.x) * size.y * size.z, 20.0f);
  const float reach = layout.radius + 2.0f;
  // Ends only once every ball is placed, so the volume must have room for count centres at this
  // spacing.
  while (static_cast<int>(volume.centres.size()) < layout.count) {
    const glm::vec3 centre = layout.propose(random);
    const bool apart = std::all_of(volume.centres.begin(), volume.centres.end(), [&](const glm::vec3& other) {
      return glm::distance(centre, other) >= layout.spacing;
    });
    if (!apart) continue;
    volume.centres.push_back(centre);
    // The box is not clipped to the volume: proposals must stay at least reach from every face.
    const glm::ivec3 low(glm::floor(centre - reach)), high(glm::ceil(centre + reach));
    for (int z = low.z; z < high.z; ++z)
      for (int y = low.y; y < high.y; ++y)
        for (int x = low.x; x < high.x; ++x) {
          // Measured from the voxel's middle: with radius 6, distance 5.5 gives 1, 6 gives 0.5
          // (value 110) and 6.5 gives 0.
          const float inside =
              std::clamp(layout.radius + 0.5f - glm::distance(glm::vec3(x, y, z) + 0.5f, centre), 0.0f, 1.0f);
          float& value = values[(static_cast<size_t>(z) * size.y + y) * size.x + x];
          value = std::max(value, 20.0f + 180.0f * inside);
        }
  }
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = volume.raster.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x)
        row[x] = static_cast<uint8_t>(
            std::clamp(values[(static_cast<size_t>(z) * size.y + y) * size.x + x] + noise(random), 0.0f, 255.0f));
    }
  return volume;
}

size_t CountPointsNear(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& truth, double reach) {
  std::vector<KdTree::Point> points;
  for (const glm::vec3& p : truth) points.push_back({p.x, p.y, p.z});
  const KdTree tree = KdTree::Build(points);
  // Several found points near the same true point each count.
  return static_cast<size_t>(std::count_if(found.begin(), found.end(), [&tree, reach](const glm::vec3& p) {
    return !tree.RadiusSearchIndices({p.x, p.y, p.z}, reach).empty();
  }));
}

double CountF1(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& truth, double reach) {
  if (found.empty() || truth.empty()) return 0.0;
  // With 3 of 4 found points matched and 3 of 6 true ones, 0.75 and 0.5 combine to 0.6.
  const double precision = static_cast<double>(CountPointsNear(found, truth, reach)) / found.size();
  const double recall = static_cast<double>(CountPointsNear(truth, found, reach)) / truth.size();
  return precision + recall > 0.0 ? 2.0 * precision * recall / (precision + recall) : 0.0;
}

}  // namespace testing_support
