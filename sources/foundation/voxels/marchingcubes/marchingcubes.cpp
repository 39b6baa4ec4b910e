#include "foundation/voxels/marchingcubes/marchingcubes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/marchingcubes/labelsurfacewalk.h"
#include "foundation/voxels/marchingcubes/marchingcubestables.h"
#include "foundation/voxels/marchingcubes/walkcornerplaces.h"
#include "foundation/voxels/marchingcubes/walklistroom.h"
#include "foundation/voxels/marchingcubes/walkslabs.h"
#include "misc/hugepages.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "taskmanager/assemblythreads.h"

namespace {

// Which cube of a region inserts an edge's vertex: bit 0 the last cube in x,
// bit 1 in y, bit 2 in z; 0 for every cube.
constexpr int kOwnerLastX = 1;
constexpr int kOwnerLastY = 2;
constexpr int kOwnerLastZ = 4;

struct CubeEdge {
  int axis;
  glm::ivec3 lowerEnd;
  int owner;
  glm::vec3 unitMidpoint;
};

const CubeEdge kCubeEdges[12] = {
    {1, {0, 0, 0}, 0, {0.0f, 0.5f, 0.0f}},
    {0, {0, 1, 0}, kOwnerLastY, {0.5f, 1.0f, 0.0f}},
    {1, {1, 0, 0}, kOwnerLastX, {1.0f, 0.5f, 0.0f}},
    {0, {0, 0, 0}, 0, {0.5f, 0.0f, 0.0f}},
    {1, {0, 0, 1}, kOwnerLastZ, {0.0f, 0.5f, 1.0f}},
    {0, {0, 1, 1}, kOwnerLastY | kOwnerLastZ, {0.5f, 1.0f, 1.0f}},
    {1, {1, 0, 1}, kOwnerLastX | kOwnerLastZ, {1.0f, 0.5f, 1.0f}},
    {0, {0, 0, 1}, kOwnerLastZ, {0.5f, 0.0f, 1.0f}},
    {2, {0, 0, 0}, 0, {0.0f, 0.0f, 0.5f}},
    {2, {0, 1, 0}, kOwnerLastY, {0.0f, 1.0f, 0.5f}},
    {2, {1, 1, 0}, kOwnerLastX | kOwnerLastY, {1.0f, 1.0f, 0.5f}},
    {2, {1, 0, 0}, kOwnerLastX, {1.0f, 0.0f, 0.5f}},
};

// The lower ends and axes of kCubeEdges, for the walk's corner places.
CubeEdgeEnds MakeCubeEdgeEnds() {
  CubeEdgeEnds ends;
  for (size_t e = 0; e < ends.size(); ++e) ends[e] = {kCubeEdges[e].lowerEnd, kCubeEdges[e].axis};
  return ends;
}

const CubeEdgeEnds kCubeEdgeEnds = MakeCubeEdgeEnds();

// The order in which a cube inserts its owned edges.
const int kEdgeInsertionOrder[12] = {3, 0, 8, 2, 11, 1, 9, 4, 7, 10, 6, 5};

// Sets of edges in insertion order, bit i for edge kEdgeInsertionOrder[i]:
// the edges each case crosses, and those a cube owns by where it lies in
// its region (its kOwnerLast bits). A cube inside the region owns three
// edges, so it visits only the few it inserts, in order, without testing
// all twelve.
struct InsertionOrderEdges {
  std::array<uint16_t, 256> crossed{};
  std::array<uint16_t, 8> owned{};
  InsertionOrderEdges() {
    for (int i = 0; i < 12; ++i) {
      const int edge = kEdgeInsertionOrder[i];
      for (int cube = 0; cube < 256; ++cube) {
        if (kMarchingCubesEdgeTable[cube] & (1 << edge)) crossed[cube] |= static_cast<uint16_t>(1 << i);
      }
      const int owner = kCubeEdges[edge].owner;
      for (int last = 0; last < 8; ++last) {
        if ((owner & last) == owner) owned[last] |= static_cast<uint16_t>(1 << i);
      }
    }
  }
};

const InsertionOrderEdges kInsertionOrderEdges;

// Corner offsets (dx, dy, dz) by corner number.
const glm::ivec3 kCubeCorners[8] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                    {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};

// Axis sets (x = 1, y = 2, z = 4) of the forward directions.
const int kDirectionAxes[7] = {1, 2, 4, 3, 5, 6, 7};

int32_t NeighbourByAxisSet(int32_t node, int axes) {
  if (node <= 0) return -1;
  const int octant = (node - 1) % 8;
  const int32_t parent = (node - 1) / 8;
  const int upper = octant & axes;
  if (upper == 0) return node + axes;
  const int32_t parentNeighbour = NeighbourByAxisSet(parent, upper);
  if (parentNeighbour < 0) return -1;
  return 8 * parentNeighbour + 1 + (octant ^ axes);
}

bool WithinClosed(float low, float value, float high) { return low <= value && value <= high; }

// Clamps the region's cubes to [0, size - 1) per axis; true when it had to.
bool ClampRegionToRaster(ExtractionRegion& region, const glm::ivec3& size) {
  const ExtractionRegion before = region;
  auto clampAxis = [](int32_t& low, int32_t& high, int32_t extent) {
    const int32_t last = std::max(extent - 1, 0);
    low = std::clamp(low, 0, last);
    high = std::clamp(high, 0, last);
  };
  clampAxis(region.x0, region.x1, size.x);
  clampAxis(region.y0, region.y1, size.y);
  clampAxis(region.z0, region.z1, size.z);
  return std::memcmp(&before, &region, sizeof(region)) != 0;
}

// The region clamped to the raster, with one warning when it had to be.
ExtractionRegion RegionWithinRaster(ExtractionRegion region, const Raster& raster) {
  if (ClampRegionToRaster(region, raster.GetSize())) {
    Log(1, "Surface extraction region clamped to the raster of size %d x %d x %d", raster.GetSize().x,
        raster.GetSize().y, raster.GetSize().z);
  }
  return region;
}

// The byte offsets of a region's cubes within the raster.
struct RasterStrides {
  uint64_t voxel;
  uint64_t row;
  uint64_t slice;
  explicit RasterStrides(const Raster& raster)
      : voxel(raster.GetBytesPerVoxel()),
        row(raster.GetScanLineSizeAligned()),
        slice(raster.GetScanLineSizeAligned() * static_cast<uint64_t>(raster.GetSize().y)) {}
};

// A cube's corners seen as two columns of four: at x and at x + 1, each
// with bit 0 at (y, z), bit 1 at (y + 1, z), bit 2 at (y, z + 1) and bit 3
// at (y + 1, z + 1). The cube index of each pair of columns (lower column in
// the low nibble), in the corner numbering of kCubeCorners.
struct ColumnCubeIndices {
  uint8_t index[256];
  ColumnCubeIndices() {
    for (int pair = 0; pair < 256; ++pair) {
      int cube = 0;
      for (int c = 0; c < 8; ++c) {
        const glm::ivec3 corner = kCubeCorners[c];
        const int bit = corner.y + 2 * corner.z + 4 * corner.x;
        if (pair & (1 << bit)) cube |= 1 << c;
      }
      index[pair] = static_cast<uint8_t>(cube);
    }
  }
};

const ColumnCubeIndices kColumnCubeIndices;

constexpr uint8_t kEmptyColumn = 0;
constexpr uint8_t kFullColumn = 15;

// The byte offsets, from a voxel, of the four voxels of its corner column:
// (y, z), (y + 1, z), (y, z + 1) and (y + 1, z + 1).
using ColumnRows = std::array<uint64_t, 4>;

// Walks the rows of cubes of a region within the raster (z outermost): for
// each row, fills columns[i] = columnOf(offset, rows) for the corner
// columns x0 + i, x0 <= x0 + i <= x1 (offset: the byte offset of the
// column's first voxel from the raster's start), then calls
// visitRow(columns, y, z). Each corner is thus read once per row of cubes,
// not once per cube.
template <typename Column, typename ColumnOf, typename RowVisitor>
void ForEachCubeRow(const Raster& raster, const ExtractionRegion& region, ColumnOf columnOf, RowVisitor visitRow) {
  const RasterStrides stride(raster);
  const ColumnRows rows = {0, stride.row, stride.slice, stride.row + stride.slice};
  std::vector<Column> columns(static_cast<size_t>(std::max(region.x1 - region.x0 + 1, 0)));
  for (int32_t z = region.z0; z < region.z1; ++z) {
    for (int32_t y = region.y0; y < region.y1; ++y) {
      uint64_t offset = z * stride.slice + y * stride.row + region.x0 * stride.voxel;
      for (Column& column : columns) {
        column = columnOf(offset, rows);
        offset += stride.voxel;
      }
      visitRow(columns, y, z);
    }
  }
}

// The four-bit corner column of the voxel at `offset` (see
// ColumnCubeIndices), a voxel inside when `inside(offset)` says so.
template <typename InsideTest>
uint8_t CornerColumn(InsideTest inside, uint64_t offset, const ColumnRows& rows) {
  return static_cast<uint8_t>(inside(offset + rows[0]) | (inside(offset + rows[1]) << 1) |
                              (inside(offset + rows[2]) << 2) | (inside(offset + rows[3]) << 3));
}

// Visits the cubes of a region within the raster (z outermost, x innermost)
// that have corners on both sides: `visit(cubeIndex, cube)` gets the cube
// index and the cube's voxel coordinates in the raster. `inside(offset)`
// tests the voxel at a byte offset from the raster's start.
template <typename InsideTest, typename CubeVisitor>
void ForEachCrossedCube(const Raster& raster, const ExtractionRegion& region, InsideTest inside, CubeVisitor visit) {
  auto columnOf = [&inside](uint64_t offset, const ColumnRows& rows) { return CornerColumn(inside, offset, rows); };
  auto visitRow = [&](const std::vector<uint8_t>& columns, int32_t y, int32_t z) {
    for (int32_t x = region.x0; x < region.x1; ++x) {
      const uint8_t lower = columns[static_cast<size_t>(x - region.x0)];
      const uint8_t upper = columns[static_cast<size_t>(x - region.x0 + 1)];
      if (lower == upper && (lower == kEmptyColumn || lower == kFullColumn)) continue;
      visit(kColumnCubeIndices.index[lower | (upper << 4)], glm::ivec3(x, y, z));
    }
  };
  ForEachCubeRow<uint8_t>(raster, region, columnOf, visitRow);
}

// How a run of voxels tests: all outside, all inside or mixed.
enum class LaneRun : uint8_t { kOutside, kInside, kMixed };

// The corner test of a single-channel raster whose voxels are unsigned
// lanes of `Lane`, read a 64-bit word (several voxels) at a time: a voxel
// is inside when it equals `key` (a label) or, with `insideWhenNonzero`,
// when it is not zero. Either way a word XORed with the key repeated in
// every lane has a zero lane where the voxel matches the key, and the
// classic borrow test finds zero lanes without looking at them one by one.
template <typename Lane>
class LaneTest {
 public:
  static constexpr int kLanesPerWord = static_cast<int>(sizeof(uint64_t) / sizeof(Lane));

