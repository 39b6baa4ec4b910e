#pragma once
// Sibling groups: the runs of a draw list that one draw may march as one
// box. A draw list made by walking the tree nearest child first holds all
// the drawn blocks below a node in one run. Where that run holds children
// of the node only (no block of a finer level), the members' bounds contain
// those blocks and nothing else drawn, so marching the bounds through the
// children in list order composites what drawing them one after the other
// would, and the group may take the place of its run without reordering
// anything in front of or behind it.
//
// Plain values; any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/voxels/streaming/drawlistentry.h"
#include "foundation/voxels/streaming/octreebox.h"
#include "foundation/voxels/streaming/octreetree.h"

struct SiblingGroup {
  // Entries first .. first + count - 1 of the list; a count of 1 is a block
  // that is drawn alone.
  uint32_t first = 0;
  uint32_t count = 1;
  // The bounds of the members' boxes.
  OctreeBox box;
};

// Splits `entries` (in the order of a nearest-first walk of `tree`, blocks
// left out or not) in list order into groups: a run of two to `maxMembers`
// entries that are all the list holds below their parent forms one group,
// every other entry a group of its own. `groups` is overwritten; its buffer
// is reused.
void GroupSiblingBlocks(const std::vector<DrawListEntry>& entries, const OctreeTree& tree, size_t maxMembers,
                        std::vector<SiblingGroup>& groups);
