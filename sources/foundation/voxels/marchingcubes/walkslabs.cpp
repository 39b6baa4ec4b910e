#include "foundation/voxels/marchingcubes/walkslabs.h"

#include <algorithm>

namespace {

// Slabs a thread over the run: with a single one a thread, the walks of a
// dense raster (several times a sparse one's) end well after the rest.
constexpr int kWalkSlabsPerThread = 4;
// A slab thinner than this costs more in its own result (its map, list and
// the layer of vertices it shares with the next) than it evens out.
constexpr int32_t kThinnestWalkSlab = 16;

}  // namespace

int WalkSlabs::Count(int32_t walks, int threads, int32_t layers) {
  // One thread has no tail to share: its slabs would only add their cost.
  if (walks < 1 || threads <= 1) return 1;
  const int64_t wanted = (int64_t{kWalkSlabsPerThread} * threads + walks - 1) / walks;
  const int64_t deepest = std::max<int64_t>(1, layers / kThinnestWalkSlab);
  return static_cast<int>(std::clamp<int64_t>(wanted, 1, deepest));
}

WalkLayers WalkSlabs::Slab(const WalkLayers& layers, int slab, int slabs) {
  const int64_t depth = std::max<int64_t>(layers.last - layers.first, 0);
  auto boundary = [&](int64_t s) { return layers.first + static_cast<int32_t>(depth * s / slabs); };
  return WalkLayers{boundary(slab), boundary(slab + 1)};
}