  LaneTest(Lane key, bool insideWhenNonzero)
      : m_key(key), m_pattern(kLowBits * key), m_insideWhenNonzero(insideWhenNonzero) {}

  bool Inside(const uint8_t* voxel) const {
    Lane value;
    std::memcpy(&value, voxel, sizeof(value));
    return (value == m_key) != m_insideWhenNonzero;
  }
  // The words of `words` run together: the verdict on all their lanes.
  template <size_t N>
  LaneRun TestWords(const std::array<uint64_t, N>& words) const {
    uint64_t anyDifferent = 0;
    uint64_t anyMatching = 0;
    for (uint64_t word : words) {
      const uint64_t x = word ^ m_pattern;
      anyDifferent |= x;
      anyMatching |= (x - kLowBits) & ~x & kHighBits;
    }
    return Verdict(anyDifferent != 0, anyMatching != 0);
  }
  // The `count` voxels from `voxels`, a word at a time and then one by one.
  LaneRun TestRun(const uint8_t* voxels, size_t count) const {
    bool anyDifferent = false;
    bool anyMatching = false;
    size_t i = 0;
    for (; i + kLanesPerWord <= count; i += kLanesPerWord) {
      uint64_t word;
      std::memcpy(&word, voxels + i * sizeof(Lane), sizeof(word));
      const uint64_t x = word ^ m_pattern;
      anyDifferent |= x != 0;
      anyMatching |= ((x - kLowBits) & ~x & kHighBits) != 0;
    }
    for (; i < count; ++i) {
      Lane value;
      std::memcpy(&value, voxels + i * sizeof(Lane), sizeof(value));
      anyDifferent |= value != m_key;
      anyMatching |= value == m_key;
    }
    return Verdict(anyDifferent, anyMatching);
  }

