#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <glm/geometric.hpp>
#include <glm/ext/vector_int3_sized.hpp>
#include <glm/vector_relational.hpp>

#include "foundation/voxels/imageprocessing/autocount/kdtree.h"
#include "taskmanager/chunkedwork.h"

namespace {

// A climb that keeps moving stops after this many further steps.
constexpr int kClimberLastIteration = 200;
// A climber counts only when it ends on at least this value: the distance
// field reaches it at the centres of objects worth counting.
constexpr uint8_t kClimberKeepValue = 128;
// Linked and grouped positions overlap by more than this.
constexpr float kPeakOverlapThreshold = 0.1f;
// pi / 12 and 4 pi / 3 as floats: the lens and sphere volume factors.
constexpr float kLensVolumeFactor = 0.2617994f;
constexpr float kSphereVolumeFactor = 4.1887903f;
constexpr float kPeakPhaseShare = 0.2f;
// Chunks of a climb per joining thread: enough to even out chunks of
// unequal cost (most of a field is background).
constexpr int kClimberChunksPerThread = 4;

// The raster's voxels as the climb reads them: one byte each, rows and
// slices at fixed distances (a row call per window row would cost more
// than the row's few bytes).
struct ClimberField {
  const uint8_t* data = nullptr;
  uint64_t row = 0;
  uint64_t slice = 0;
  uint64_t length = 0;
  glm::ivec3 size{0};

  explicit ClimberField(const Raster& raster)
      : data(raster.GetData()),
        row(raster.GetScanLineSizeAligned()),
        slice(raster.GetScanLineSizeAligned() * uint64_t(raster.GetSize().y)),
        length(raster.GetLength()),
        size(raster.GetSize()) {}
  const uint8_t* Row(int y, int z) const { return data + uint64_t(z) * slice + uint64_t(y) * row; }
  uint8_t At(const glm::ivec3& at) const { return Row(at.y, at.z)[at.x]; }
};

// The highest value of a climber's window and the sum and number of the
// voxel positions holding it.
struct ClimberWindowPeak {
  uint8_t highest = 0;
  glm::i64vec3 sum{0};
  int64_t count = 0;
};

// One pass over the window [low, high): a row below the highest so far is
// skipped after its maximum, a higher row restarts the sums.
ClimberWindowPeak ScanClimberWindowByVoxel(const ClimberField& field, const glm::ivec3& low, const glm::ivec3& high) {
  ClimberWindowPeak peak;
  for (int z = low.z; z < high.z; ++z) {
    for (int y = low.y; y < high.y; ++y) {
      const uint8_t* row = field.Row(y, z);
      const uint8_t rowHighest = *std::max_element(row + low.x, row + high.x);
      if (rowHighest < peak.highest) continue;
      if (rowHighest > peak.highest) peak = ClimberWindowPeak{rowHighest};
      int64_t rowCount = 0;
      for (int x = low.x; x < high.x; ++x) {
        if (row[x] != rowHighest) continue;
        peak.sum.x += x;
        ++rowCount;
      }
      peak.sum.y += int64_t(y) * rowCount;
      peak.sum.z += int64_t(z) * rowCount;
      peak.count += rowCount;
    }
  }
  return peak;
}

// Window rows of up to this many voxels are read 16 bytes at a time.
constexpr int kClimberVectorWidth = 16;

// The number of bits set in a byte and the sum of their positions (a
// plateau's row may hold the highest value many times).
struct ClimberBits {
  int32_t count = 0;
  int32_t positions = 0;
};
constexpr std::array<ClimberBits, 256> kClimberByteBits = [] {
  std::array<ClimberBits, 256> bits{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      if ((byte >> bit & 1) == 0) continue;
      ++bits[byte].count;
      bits[byte].positions += bit;
    }
  }
  return bits;
}();

// The same peak with each window row read as one 16-byte vector: the
// highest value over all rows first, then the positions holding it. The
// bytes past the row's end are masked out; the caller makes sure that
// reading them stays inside the buffer.
ClimberWindowPeak ScanClimberWindowByRow(const ClimberField& field, const glm::ivec3& low, const glm::ivec3& high) {
  const int width = high.x - low.x;
  const __m128i lanes = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(width)),
                                       _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const auto rowVector = [&](int y, int z) {
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field.Row(y, z) + low.x)), lanes);
  };
  __m128i highest = _mm_setzero_si128();
  for (int z = low.z; z < high.z; ++z)
    for (int y = low.y; y < high.y; ++y) highest = _mm_max_epu8(highest, rowVector(y, z));
  highest = _mm_max_epu8(highest, _mm_srli_si128(highest, 8));
  highest = _mm_max_epu8(highest, _mm_srli_si128(highest, 4));
  highest = _mm_max_epu8(highest, _mm_srli_si128(highest, 2));
  highest = _mm_max_epu8(highest, _mm_srli_si128(highest, 1));
  ClimberWindowPeak peak{static_cast<uint8_t>(_mm_cvtsi128_si32(highest))};
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(peak.highest));
  const uint32_t inRow = (1u << width) - 1u;
  for (int z = low.z; z < high.z; ++z) {
    for (int y = low.y; y < high.y; ++y) {
      const uint32_t holding = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(rowVector(y, z), wanted))) & inRow;
      if (holding == 0) continue;
      const ClimberBits low8 = kClimberByteBits[holding & 0xFFu];
      const ClimberBits high8 = kClimberByteBits[holding >> 8];
      const int64_t rowCount = low8.count + high8.count;
      peak.sum.x += int64_t(low.x) * rowCount + low8.positions + high8.positions + 8 * high8.count;
      peak.sum.y += int64_t(y) * rowCount;
      peak.sum.z += int64_t(z) * rowCount;
      peak.count += rowCount;
    }
  }
  return peak;
}

