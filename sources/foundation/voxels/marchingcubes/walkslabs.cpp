#include "foundation/voxels/marchingcubes/walkslabs.h"

#include <algorithm>

namespace {

// Slabs a thread over the run: with a single one a thread, the walks of a
// dense raster (several times a sparse one's) end well after the rest.
constexpr int kWalkSlabsPerThread = 4;
// A slab thinner than this costs more in its own result (its map, list and
// the layer of vertices it shares with the next) than it evens out. The
// last slab of a walk is the thinnest, half as deep as the mean.
constexpr int32_t kThinnestWalkSlab = 16;

}  // namespace

int WalkSlabs::Count(int32_t walks, int threads, int32_t layers) {
  // One thread has no tail to share: its slabs would only add their cost.
  if (walks < 1 || threads <= 1) return 1;
  const int64_t wanted = (int64_t{kWalkSlabsPerThread} * threads + walks - 1) / walks;
  // The last slab is half the mean deep: as many slabs as keep it nearest
  // to kThinnestWalkSlab from either side (127 layers in four).
  const int64_t deepest = std::max<int64_t>(1, (layers + kThinnestWalkSlab) / (2 * kThinnestWalkSlab));
  return static_cast<int>(std::clamp<int64_t>(wanted, 1, deepest));
}

WalkLayers WalkSlabs::Slab(const WalkLayers& layers, int slab, int slabs) {
  const int64_t depth = std::max<int64_t>(layers.last - layers.first, 0);
  if (slabs <= 1) return WalkLayers{layers.first, layers.first + static_cast<int32_t>(depth)};
  // Slab s is as deep as 3/2 - s / (slabs - 1) mean slabs: the layers
  // before slab s are (3 s (slabs - 1) - s (s - 1)) / (2 slabs (slabs - 1))
  // of all.
  const int64_t n = slabs;
  const int64_t whole = 2 * n * (n - 1);
  auto boundary = [&](int64_t s) {
    return layers.first + static_cast<int32_t>(depth * (3 * s * (n - 1) - s * (s - 1)) / whole);
  };
  return WalkLayers{boundary(slab), boundary(slab + 1)};
}