 private:
  // 1 in the lowest bit and the highest bit of every lane.
  static constexpr uint64_t kLowBits = ~uint64_t{0} / static_cast<Lane>(~Lane{0});
  static constexpr uint64_t kHighBits = kLowBits << (8 * sizeof(Lane) - 1);

  LaneRun Verdict(bool anyDifferent, bool anyMatching) const {
    if (anyDifferent && anyMatching) return LaneRun::kMixed;
    // Every lane matches the key, or none does.
    return anyMatching != m_insideWhenNonzero ? LaneRun::kInside : LaneRun::kOutside;
  }

  Lane m_key;
  uint64_t m_pattern;
  bool m_insideWhenNonzero;
};

// The corner column (see ColumnCubeIndices) of a chunk that tests alike.
uint8_t ColumnOfRun(LaneRun run) { return run == LaneRun::kInside ? kFullColumn : kEmptyColumn; }

// ForEachCrossedCube for a single channel of `Lane` voxels under `test`.
// Rows of cubes whose four voxel rows all test alike are passed over (each
// voxel row of the region tested once a slice, a word at a time), and
// within a row so are runs of a word's worth of cubes whose corners all
// test alike: a surface crosses a row in a few cubes, and the columns of
// the rest are never built.
template <typename Lane, typename CubeVisitor>
void ForEachCrossedLaneCube(const Raster& raster, const ExtractionRegion& region, const uint8_t* data,
                            const LaneTest<Lane>& test, CubeVisitor visit) {
  constexpr int32_t kCornersPerWord = LaneTest<Lane>::kLanesPerWord;
  constexpr uint64_t kLane = sizeof(Lane);
  auto inside = [data, &test](uint64_t offset) { return static_cast<int>(test.Inside(data + offset)); };
  const size_t corners = static_cast<size_t>(std::max(region.x1 - region.x0 + 1, 0));
  const RasterStrides stride(raster);
  const ColumnRows rows = {0, stride.row, stride.slice, stride.row + stride.slice};
  // How each voxel row of the slices z and z + 1 tests, from y0 to y1.
  const size_t voxelRows = static_cast<size_t>(std::max(region.y1 - region.y0 + 1, 0));
  std::vector<LaneRun> slice(voxelRows);
  std::vector<LaneRun> nextSlice(voxelRows);
  auto testSlice = [&](int32_t z, std::vector<LaneRun>& runs) {
    for (size_t r = 0; r < voxelRows; ++r) {
      runs[r] = test.TestRun(data + z * stride.slice + (region.y0 + r) * stride.row + region.x0 * kLane, corners);
    }
  };
  auto chunkRun = [&](uint64_t offset) {
    std::array<uint64_t, 4> words;
    for (size_t k = 0; k < rows.size(); ++k) std::memcpy(&words[k], data + offset + rows[k], sizeof(uint64_t));
    return test.TestWords(words);
  };
  if (region.z0 < region.z1) testSlice(region.z0, slice);
  for (int32_t z = region.z0; z < region.z1; ++z) {
    testSlice(z + 1, nextSlice);
    for (int32_t y = region.y0; y < region.y1; ++y) {
      const size_t r = static_cast<size_t>(y - region.y0);
      const LaneRun run = slice[r];
      if (run != LaneRun::kMixed && slice[r + 1] == run && nextSlice[r] == run && nextSlice[r + 1] == run) continue;
      const uint64_t rowStart = z * stride.slice + y * stride.row + region.x0 * kLane;
      for (int32_t x = region.x0; x < region.x1;) {
        const uint64_t offset = rowStart + static_cast<uint64_t>(x - region.x0) * kLane;
        if (x + kCornersPerWord <= region.x1) {
          const LaneRun chunk = chunkRun(offset);
          if (chunk != LaneRun::kMixed &&
              CornerColumn(inside, offset + kCornersPerWord * kLane, rows) == ColumnOfRun(chunk)) {
            x += kCornersPerWord;
            continue;
          }
        }
        const int32_t end = std::min(x + kCornersPerWord, region.x1);
        uint8_t lower = CornerColumn(inside, offset, rows);
        for (uint64_t next = offset + kLane; x < end; ++x, next += kLane) {
          const uint8_t upper = CornerColumn(inside, next, rows);
          if (lower != upper || (lower != kEmptyColumn && lower != kFullColumn)) {
            visit(kColumnCubeIndices.index[lower | (upper << 4)], glm::ivec3(x, y, z));
          }
          lower = upper;
        }
      }
    }
    slice.swap(nextSlice);
  }
}

// Visits the cubes of a region of 16-bit voxels whose eight corners do not
// all hold one value: `visit(corners, cube)` gets the corner values (in
// kCubeCorners order) and the cube's voxel coordinates in the raster.
template <typename CubeVisitor>
void ForEachMixedLabelCube(const Raster& raster, const ExtractionRegion& region, CubeVisitor visit) {
  const RasterStrides stride(raster);
  const uint8_t* data = raster.GetData();
  auto valueAt = [data](uint64_t offset) {
    uint16_t value;
    std::memcpy(&value, data + offset, sizeof(value));
    return value;
  };
  // Per column: its value when its four voxels hold one, or kMixed.
  constexpr int32_t kMixed = -1;
  auto columnOf = [&valueAt](uint64_t offset, const ColumnRows& rows) {
    const uint16_t first = valueAt(offset);
    const bool uniform = valueAt(offset + rows[1]) == first && valueAt(offset + rows[2]) == first &&
                         valueAt(offset + rows[3]) == first;
    return uniform ? static_cast<int32_t>(first) : kMixed;
  };
  const ColumnRows rows = {0, stride.row, stride.slice, stride.row + stride.slice};
  auto visitRow = [&](const std::vector<int32_t>& columns, int32_t y, int32_t z) {
    for (int32_t x = region.x0; x < region.x1; ++x) {
      const size_t i = static_cast<size_t>(x - region.x0);
      if (columns[i] != kMixed && columns[i] == columns[i + 1]) continue;
      const uint64_t cube = z * stride.slice + y * stride.row + x * stride.voxel;
      uint16_t corners[8];
      for (int c = 0; c < 8; ++c) {
        corners[c] = valueAt(cube + kCubeCorners[c].x * stride.voxel + rows[kCubeCorners[c].y + 2 * kCubeCorners[c].z]);
      }
      visit(corners, glm::ivec3(x, y, z));
    }
  };
  ForEachCubeRow<int32_t>(raster, region, columnOf, visitRow);
}

// The key of the axis-0 edge whose lower end is `corner`, the lowest of the
// three edges leaving it: ((z * H + y) * W + x) * 3.
// The key grid holds the level and one layer around it: a volume's blocks
// at its low faces walk the zero layer before voxel 0, so that surfaces
// touching those faces close as they do at the high ones.
EdgeKey CornerKey(const glm::ivec3& corner, int32_t width, int32_t height) {
  const uint64_t linear = (static_cast<uint64_t>(corner.z + 1) * static_cast<uint64_t>(height + 2) +
                           static_cast<uint64_t>(corner.y + 1)) *
                              static_cast<uint64_t>(width + 2) +
                          static_cast<uint64_t>(corner.x + 1);
  return linear * 3;
}

// PolygoniseCube's steps, with what they do with the vertices and the
// triangles left to the caller: insert(edge, key, position) for each edge
// whose vertex the cube inserts, in insertion order, and
// append(keys, edges) for each triangle, with the cube's twelve keys and
// the triangle's three edges.
template <typename Insert, typename Append>
void PolygoniseCubeEdges(int cubeIndex, const glm::ivec3& cubeOrigin, const glm::ivec3& levelSize,
                         const glm::ivec3& regionEnd, Insert insert, Append append) {
  const int32_t crossed = kMarchingCubesEdgeTable[cubeIndex & 255];
  if (crossed == 0) return;
  int last = 0;
  if (cubeOrigin.x + 1 == regionEnd.x) last |= kOwnerLastX;
  if (cubeOrigin.y + 1 == regionEnd.y) last |= kOwnerLastY;
  if (cubeOrigin.z + 1 == regionEnd.z) last |= kOwnerLastZ;
  // The cube's twelve keys, each computed once for its vertex and its
  // triangles: GetEdgeKey's sum taken apart into the origin corner's key
  // and the edge's step from it.
  const uint64_t row = 3 * static_cast<uint64_t>(levelSize.x + 2);
  const uint64_t slice = row * static_cast<uint64_t>(levelSize.y + 2);
  const EdgeKey originKey = CornerKey(cubeOrigin, levelSize.x, levelSize.y);
  EdgeKey keys[12];
  for (int edge = 0; edge < 12; ++edge) {
    const CubeEdge& cubeEdge = kCubeEdges[edge];
    keys[edge] = originKey + cubeEdge.lowerEnd.z * slice + cubeEdge.lowerEnd.y * row + 3 * cubeEdge.lowerEnd.x +
                 cubeEdge.axis;
  }
  for (unsigned inserted = kInsertionOrderEdges.crossed[cubeIndex & 255] & kInsertionOrderEdges.owned[last];
       inserted != 0; inserted &= inserted - 1) {
    const int edge = kEdgeInsertionOrder[std::countr_zero(inserted)];
    insert(edge, keys[edge], MarchingCubes::GetEdgeMidpoint(cubeOrigin, edge));
  }
  const auto& corners = kMarchingCubesTriangleTable[cubeIndex & 255];
  for (int i = 0; corners[i] != -1; i += 3) append(keys, &corners[i]);
}

// Triangles a surface through a region has, about, per cube of the
// region's three face areas summed: a ball of half the region's size has
// 1.2, a raster of 128^3 in a field of small blobs less, one in a dense
// field of many bodies (a fifth of the volume inside) 3 to 6, a whole
// volume of 512^3 of small blobs 2.7. Room for this many from the start
// keeps a walk's lists from growing by copies, each copy into fresh
// memory; the room a surface leaves unwritten is never touched, so it
// costs no memory. Five a face cube: the lists of a raster of 128^3 stay
// below the size that goes on huge pages (kHugePageAdviceMinimum), so a
// sparse raster's first touches zero only the small pages it writes.
constexpr uint64_t kReservedTrianglesPerFaceCube = 5;

// The cubes of the region's three face areas summed.
uint64_t FaceCubes(const ExtractionRegion& region) {
  const uint64_t x = static_cast<uint64_t>(std::max(region.x1 - region.x0, 0));
  const uint64_t y = static_cast<uint64_t>(std::max(region.y1 - region.y0, 0));
  const uint64_t z = static_cast<uint64_t>(std::max(region.z1 - region.z0, 0));
  return x * y + y * z + z * x;
}

// The triangles to reserve room for in a walk of `region`, and as many
// vertex insertions (a closed surface has about half as many vertices).
size_t ReservedTriangles(const ExtractionRegion& region) {
  return static_cast<size_t>(kReservedTrianglesPerFaceCube * FaceCubes(region));
}

// A walk's corner places go to the store from this many triangles per face
// cube of a cube as large as its region: below it (a ball has 1.2, a field
// of small blobs 0.7) the weld gained less from them than their list's
// fresh memory cost the walk, and it looks the corners' keys up instead.
// A cube's measure, not the region's own faces: a thin slab's faces are
// mostly its two wide ones, by which a thin slab of a dense raster would
// count as sparse and the weld look its corners' keys up.
constexpr uint64_t kPlacedTrianglesPerFaceCube = 2;

// The cubes of the three face areas of a cube of the region's volume.
double CubeFaceCubes(const ExtractionRegion& region) {
  const double x = std::max(region.x1 - region.x0, 0);
  const double y = std::max(region.y1 - region.y0, 0);
  const double z = std::max(region.z1 - region.z0, 0);
  const double side = std::cbrt(x * y * z);
  return 3.0 * side * side;
}

glm::ivec3 RegionEnd(const ExtractionRegion& region, const glm::ivec3& rasterOffset) {
  return glm::ivec3(region.x1, region.y1, region.z1) + rasterOffset;
}

// One surface's walk of `region`: `walk(polygonise)` visits the crossed
// cubes, each passed to polygonise(cubeIndex, cube) with the cube's raster
// coordinates; a non-empty result is appended to label's slot `copies`
// times (a label listed more than once).
template <typename Walk>
void WalkSingleSurface(const ExtractionRegion& region, const glm::ivec3& rasterOffset, const glm::ivec3& levelSize,
                       RasterResultStore& store, uint16_t label, size_t copies, Walk walk) {
  const glm::ivec3 regionEnd = RegionEnd(region, rasterOffset);
  EdgeVertexMap vertices;
  EdgeTriangleList triangles;
  vertices.Reserve(ReservedTriangles(region));
  triangles.reserve(ReservedTriangles(region));
  AdviseHugePages(triangles.data(), triangles.capacity() * sizeof(EdgeTriangle));
  EntryTriangleList entryTriangles;
  const glm::ivec3 start(region.x0, region.y0, region.z0);
  const glm::ivec3 end(region.x1, region.y1, region.z1);
  // Before a slice's first cube: the room of the triangles and vertices,
  // and what room the walk's other lists are to follow them to (0: none).
  WalkListRoom room(region.z0, region.z1);
  int32_t slice = region.z0 - 1;
  auto roomEntering = [&](int32_t z) -> size_t {
    if (z == slice) return 0;
    slice = z;
    const size_t triangleRoom = room.RoomEnteringSlice(z, triangles.size());
    if (triangleRoom == 0) return 0;
    ReserveOnHugePages(triangles, triangleRoom);
    vertices.ReserveOnHugePages(triangleRoom);
    return triangleRoom;
  };
  if (WalkCornerPlaces::Fits(start, end)) {
    WalkCornerPlaces places(start, end, kCubeEdgeEnds, vertices, triangles);
    walk([&](int cubeIndex, const glm::ivec3& cube) {
      if (const size_t cornerRoom = roomEntering(cube.z)) places.ReserveOnHugePages(cornerRoom);
      places.EnterCube(cube);
      PolygoniseCubeEdges(
          cubeIndex, cube + rasterOffset, levelSize, regionEnd,
          [&](int edge, EdgeKey key, const glm::vec3& position) {
            places.Inserting(edge);
            vertices.Insert(key, position);
          },
          [&](const EdgeKey keys[12], const int edges[3]) {
            triangles.push_back({keys[edges[0]], keys[edges[1]], keys[edges[2]]});
            places.Appended(edges);
          });
    });
    const bool dense = static_cast<double>(triangles.size()) >= kPlacedTrianglesPerFaceCube * CubeFaceCubes(region);
    entryTriangles = places.Finish(vertices, dense);
  } else {
    walk([&](int cubeIndex, const glm::ivec3& cube) {
      roomEntering(cube.z);
      MarchingCubes::PolygoniseCube(vertices, triangles, cubeIndex, cube + rasterOffset, levelSize, regionEnd);
    });
  }
  if (triangles.empty()) return;
  for (size_t copy = 1; copy < copies; ++copy) {
    MarchingCubes::AppendRasterResult(store, vertices, triangles, entryTriangles, label);
  }
  MarchingCubes::AppendRasterResult(store, std::move(vertices), std::move(triangles), std::move(entryTriangles),
                                    label);
}

// Runs walkSlab(walk, region) for every slab of every raster of `walks`
// (its region within its raster, cut as WalkSlabs cuts it for the threads)
// on `threads` threads (0: one a core), the calling one included.
template <typename WalkSlab>
void WalkRastersInSlabs(const std::vector<RasterWalk>& walks, size_t threads, WalkSlab walkSlab) {
  const size_t threadCount = AssemblyThreads::Count(threads, walks.size(), 1);
  struct SlabWalk {
    const RasterWalk* walk;
    ExtractionRegion region;
  };
  std::vector<ExtractionRegion> regions;
  std::vector<int> counts;
  for (const RasterWalk& walk : walks) {
    regions.push_back(RegionWithinRaster(walk.region, *walk.raster));
    counts.push_back(WalkSlabs::Count(static_cast<int32_t>(walks.size()), static_cast<int>(threadCount),
                                      regions.back().z1 - regions.back().z0));
  }
  // Every walk's first slab, then every walk's second, and so on: each
  // slab is thinner than the one before it, so the threads take the
  // thinnest last.
  std::vector<SlabWalk> slabs;
  const int mostSlabs = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  for (int slab = 0; slab < mostSlabs; ++slab) {
    for (size_t w = 0; w < walks.size(); ++w) {
      if (slab >= counts[w]) continue;
      const WalkLayers layers = WalkSlabs::Slab({regions[w].z0, regions[w].z1}, slab, counts[w]);
      ExtractionRegion part = regions[w];
      part.z0 = layers.first;
      part.z1 = layers.last;
      slabs.push_back({&walks[w], part});
    }
  }
  AssemblyThreads::Run(slabs.size(), threadCount, [&](size_t i) { walkSlab(*slabs[i].walk, slabs[i].region); });
}

}  // namespace