ClimberWindowPeak ScanClimberWindow(const ClimberField& field, const glm::ivec3& low, const glm::ivec3& high) {
  // The last row read lies last in the buffer.
  const bool vectorFits = high.x - low.x <= kClimberVectorWidth &&
                          uint64_t(field.Row(high.y - 1, high.z - 1) - field.data) + uint64_t(low.x) +
                                  kClimberVectorWidth <= field.length;
  return vectorFits ? ScanClimberWindowByRow(field, low, high) : ScanClimberWindowByVoxel(field, low, high);
}

// The end voxel of a climb from `start` with window half-size `stride`.
glm::ivec3 ClimbFrom(const ClimberField& field, glm::ivec3 start, const glm::ivec3& stride) {
  for (int iteration = 0;; ++iteration) {
    const glm::ivec3 low = glm::max(glm::ivec3(0), start - stride);
    const glm::ivec3 high = glm::min(field.size, start + stride + 1);
    const ClimberWindowPeak peak = ScanClimberWindow(field, low, high);
    // The sums are whole numbers well below 2^53: the mean is exact.
    const glm::dvec3 mean = glm::dvec3(peak.sum) / static_cast<double>(peak.count);
    const glm::ivec3 next(std::lround(mean.x), std::lround(mean.y), std::lround(mean.z));
    if (next == start || iteration >= kClimberLastIteration) return next;
    start = next;
  }
}

// The window of the climber starting at start number `index` along one
// axis: [index x stride - stride, index x stride + stride], cut at the raster.
std::pair<int, int> ClimberWindowAlong(int index, int stride, int size) {
  return {std::max(0, (index - 1) * stride), std::min(size, (index + 1) * stride + 1)};
}

// Per climber start (x fastest over the grid of starts): whether its first
// window holds a value that is not zero. Most of a field is background,
// where a whole window of zeros is its own mean and the climber stays on a
// 0; these are found axis by axis (rows, then columns of rows, then slabs)
// instead of reading every window.
struct ClimberStartWindows {
  glm::ivec3 starts{0};
  std::vector<uint8_t> holdsData;

  bool HoldsData(const glm::ivec3& number) const {
    return holdsData[(size_t(number.z) * starts.y + number.y) * starts.x + number.x] != 0;
  }
};

// Whether any of the `length` voxels of a row is not zero, 16 at a time:
// most rows of a field are background.
bool RowHoldsData(const uint8_t* row, int length) {
  __m128i any = _mm_setzero_si128();
  int x = 0;
  for (; x + kClimberVectorWidth <= length; x += kClimberVectorWidth)
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) return true;
  return std::any_of(row + x, row + length, [](uint8_t value) { return value != 0; });
}

// Per row (y, z) and start along x: whether the start's window along the
// row holds a value that is not zero; (starts.x, size.y, size.z), x fastest.
// Slabs of slices run as chunks.
std::vector<uint8_t> RowWindowsHoldingData(const Raster& raster, int stride, int starts, TaskManager* pool,
                                           int helpers) {
  const glm::ivec3 size = raster.GetSize();
  std::vector<uint8_t> rows(size_t(starts) * size.y * size.z, 0);
  const int slabs = std::min(size.z, (helpers + 1) * kClimberChunksPerThread);
  ChunkedWork::Run(pool, helpers, slabs, [&](int slab) {
    std::vector<int32_t> before(size_t(size.x) + 1, 0);  // voxels not zero before x
    for (int z = slab * size.z / slabs; z < (slab + 1) * size.z / slabs; ++z) {
      for (int y = 0; y < size.y; ++y) {
        const uint8_t* row = raster.GetScanLinePtr(y, z);
        if (!RowHoldsData(row, size.x)) continue;
        for (int x = 0; x < size.x; ++x) before[x + 1] = before[x] + int32_t(row[x] != 0);
        uint8_t* windows = rows.data() + (size_t(z) * size.y + y) * starts;
        for (int i = 0; i < starts; ++i) {
          const auto [low, high] = ClimberWindowAlong(i, stride, size.x);
          windows[i] = uint8_t(before[high] != before[low]);
        }
      }
    }
  });
  return rows;
}

