#include "foundation/voxels/imageprocessing/autocount/tiledistancefield.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <glm/vector_relational.hpp>

#include "nqframework/nqbase/nqlog.h"
#include "taskmanager/chunkedwork.h"

namespace {

// A voxel as 8 bits per axis (x lowest) and a flag for "a background
// voxel is known"; 0 is an object voxel that knows none yet.
using FieldSite = uint32_t;
constexpr FieldSite kSiteKnown = 1u << 24;
// Depths from this squared distance (in voxels) on are all 255.
constexpr int kFirstFullSquaredDepth = 99;
constexpr float kLastToldSquaredDepth = 98.0f;
constexpr uint8_t kNoBackgroundDepth = 255;
// Runs of object voxels per joining thread.
constexpr int kRunsPerThread = 4;

FieldSite SiteOf(const glm::ivec3& voxel) {
  return kSiteKnown | uint32_t(voxel.x) | uint32_t(voxel.y) << 8 | uint32_t(voxel.z) << 16;
}

glm::ivec3 VoxelOf(FieldSite site) { return glm::ivec3(site & 0xff, (site >> 8) & 0xff, (site >> 16) & 0xff); }

// The 8-bit depth of an object voxel whose background voxel lies at
// `squared` voxels squared: min(255, 96 + 16 d) rounded to the nearest
// (never near a half: 1024 d^2 is an integer, (2n + 1)^2 is odd).
std::array<uint8_t, kFirstFullSquaredDepth> DepthTable() {
  std::array<uint8_t, kFirstFullSquaredDepth> depths{};
  for (int squared = 1; squared < kFirstFullSquaredDepth; ++squared)
    depths[size_t(squared)] = uint8_t(std::min(255.0, std::floor(96.0 + 16.0 * std::sqrt(double(squared)) + 0.5)));
  return depths;
}

bool IsZeroRun(const uint8_t* voxels) {
  uint64_t eight = 0;
  std::memcpy(&eight, voxels, sizeof(eight));
  return eight == 0;
}

// The object voxels of a region: their positions in memory order (x
// fastest) and a bit per voxel with a running count per 64 bits, which
// turns a voxel into its place in that order.
class ObjectVoxels {
 public:
  ObjectVoxels(const Raster& smoothed, float level) : m_size(smoothed.GetSize()) {
    const uint64_t voxels = uint64_t(m_size.x) * m_size.y * m_size.z;
    const bool zeroIsBackground = 0.0f < level;
    m_bits.assign((voxels + 63) / 64, 0);
    for (int z = 0; z < m_size.z; ++z)
      for (int y = 0; y < m_size.y; ++y) {
        const uint8_t* row = smoothed.GetScanLinePtr(y, z);
        const uint64_t rowStart = Index(glm::ivec3(0, y, z));
        for (int x = 0; x < m_size.x; ++x) {
          // Most of a region is background, 0 after the smoothing's
          // threshold: eight voxels at a time while they are all 0 (and
          // 0 is background).
          if (zeroIsBackground && x + 8 <= m_size.x && IsZeroRun(row + x)) {
            x += 7;
            continue;
          }
          if (float(row[x]) < level) continue;
          m_bits[(rowStart + x) >> 6] |= uint64_t{1} << ((rowStart + x) & 63);
          m_voxels.push_back(SiteOf(glm::ivec3(x, y, z)));
        }
      }
    m_before.resize(m_bits.size());
    uint32_t running = 0;
    for (size_t word = 0; word < m_bits.size(); ++word) {
      m_before[word] = running;
      running += uint32_t(std::popcount(m_bits[word]));
    }
  }

  size_t Count() const { return m_voxels.size(); }
  glm::ivec3 At(size_t place) const { return VoxelOf(m_voxels[place]); }
  const glm::ivec3& Size() const { return m_size; }
  // What `voxel` knows in `sites` (one per object voxel): a background
  // voxel knows itself.
  FieldSite Known(const glm::ivec3& voxel, const std::vector<FieldSite>& sites) const {
    const uint64_t index = Index(voxel);
    const uint64_t word = m_bits[index >> 6];
    const uint64_t below = (uint64_t{1} << (index & 63)) - 1;
    if ((word >> (index & 63) & 1) == 0) return SiteOf(voxel);
    return sites[m_before[index >> 6] + uint32_t(std::popcount(word & below))];
  }

 private:
  uint64_t Index(const glm::ivec3& voxel) const {
    return (uint64_t(voxel.z) * m_size.y + voxel.y) * m_size.x + voxel.x;
  }