NodeBox MarchingCubes::GetChildNodeBox(const NodeBox& box, int child) {
  if (child < 0 || child > 7) {
    VQASSERT(false, "Octree child %d is not 0 to 7", child);
    return box;
  }
  const glm::vec3 mid = (box.min + box.max) * 0.5f;
  NodeBox result = box;
  for (int axis = 0; axis < 3; ++axis) {
    if (child & (1 << axis)) {
      result.min[axis] = mid[axis];
    } else {
      result.max[axis] = mid[axis];
    }
  }
  return result;
}

bool MarchingCubes::BoxesOverlap(const NodeBox& a, const NodeBox& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (a.min[axis] >= b.max[axis] || a.max[axis] <= b.min[axis]) return false;
  }
  return true;
}

NodeBox MarchingCubes::GetRoiInNode(const NodeBox& roi, const NodeBox& node, float nodeSize, bool cut[6]) {
  const bool watertight = ConfigManager::GetBoolVariable("watertight");
  NodeBox result;
  const float inverseSize = 1.0f / nodeSize;
  for (int axis = 0; axis < 3; ++axis) {
    cut[axis] = watertight && WithinClosed(node.min[axis], roi.min[axis], node.max[axis]);
    cut[3 + axis] = watertight && WithinClosed(node.min[axis], roi.max[axis], node.max[axis]);
    result.min[axis] = std::clamp((roi.min[axis] - node.min[axis]) * inverseSize, 0.0f, 1.0f);
    result.max[axis] = std::clamp((roi.max[axis] - node.min[axis]) * inverseSize, 0.0f, 1.0f);
  }
  return result;
}

