#pragma once
// Draw waves: the blocks of a view grouped so that each group can be drawn
// as one batch. The blocks are marched front to back into one colour
// target, each reading what the blocks before it left there, so only
// blocks whose outlines on the view overlap depend on each other's order;
// blocks that share no pixel may be drawn together, without a barrier
// between them, which lets a rasteriser spread the whole group over its
// threads.
//
// GroupIntoDrawWaves puts every outline into the earliest wave after all
// the earlier outlines (in list order) it overlaps, so every overlapping
// pair keeps its list order across waves and no two outlines of one wave
// overlap. Plain values; any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/voxels/rendering/viewoutline.h"

// True when the two outlines share more than an edge or a corner: along
// every edge normal of both they reach into each other by more than
// kOutlineTolerance. Neighbouring blocks' outlines meet along a common
// edge, computed from the same corners up to rounding; a rasteriser gives
// each pixel on an edge that two polygons share to one of them only.
constexpr float kOutlineTolerance = 1e-5f;
bool OutlinesOverlap(const ViewOutline& a, const ViewOutline& b);

// The grouping of one list of outlines. Kept from frame to frame so that its
// buffers are reused.
struct DrawWaves {
  // Per outline, its wave (0 first).
  std::vector<uint32_t> wave;
  // Outline indices wave by wave, each wave in list order.
  std::vector<uint32_t> order;
  // Where each wave starts in `order`, and order.size() last: wave w is
  // order[starts[w]] .. order[starts[w + 1] - 1].
  std::vector<uint32_t> starts;
  size_t WaveCount() const { return starts.empty() ? 0 : starts.size() - 1; }

  // Scratch: the outlines whose bounds meet each cell of a coarse grid over
  // the view, and the last outline each index was tested against.
  std::vector<std::vector<uint32_t>> cells;
  std::vector<uint32_t> testedBy;
};

void GroupIntoDrawWaves(const std::vector<ViewOutline>& outlines, DrawWaves& waves);
// All `count` outlines in one wave, in list order: for draws that keep the
// list order among themselves wherever they overlap.
void PutIntoOneWave(size_t count, DrawWaves& waves);