// Flags laid out (inner, length, outer), inner fastest, joined over the
// windows of `starts` starts along the middle axis: (inner, starts, outer).
std::vector<uint8_t> JoinWindowsAlong(const std::vector<uint8_t>& flags, size_t inner, int length, size_t outer,
                                      int stride, int starts) {
  std::vector<uint8_t> joined(inner * size_t(starts) * outer, 0);
  for (size_t o = 0; o < outer; ++o) {
    for (int j = 0; j < starts; ++j) {
      uint8_t* into = joined.data() + (o * size_t(starts) + size_t(j)) * inner;
      const auto [low, high] = ClimberWindowAlong(j, stride, length);
      for (int t = low; t < high; ++t) {
        const uint8_t* from = flags.data() + (o * size_t(length) + size_t(t)) * inner;
        for (size_t i = 0; i < inner; ++i) into[i] |= from[i];
      }
    }
  }
  return joined;
}

ClimberStartWindows FindWindowsHoldingData(const Raster& raster, const glm::ivec3& stride, TaskManager* pool,
                                           int helpers) {
  const glm::ivec3 size = raster.GetSize();
  const glm::ivec3 starts = (size + stride - 1) / stride;
  const std::vector<uint8_t> rows = RowWindowsHoldingData(raster, stride.x, starts.x, pool, helpers);
  const std::vector<uint8_t> columns =
      JoinWindowsAlong(rows, size_t(starts.x), size.y, size_t(size.z), stride.y, starts.y);
  return {starts, JoinWindowsAlong(columns, size_t(starts.x) * starts.y, size.z, 1, stride.z, starts.z)};
}

// 0 and -0 are one position.
std::tuple<float, float, float> PeakKey(const glm::vec3& position) {
  return {position.x + 0.0f, position.y + 0.0f, position.z + 0.0f};
}

struct PeakEdge {
  size_t from, to;
  float weight;
};

}  // namespace

PeakClimber::PeakClimber(const glm::vec3& voxelSize, const glm::vec3& kernelExtent, int32_t asynchronous)
    : m_voxelSize(voxelSize), m_kernelExtent(kernelExtent), m_asynchronous(asynchronous) {}

glm::ivec3 PeakClimber::ClimberStride(const glm::vec3& kernelExtent, const glm::vec3& levelScale) {
  return glm::ivec3(glm::floor(glm::max(kernelExtent, levelScale) / levelScale));
}

float PeakClimber::SphereOverlap(float distance, float radius) {
  if (distance >= 2.0f * radius) return 0.0f;
  if (distance == 0.0f) return 1.0f;
  const float gap = 2.0f * radius - distance;
  const float lens = (4.0f * radius + distance) * kLensVolumeFactor * gap * gap;
  const float spheres = radius * kSphereVolumeFactor * radius * (radius + radius);
  return lens / (spheres - lens);
}

std::vector<glm::vec3> PeakClimber::ClimbRaster(const Raster& raster, const glm::vec3& regionCentre,
                                                const glm::vec3& levelScale, TaskManager* pool, int helpers) const {
  const glm::ivec3 size = raster.GetSize();
  if (!raster.Valid() || raster.GetDataType() != Raster::R8 || size.x <= 0 || size.y <= 0 || size.z <= 0) return {};
  const glm::ivec3 stride = glm::max(ClimberStride(m_kernelExtent, levelScale), glm::ivec3(1));
  const glm::vec3 halfSize = glm::vec3(size) * 0.5f;
  const ClimberStartWindows windows = FindWindowsHoldingData(raster, stride, pool, helpers);
  const ClimberField field(raster);
  // Runs of starts along x, the outermost loop, each with its own ends,
  // joined in order afterwards.
  const int runs = std::min(windows.starts.x, (helpers + 1) * kClimberChunksPerThread);
  std::vector<std::vector<glm::vec3>> runEnds(static_cast<size_t>(runs));
  ChunkedWork::Run(pool, helpers, runs, [&](int run) {
    std::vector<glm::vec3>& ends = runEnds[size_t(run)];
    for (int i = run * windows.starts.x / runs; i < (run + 1) * windows.starts.x / runs; ++i) {
      const int x = i * stride.x;
      for (int y = 0; y < size.y; y += stride.y) {
        for (int z = 0; z < size.z; z += stride.z) {
          const glm::ivec3 start(x, y, z);
          const bool inside = glm::all(glm::greaterThanEqual(start - stride, glm::ivec3(0))) &&
                              glm::all(glm::lessThanEqual(start + stride + 1, size));
          // A window cut at the raster's face has its mean off the start.
          if (inside && !windows.HoldsData(start / stride)) continue;
          const glm::ivec3 end = ClimbFrom(field, start, stride);
          if (field.At(end) < kClimberKeepValue) continue;
          ends.push_back(((glm::vec3(end) + 0.5f) - halfSize) * m_voxelSize * levelScale + regionCentre);
        }
      }
    }
  });
  std::vector<glm::vec3> ends;
  for (const std::vector<glm::vec3>& part : runEnds) ends.insert(ends.end(), part.begin(), part.end());
  return ends;
}