int32_t MarchingCubes::GetNeighbourNode(int32_t node, int direction) {
  if (direction < 0 || direction > 6) return -1;
  return NeighbourByAxisSet(node, kDirectionAxes[direction]);
}

NeighbourSlab MarchingCubes::GetNeighbourSlab(const glm::ivec3& rasterSize, int direction) {
  if (direction < 0 || direction > 6) return {};
  const int axes = kDirectionAxes[direction];
  NeighbourSlab slab{rasterSize, glm::ivec3(0)};
  for (int axis = 0; axis < 3; ++axis) {
    if (axes & (1 << axis)) {
      slab.size[axis] = 1;
      slab.offset[axis] = rasterSize[axis];
    }
  }
  return slab;
}

void MarchingCubes::ExtractSurface(const Raster& raster, ExtractionRegion region, const glm::ivec3& rasterOffset,
                                   const glm::ivec3& levelSize, RasterResultStore& store,
                                   int32_t channelByteOffset) {
  const uint8_t* data = raster.GetData() + channelByteOffset;
  const ExtractionRegion within = RegionWithinRaster(region, raster);
  // One byte a voxel: the rows are contiguous bytes, tested a word at a time.
  if (raster.GetBytesPerVoxel() == 1) {
    WalkSingleSurface(within, rasterOffset, levelSize, store, 1, 1, [&](auto polygonise) {
      ForEachCrossedLaneCube(raster, within, data, LaneTest<uint8_t>(0, true), polygonise);
    });
    return;
  }
  WalkSingleSurface(within, rasterOffset, levelSize, store, 1, 1, [&](auto polygonise) {
    ForEachCrossedCube(
        raster, within, [data](uint64_t offset) { return static_cast<int>(data[offset] != 0); }, polygonise);
  });
}

