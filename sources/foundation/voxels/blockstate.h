#pragma once
// The states of one octree node's block as the streaming cache tracks them,
// and the priority tiers that rank blocks for loading and eviction. Every
// state a block can be in is listed here; streamingcache.h says who moves
// a block between them.
//
//   Unrequested --request--> Queued --loader takes it--> Loading
//   Queued --still-wanted check says no--> Unrequested
//   Queued/Loading --project delivers, does not fit--> InRam
//   Queued/Loading/InRam --uploaded--> Resident --evicted--> Unrequested
//   any request --project has no block--> Absent (until the next Init)
//   any request --project found it unreadable--> Damaged (until Init)
//
// A node Resident for another time point than the one streamed is shown
// until its replacement arrives and counts as wanted again.
#include <cstdint>

enum class BlockState : uint8_t {
  kUnrequested = 0,  // nothing asked, nothing held
  kQueued = 1,       // a read waits in the project's loader queue
  kLoading = 2,      // a loader thread took the read
  kInRam = 3,        // in the project's RAM cache, not uploaded (did not fit)
  kResident = 4,     // uploaded into the node's texture
  kDamaged = 5,      // the project found its record unreadable; a coarser block stands in
  kAbsent = 6,       // the project holds no block for the node
};

// Ranks of blocks, best first. A block is evicted to make room only for a
// block of a better tier.
enum class BlockTier : uint8_t {
  kVisible = 0,   // meets this update's view frustum
  kPrefetch = 1,  // wanted by this update but outside the frustum
  kRecent = 2,    // resident, not used by this update
};
