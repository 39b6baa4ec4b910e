#pragma once
// OctreeStreamingStats: what the octree driver's last update did, for
// tools, the command line and benchmarks. A plain value.
#include <cstdint>

struct OctreeStreamingStats {
  int64_t residentBlocks = 0;    // blocks in textures
  int missingBlocks = 0;         // wanted by the view, not shown yet
  int64_t requests = 0;          // blocks the update asked for
  int64_t uploads = 0;           // blocks uploaded by the update
  uint64_t uploadedBytes = 0;    // their bytes
  int64_t evictions = 0;         // blocks evicted by the update
  int64_t requestsInFlight = 0;  // reads queued or running on the loader
  int64_t reuploads = 0;         // uploads of blocks evicted before (since Init)
  int64_t rereadsOfEvicted = 0;  // reads queued for blocks evicted by this or the
                                 // previous update (since Init): churn
  uint64_t gpuBudgetBytes = 0;   // what resident blocks may take
  uint64_t freeVideoKiB = 0;     // the free video memory query's answer
  uint64_t ramUsedBytes = 0;     // the project's block cache
  uint64_t ramLimitBytes = 0;
};