void MarchingCubes::ExtractSurfacePerLabel(const Raster& raster, ExtractionRegion region,
                                           const std::vector<uint16_t>& labels, const glm::ivec3& rasterOffset,
                                           const glm::ivec3& levelSize, RasterResultStore& store,
                                           bool labelsAsBits) {
  const ExtractionRegion within = RegionWithinRaster(region, raster);
  // One label (the common request: a single segment) is the walk of its
  // own corner test, sixteen bits a voxel tested a word at a time as the
  // one-byte walk does; its result is appended once a listing.
  const bool oneLabel = !labels.empty() && std::all_of(labels.begin(), labels.end(),
                                                       [&](uint16_t label) { return label == labels.front(); });
  if (oneLabel && !labelsAsBits && raster.GetBytesPerVoxel() == sizeof(uint16_t)) {
    WalkSingleSurface(within, rasterOffset, levelSize, store, labels.front(), labels.size(), [&](auto polygonise) {
      ForEachCrossedLaneCube(raster, within, raster.GetData(), LaneTest<uint16_t>(labels.front(), false), polygonise);
    });
    return;
  }
  // An 8-bit label raster needs no widening for one label: no byte holds a
  // label above 255, which therefore has no surface.
  if (oneLabel && !labelsAsBits && raster.GetBytesPerVoxel() == sizeof(uint8_t)) {
    if (labels.front() > UINT8_MAX) return;
    const LaneTest<uint8_t> test(static_cast<uint8_t>(labels.front()), false);
    WalkSingleSurface(within, rasterOffset, levelSize, store, labels.front(), labels.size(), [&](auto polygonise) {
      ForEachCrossedLaneCube(raster, within, raster.GetData(), test, polygonise);
    });
    return;
  }
  // One walk serves every label: a cube whose eight corners hold one value
  // has no surface for any label, and in the exact test a label no corner
  // holds has none either. Each label still receives its cubes in walk
  // order, so its vertices and triangles are those of a walk of its own.
  LabelSurfaceWalk walk(labels, labelsAsBits);
  const glm::ivec3 regionEnd = RegionEnd(within, rasterOffset);
  ForEachMixedLabelCube(raster, within, [&](const uint16_t* corners, const glm::ivec3& cube) {
    walk.Polygonise(corners, cube + rasterOffset, levelSize, regionEnd);
  });
  walk.AppendTo(store);
}

