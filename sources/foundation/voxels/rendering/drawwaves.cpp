/*
 * Sorts the outlines of a view's draws into waves whose members do not overlap, while outlines
 * that do overlap keep their list order across waves. GroupIntoDrawWaves takes the outlines in
 * list order, finds the earliest wave open to each through a grid of cells, files it in that grid,
 * and finally sorts the indices by wave. The draws of wave w are then order[starts[w]] up to, but
 * not including, order[starts[w + 1]]. The working arrays live in the caller's DrawWaves, so their
 * storage can be reused from call to call.
 */
#include "foundation/voxels/rendering/drawwaves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <glm/geometric.hpp>

namespace {

// The view is split into kGridSide x kGridSide cells so that an outline is
// tested only against the earlier outlines near it.
constexpr int kGridSide = 16;
constexpr uint32_t kNotTested = std::numeric_limits<uint32_t>::max();

// Maps -1 to cell 0, 0 to cell 8 and 1 to 16, which is clamped to 15. Positions outside the view
// land in the border cells, so outlines there still meet each other.
int CellOf(float ndc) {
  const int cell = static_cast<int>(std::floor((ndc + 1.0f) * 0.5f * kGridSide));
  return std::clamp(cell, 0, kGridSide - 1);
}

struct Extent {
  float low;
  float high;
};

Extent ExtentAlong(const ViewOutline& outline, const glm::vec2& axis) {
  Extent extent{INFINITY, -INFINITY};
  for (size_t i = 0; i < outline.count; ++i) {
    const float at = glm::dot(axis, outline.corners[i]);
    extent.low = std::min(extent.low, at);
    extent.high = std::max(extent.high, at);
  }
  return extent;
}

// Whether along the normal of one of `edges`' edges the two outlines reach
// into each other by kOutlineTolerance at most.
bool SeparatedAlongEdgesOf(const ViewOutline& edges, const ViewOutline& other) {
  for (size_t i = 0; i < edges.count; ++i) {
    const glm::vec2 edge = edges.corners[(i + 1) % edges.count] - edges.corners[i];
    const float length = glm::length(edge);
    // Two equal corners in a row give an edge without a direction; the negated test also skips a
    // length that is not a number.
    if (!(length > 0.0f)) continue;
    const glm::vec2 normal(edge.y / length, -edge.x / length);
    const Extent first = ExtentAlong(edges, normal);
    const Extent second = ExtentAlong(other, normal);
    // Outlines that merely touch count as separated: extents 0 to 0.5 and 0.5 to 0.9 leave a gap
    // of 0. Both orders are tested, so the sign of the normal does not matter.
    if (second.low - first.high >= -kOutlineTolerance || first.low - second.high >= -kOutlineTolerance) return true;
  }
  return false;
}

bool BoundsApart(const glm::vec4& a, const glm::vec4& b) {
  return b.x - a.z >= -kOutlineTolerance || a.x - b.z >= -kOutlineTolerance || b.y - a.w >= -kOutlineTolerance ||
         a.y - b.w >= -kOutlineTolerance;
}

// The earliest wave `index` may join: one after the latest wave of an
// earlier outline it overlaps.
uint32_t EarliestWave(const std::vector<ViewOutline>& outlines, uint32_t index, DrawWaves& waves) {
  const ViewOutline& outline = outlines[index];
  uint32_t earliest = 0;
  for (int y = CellOf(outline.bounds.y); y <= CellOf(outline.bounds.w); ++y) {
    for (int x = CellOf(outline.bounds.x); x <= CellOf(outline.bounds.z); ++x) {
      for (uint32_t earlier : waves.cells[static_cast<size_t>(y * kGridSide + x)]) {
        // An outline spanning several cells turns up once in each; the stamp limits it to one test
        // per index.
        if (waves.testedBy[earlier] == index) continue;
        waves.testedBy[earlier] = index;
        // An earlier outline whose wave cannot raise the result needs no overlap test. With
        // overlaps in waves 0 and 2 the result is 3.
        if (waves.wave[earlier] + 1 <= earliest) continue;
        if (OutlinesOverlap(outlines[earlier], outline)) earliest = waves.wave[earlier] + 1;
      }
    }
  }
  return earliest;
}

void AddToCells(const ViewOutline& outline, uint32_t index, DrawWaves& waves) {
  for (int y = CellOf(outline.bounds.y); y <= CellOf(outline.bounds.w); ++y)
    for (int x = CellOf(outline.bounds.x); x <= CellOf(outline.bounds.z); ++x)
      waves.cells[static_cast<size_t>(y * kGridSide + x)].push_back(index);
}

// A counting sort by wave that keeps list order inside each wave.
void OrderByWave(uint32_t waveCount, DrawWaves& waves) {
  // The two extra entries let starts[w + 1] serve as the write position of wave w. For waves {0,
  // 1, 0} the sums are {0, 0, 2, 3}; filling gives order {0, 2, 1} and moves starts to {0, 2, 3,
  // 3}, and the final resize leaves {0, 2, 3}.
  waves.starts.assign(static_cast<size_t>(waveCount) + 2, 0);
  for (uint32_t wave : waves.wave) ++waves.starts[wave + 2];
  for (size_t i = 1; i < waves.starts.size(); ++i) waves.starts[i] += waves.starts[i - 1];
  waves.order.resize(waves.wave.size());
  for (uint32_t i = 0; i < waves.wave.size(); ++i) waves.order[waves.starts[waves.wave[i] + 1]++] = i;
  waves.starts.resize(static_cast<size_t>(waveCount) + 1);
}

}  // namespace

bool OutlinesOverlap(const ViewOutline& a, const ViewOutline& b) {
  if (!a.Covers() || !b.Covers() || BoundsApart(a.bounds, b.bounds)) return false;
  // For convex outlines, one separating edge normal from either side proves them apart, so the
  // edges of both must be tried.
  return !SeparatedAlongEdgesOf(a, b) && !SeparatedAlongEdgesOf(b, a);
}

void GroupIntoDrawWaves(const std::vector<ViewOutline>& outlines, DrawWaves& waves) {
  const auto count = static_cast<uint32_t>(outlines.size());
  waves.wave.assign(count, 0);
  waves.testedBy.assign(count, kNotTested);
  waves.cells.resize(static_cast<size_t>(kGridSide) * kGridSide);
  for (std::vector<uint32_t>& cell : waves.cells) cell.clear();
  // Without outlines `starts` is left empty rather than {0}, so a reader must not take its size
  // minus one unchecked.
  if (count == 0) {
    waves.order.clear();
    waves.starts.clear();
    return;
  }
  uint32_t waveCount = 1;
  for (uint32_t i = 0; i < count; ++i) {
    // An outline that covers nothing stays in wave 0 and out of the cells, so it never delays
    // another.
    if (!outlines[i].Covers()) continue;
    // The search runs before the outline is filed, or it would be tested against itself.
    waves.wave[i] = EarliestWave(outlines, i, waves);
    waveCount = std::max(waveCount, waves.wave[i] + 1);
    AddToCells(outlines[i], i, waves);
  }
  OrderByWave(waveCount, waves);
}

// Makes no overlap test and keeps list order, for draws that may share a wave even where they
// overlap.
void PutIntoOneWave(size_t count, DrawWaves& waves) {
  waves.wave.assign(count, 0);
  waves.order.resize(count);
  std::iota(waves.order.begin(), waves.order.end(), 0u);
  waves.starts.clear();
  if (count != 0) waves.starts = {0, static_cast<uint32_t>(count)};
}
