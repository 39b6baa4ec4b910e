#pragma once
// WalkSlabs: how the walks of a run's rasters are cut into slabs of whole
// cube layers, each walked as a raster of its own, so that the threads
// given share the walks to the end. A dense raster's walk takes several
// times a sparse one's, so with one walk a thread the last walks to start
// set the run's end; slabs of the same walk weld as neighbouring rasters
// do (the layer two slabs share has one key a vertex).
//
// Thread: stateless, any thread.
#include <cstdint>

// Cube layers first <= z < last of a walk.
struct WalkLayers {
  int32_t first = 0;
  int32_t last = 0;
};

class WalkSlabs {
 public:
  // Into how many slabs each of `walks` walks of `layers` layers is cut on
  // `threads` threads: a few slabs a thread over the run, the last (the
  // thinnest) not thinner than a few layers; 1 without walks, or on one
  // thread.
  static int Count(int32_t walks, int threads, int32_t layers);
  // Slab `slab` of `slabs` of `layers`: consecutive, together covering them
  // once, each shallower than the one before, from 3/2 of the mean depth
  // down to half of it. Walked in that order, the slabs a run's threads
  // take last are its thinnest, so the threads end closer together.
  static WalkLayers Slab(const WalkLayers& layers, int slab, int slabs);
};