void MarchingCubes::ExtractSurfaces(const std::vector<RasterWalk>& walks, const glm::ivec3& levelSize,
                                    RasterResultStore& store, int32_t channelByteOffset, size_t threads) {
  WalkRastersInSlabs(walks, threads, [&](const RasterWalk& walk, const ExtractionRegion& region) {
    ExtractSurface(*walk.raster, region, walk.rasterOffset, levelSize, store, channelByteOffset);
  });
}

void MarchingCubes::ExtractSurfacesPerLabel(const std::vector<RasterWalk>& walks, const std::vector<uint16_t>& labels,
                                            const glm::ivec3& levelSize, RasterResultStore& store, bool labelsAsBits,
                                            size_t threads) {
  WalkRastersInSlabs(walks, threads, [&](const RasterWalk& walk, const ExtractionRegion& region) {
    ExtractSurfacePerLabel(*walk.raster, region, labels, walk.rasterOffset, levelSize, store, labelsAsBits);
  });
}

void MarchingCubes::PolygoniseCube(EdgeVertexMap& vertices, EdgeTriangleList& triangles, int cubeIndex,
                                   const glm::ivec3& cubeOrigin, const glm::ivec3& levelSize,
                                   const glm::ivec3& regionEnd) {
  PolygoniseCubeEdges(cubeIndex, cubeOrigin, levelSize, regionEnd,
                      [&](int, EdgeKey key, const glm::vec3& position) { vertices.Insert(key, position); },
                      [&](const EdgeKey keys[12], const int edges[3]) {
                        triangles.push_back({keys[edges[0]], keys[edges[1]], keys[edges[2]]});
                      });
}