  glm::ivec3 m_size;
  std::vector<uint64_t> m_bits;
  std::vector<uint32_t> m_before;
  std::vector<FieldSite> m_voxels;
};

// Squared physical distance, summed x, y, z in float as the pass does.
float SquaredDistance(const glm::ivec3& offset, const glm::vec3& voxelSize) {
  const float x = float(offset.x) * voxelSize.x;
  const float y = float(offset.y) * voxelSize.y;
  const float z = float(offset.z) * voxelSize.z;
  return x * x + y * y + z * z;
}

// One jump-flooding step for the object voxel at `place`.
FieldSite FloodOne(const ObjectVoxels& objects, size_t place, const std::vector<FieldSite>& sites,
                   const glm::ivec3& stride, const glm::vec3& voxelSize) {
  const glm::ivec3 voxel = objects.At(place);
  FieldSite best = sites[place];
  float bestDistance = (best & kSiteKnown) != 0 ? SquaredDistance(VoxelOf(best) - voxel, voxelSize) : 1.0e30f;
  const glm::ivec3 low = -glm::ivec3(glm::greaterThanEqual(voxel - stride, glm::ivec3(0)));
  const glm::ivec3 high(glm::lessThan(voxel + stride, objects.Size()));
  for (int z = low.z; z <= high.z; ++z)
    for (int y = low.y; y <= high.y; ++y)
      for (int x = low.x; x <= high.x; ++x) {
        if (x == 0 && y == 0 && z == 0) continue;
        const FieldSite candidate = objects.Known(voxel + glm::ivec3(x, y, z) * stride, sites);
        if ((candidate & kSiteKnown) == 0) continue;
        const float distance = SquaredDistance(VoxelOf(candidate) - voxel, voxelSize);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = candidate;
        }
      }
  return best;
}

}  // namespace

std::vector<glm::ivec3> TileDistanceField::PropagationStrides(const glm::ivec3& size) {
  std::vector<glm::ivec3> strides;
  glm::ivec3 stride = size;
  while (stride.x + stride.y + stride.z > 3) {
    stride = (stride + 1) / 2;
    strides.push_back(stride);
  }
  return strides;
}

bool TileDistanceField::PassCanChangeADepth(const glm::ivec3& stride, const glm::ivec3& size) const {
  const float reach =
      std::sqrt(kLastToldSquaredDepth) * std::max(std::max(m_voxelSize.x, m_voxelSize.y), m_voxelSize.z);
  for (int axis = 0; axis < 3; ++axis)
    if (stride[axis] < size[axis] && float(stride[axis]) * m_voxelSize[axis] <= reach) return true;
  return false;
}

bool TileDistanceField::Apply(Raster& field, TaskManager* pool, int helpers) const {
  const glm::ivec3 size = field.GetSize();
  if (field.GetDataType() != Raster::R8 || !field.Valid()) return false;
  if (glm::any(glm::greaterThan(size, glm::ivec3(kMaxRegionSide)))) {
    Log(2, "A distance field covers at most %d voxels per axis; the region is %d x %d x %d.", kMaxRegionSide, size.x,
        size.y, size.z);
    return false;
  }
  const ObjectVoxels objects(field, m_threshold * 255.0f);
  std::vector<FieldSite> sites(objects.Count(), 0), next(objects.Count(), 0);
  const int runs = std::max(1, std::min<int>((helpers + 1) * kRunsPerThread, int(objects.Count())));
  const size_t runLength = (objects.Count() + size_t(runs) - 1) / size_t(runs);
  for (const glm::ivec3& stride : PropagationStrides(size)) {
    if (objects.Count() == 0 || !PassCanChangeADepth(stride, size)) continue;
    ChunkedWork::Run(pool, helpers, runs, [&](int run) {
      const size_t end = std::min(objects.Count(), (size_t(run) + 1) * runLength);
      for (size_t place = size_t(run) * runLength; place < end; ++place)
        next[place] = FloodOne(objects, place, sites, stride, m_voxelSize);
    });
    sites.swap(next);
  }

  static const std::array<uint8_t, kFirstFullSquaredDepth> depths = DepthTable();
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) std::memset(field.GetScanLinePtr(y, z), 0, size_t(size.x));
  for (size_t place = 0; place < objects.Count(); ++place) {
    const glm::ivec3 voxel = objects.At(place);
    uint8_t depth = kNoBackgroundDepth;
    if ((sites[place] & kSiteKnown) != 0) {
      const glm::ivec3 offset = VoxelOf(sites[place]) - voxel;
      const int squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
      depth = squared < kFirstFullSquaredDepth ? depths[size_t(squared)] : kNoBackgroundDepth;
    }
    field.GetScanLinePtr(voxel.y, voxel.z)[voxel.x] = depth;
  }
  return true;
}
