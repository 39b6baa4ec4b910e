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
//   any request --project has no block--> Absent (until Init or another time point)
//   any request --project found it unreadable--> Damaged (until Init or another time point)
//
// A node Resident for another time point than the one streamed is shown
// until its replacement arrives and counts as wanted again.
#include <algorithm>
#include <bit>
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

// Tiers of blocks, best first.
enum class BlockTier : uint8_t {
  kVisible = 0,   // meets this update's view frustum
  kPrefetch = 1,  // wanted by this update but outside the frustum
  kRecent = 2,    // resident, not used by this update
};

// The rank of a block for loading and eviction; a smaller value ranks
// higher. A block is evicted to make room only for one of higher rank.
// The order is the tier, then the distance from the head, then the level
// (coarser first). The octree driver measures tier and distance on the box
// of the node the block refines (its parent's; a fixed-level block's own),
// so that siblings, which only ever refine together, rank alike, and an
// ancestor, whose box holds its descendants' boxes, always outranks them:
// eviction never takes away the block a resident subtree hangs from.
using BlockRank = uint64_t;
constexpr BlockRank kLowestRank = UINT64_MAX;

// Non-negative floats order as their bit patterns, so the three keys pack
// into one integer: tier in bits 48 and up, distance in 47..16, level below.
inline BlockRank MakeBlockRank(BlockTier tier, float distance, int level) {
  const float clamped = distance > 0.0f ? distance : 0.0f;  // NaN too
  return (static_cast<uint64_t>(tier) << 48) |
         (static_cast<uint64_t>(std::bit_cast<uint32_t>(clamped)) << 16) |
         static_cast<uint64_t>(std::clamp(level, 0, 0xFFFF));
}