void PeakClimber::StartProgressPhase(uint64_t total, float baseStep) {
  m_progressBase = m_progressBase + baseStep;
  m_progressStep = 0;
  m_progressTotal = total;
}

float PeakClimber::GetProgress() const {
  const uint64_t total = m_progressTotal;
  const float done = total == 0 ? 0.0f : static_cast<float>(m_progressStep) / static_cast<float>(total);
  return m_progressBase + kPeakPhaseShare * done;
}

std::vector<glm::vec3> PeakClimber::CollectPeaks(const std::vector<glm::vec3>& ends) {
  // Distinct positions in order of first appearance, with their counts.
  std::map<std::tuple<float, float, float>, size_t> numbers;
  std::vector<glm::vec3> positions;
  std::vector<float> counts;
  for (const glm::vec3& end : ends) {
    const auto [at, added] = numbers.emplace(PeakKey(end), positions.size());
    if (added) {
      positions.push_back(end + 0.0f);
      counts.push_back(0.0f);
    }
    counts[at->second] += 1.0f;
  }
  const size_t distinct = positions.size();
  std::vector<KdTree::Point> points;
  points.reserve(distinct);
  for (const glm::vec3& p : positions) points.push_back({p.x, p.y, p.z});
  const KdTree tree = KdTree::Build(std::move(points));

  // The kernel is in voxels, the positions in world units.
  const float radius = m_kernelExtent.x * m_voxelSize.x;
  m_progressTotal = distinct;
  std::vector<std::vector<uint64_t>> neighbours(distinct);
  for (size_t i = 0; i < distinct; ++i) {
    const glm::vec3& p = positions[i];
    neighbours[i] = tree.RadiusSearchIndices({p.x, p.y, p.z}, 2.0 * static_cast<double>(radius));
    ++m_progressStep;
  }

  StartProgressPhase(distinct, kPeakPhaseShare);
  std::vector<PeakEdge> edges;
  for (size_t h = 0; h < distinct; ++h) {
    for (const uint64_t l : neighbours[h]) {
      if (l == h) continue;
      const float weight = SphereOverlap(glm::distance(positions[h], positions[l]), radius);
      if (weight > kPeakOverlapThreshold) edges.push_back({h, static_cast<size_t>(l), weight});
    }
    ++m_progressStep;
  }

  StartProgressPhase(edges.size(), kPeakPhaseShare);
  std::vector<float> scores = counts;
  for (const PeakEdge& edge : edges) {
    scores[edge.from] += counts[edge.to] * edge.weight;
    scores[edge.to] += counts[edge.from] * edge.weight;
    ++m_progressStep;
  }
  std::vector<size_t> byScore(distinct);
  for (size_t i = 0; i < distinct; ++i) byScore[i] = i;
  std::stable_sort(byScore.begin(), byScore.end(), [&scores](size_t a, size_t b) { return scores[a] > scores[b]; });

  StartProgressPhase(distinct, kPeakPhaseShare);
  std::vector<bool> used(distinct, false);
  std::vector<std::vector<size_t>> groups;
  for (const size_t s : byScore) {
    if (!used[s]) {
      std::vector<size_t>& group = groups.emplace_back();
      for (const uint64_t n : neighbours[s]) {
        const float t = glm::distance(positions[n], positions[s]);
        if (t < 2.0f * radius && (t == 0.0f || SphereOverlap(t, radius) > kPeakOverlapThreshold)) {
          group.push_back(static_cast<size_t>(n));
          used[n] = true;
        }
      }
    }
    ++m_progressStep;
  }

  StartProgressPhase(groups.size(), kPeakPhaseShare);
  std::vector<glm::vec3> centres;
  if (groups.empty()) {
    m_progressTotal = 1;
    m_progressStep = 1;
    return centres;
  }
  for (const std::vector<size_t>& group : groups) {
    float total = 0.0f;
    for (const size_t member : group) total += counts[member];
    // Only an extent below the documented minimum leaves a group empty.
    if (total == 0.0f) continue;
    glm::vec3 centre(0.0f);
    for (const size_t member : group) centre += positions[member] * (counts[member] * (1.0f / total));
    centres.push_back(centre);
    ++m_progressStep;
  }
  return centres;
}