EdgeKey MarchingCubes::GetEdgeKey(const glm::ivec3& cubeOrigin, int edge, int32_t width, int32_t height) {
  if (edge < 0 || edge > 11) return ~EdgeKey{0};
  return CornerKey(cubeOrigin + kCubeEdges[edge].lowerEnd, width, height) + kCubeEdges[edge].axis;
}

glm::vec3 MarchingCubes::GetEdgeMidpoint(const glm::ivec3& cubeOrigin, int edge) {
  const glm::vec3 centre = glm::vec3(cubeOrigin) + glm::vec3(0.5f);
  if (edge < 0 || edge > 11) return centre;
  return centre + kCubeEdges[edge].unitMidpoint;
}

void MarchingCubes::AppendRasterResult(RasterResultStore& store, EdgeVertexMap vertices, EdgeTriangleList triangles,
                                       uint16_t label) {
  AppendRasterResult(store, std::move(vertices), std::move(triangles), {}, label);
}

void MarchingCubes::AppendRasterResult(RasterResultStore& store, EdgeVertexMap vertices, EdgeTriangleList triangles,
                                       EntryTriangleList entryTriangles, uint16_t label) {
  // The assembly merges sealed maps; one sealed already stays as it is.
  // Sealing before the lock keeps the other workers' appends waiting less.
  vertices.Seal();
  std::lock_guard<std::mutex> lock(store.mutex);
  if (label == 0 || label > store.SlotCount()) {
    Log(1, "Surface of label %u dropped: the result store has %zu slots", static_cast<unsigned>(label),
        store.SlotCount());
    return;
  }
  store.Append(label - 1u, std::move(vertices), std::move(triangles), std::move(entryTriangles));
}

std::unique_ptr<CaseAreaTable> MarchingCubes::BuildCaseAreaTable(const glm::vec3& voxelSize) {
  auto table = std::make_unique<CaseAreaTable>();
  table->fill(0.0);
  for (int c = 0; c < 256; ++c) {
    const auto& row = kMarchingCubesTriangleTable[c];
    for (int i = 0; row[i] != -1; i += 3) {
      const glm::vec3 m0 = kCubeEdges[row[i]].unitMidpoint;
      const glm::vec3 a = (kCubeEdges[row[i + 1]].unitMidpoint - m0) * voxelSize;
      const glm::vec3 b = (kCubeEdges[row[i + 2]].unitMidpoint - m0) * voxelSize;
      (*table)[c] += 0.5 * static_cast<double>(glm::length(glm::cross(a, b)));
    }
  }
  return table;
}
