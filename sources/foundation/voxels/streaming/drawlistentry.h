#pragma once
// DrawListEntry: one block of a drawing's draw list, the octree node and its
// box in model space. A plain value the octree driver fills while it draws
// and the renderer's mask passes are handed.
#include <cstdint>

#include "foundation/voxels/streaming/octreebox.h"

struct DrawListEntry {
  OctreeBox box;
  int64_t node = 0;
};
