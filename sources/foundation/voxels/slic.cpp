/*
 * Groups the seed voxels of an image into supervoxels, compact pieces of similar intensity
 * numbered from 1. SLIC checks the inputs and drives a SlicRegion in a fixed order: PlaceCentres
 * lays starting centres on a grid, Iterate assigns seeds to near centres and moves the centres to
 * the means of their seeds, and ConnectedLabels turns the clusters into final labels. These stages
 * share per-voxel arrays indexed by Voxel, and the step found while placing centres both bounds
 * the search and scales distances. SeedsInWindow stands apart and makes a seed mask of the kind
 * SLIC takes.
 */
#include "foundation/voxels/slic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqbase/nqlog.h"

namespace {

// The limit for each of the two phases, so at most 20 passes in all.
constexpr int kIterations = 10;
// The highest value a 16-bit label raster holds; 0 is kept for voxels that are not seeds.
constexpr int kMaxLabel = 65535;
// Pieces below this share of the mean number of seeds per centre join a labelled neighbour.
constexpr double kMinSizeFactor = 0.5;
// Attempts at a grid spacing that gives the asked number of centres.
constexpr int kGridAttempts = 8;
constexpr double kGridTolerance = 0.05;
// Both marks are negative, so they can't be mistaken for a final label, which is above 0, or for a
// non-seed, which is 0. In m_label this one means that no centre reached the voxel.
constexpr int32_t kUnvisited = -1;
constexpr int32_t kInPiece = -2;

// Centres: position (x, y, z) then the channels, one row each.
struct Centres {
  // 4 plus the channel count once centres are placed. The last entry is the voxel count in the
  // sums of MoveCentres, which share this layout; in the centres themselves it stays 0.
  int stride = 0;
  std::vector<double> values;
  size_t Count() const { return stride > 0 ? values.size() / static_cast<size_t>(stride) : 0; }
  double* Row(size_t k) { return values.data() + k * static_cast<size_t>(stride); }
};

// The region's seeds, their intensities and the clustering's working
// arrays, one entry per voxel (x fastest, rows unpadded).
class SlicRegion {
 public:
  SlicRegion(const Raster& image, const Raster& seeds, const glm::vec3& voxelSize, float compactness);
  bool HasSeeds() const { return m_seedCount > 0; }
  void PlaceCentres(int segmentCount);
  // One pass of assignment and update; false when no seed changed its centre.
  bool Iterate(bool withIntensity);
  Raster ConnectedLabels();

 private:
  size_t Voxel(int x, int y, int z) const {
    return (static_cast<size_t>(z) * m_size.y + static_cast<size_t>(y)) * m_size.x + static_cast<size_t>(x);
  }
  void ReadSeeds(const Raster& image, const Raster& seeds, float compactness);
  // The number of cells holding seeds in a grid of spacing `step` laid
  // from the seeds' lowest corner.
  size_t CountCells(double step) const;
  // One centre at the mean of the seeds of each such cell.
  void CentresOfCells(double step);
  // The step of the distance: of each centre's nearest neighbour (among
  // the centres of nearby cells) the offset per axis, averaged over the
  // centres, and its largest component; `spacing` when no centre has a
  // neighbour.
  double NearestCentreStep(const std::vector<int32_t>& slot, const glm::ivec3& cells, double spacing);
  void Assign(size_t k, bool withIntensity);
  void MoveCentres();
  // Gives the 6-connected piece of one label that starts at `start` a
  // final label; `next` is the next label free.
  void LabelPiece(size_t start, size_t minSize, int32_t& next, std::vector<int32_t>& out,
                  std::vector<size_t>& piece) const;

  glm::ivec3 m_size{0};
  // Weighs voxel offsets in the distance: with a size of (1, 1, 3) an offset along z counts three
  // times as far. Centres, the search box and m_step are in voxels.
  glm::dvec3 m_spacing{1.0};
  int m_channels = 1;
  size_t m_seedCount = 0;
  // The box around the seeds, both corners included; it means something only when there is a seed.
  glm::ivec3 m_low{0};
  glm::ivec3 m_high{0};
  std::vector<uint8_t> m_isSeed;
  // Intensities brought to 0 to 1 and already divided by the compactness, channels side by side.
  std::vector<float> m_features;
  // The distance to the best centre found so far in the current pass.
  std::vector<float> m_distance;
  // The row of each seed's centre, not the label that is finally written.
  std::vector<int32_t> m_label;
  std::vector<int32_t> m_previous;
  Centres m_centres;
  double m_step = 1.0;
};

// Integer samples of 1, 2 or 4 bytes and single-precision floats.
bool IsReadableType(Raster::DataType type) {
  // Leans on the order of the enum, as ReadSample does: types from RF up are read as floats, those
  // from RHF up are turned away.
  return type < Raster::RHF && Raster::GetSampleSize(type) != 0;
}

double ReadSample(const uint8_t* sample, Raster::DataType type) {
  if (type >= Raster::RF) {
    float value;
    std::memcpy(&value, sample, sizeof value);
    return value;
  }
  switch (Raster::GetSampleSize(type)) {
    case 1:
      return *sample;
    case 2: {
      uint16_t value;
      std::memcpy(&value, sample, sizeof value);
      return value;
    }
    // Any other size is read as four bytes, so a type must have passed IsReadableType before it
    // gets here.
    default: {
      uint32_t value;
      std::memcpy(&value, sample, sizeof value);
      return value;
    }
  }
}

// The lowest and highest sample of the whole image, over all channels:
// intensities are compared on that range brought to 0 to 1.
glm::dvec2 SampleRange(const Raster& image) {
  const glm::ivec3 size = image.GetSize();
  const Raster::DataType type = image.GetDataType();
  const size_t sampleSize = static_cast<size_t>(Raster::GetSampleSize(type));
  const size_t samples = static_cast<size_t>(size.x) * Raster::GetChannelCount(type);
  glm::dvec2 range(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      const uint8_t* const row = image.GetScanLinePtr(y, z);
      for (size_t i = 0; i < samples; ++i) {
        const double value = ReadSample(row + i * sampleSize, type);
        range = glm::dvec2(std::min(range.x, value), std::max(range.y, value));
      }
    }
  }
  return range;
}

bool UsableInputs(const Raster& image, const Raster& seeds, const glm::vec3& voxelSize, float compactness,
                  int segmentCount) {
  if (!image.Valid() || !seeds.Valid()) return false;
  // ReadSeeds reads the marks as one byte per voxel and indexes both rasters with the same
  // coordinates.
  if (image.GetSize() != seeds.GetSize() || seeds.GetDataType() != Raster::R8) return false;
  if (!IsReadableType(image.GetDataType())) return false;
  // Written as a negation so that NaN is refused too.
  if (!(compactness > 0.0f) || segmentCount < 1) return false;
  return voxelSize.x > 0.0f && voxelSize.y > 0.0f && voxelSize.z > 0.0f;
}

}  // namespace

SlicRegion::SlicRegion(const Raster& image, const Raster& seeds, const glm::vec3& voxelSize, float compactness)
    : m_size(image.GetSize()), m_spacing(voxelSize), m_channels(Raster::GetChannelCount(image.GetDataType())) {
  ReadSeeds(image, seeds, compactness);
}

void SlicRegion::ReadSeeds(const Raster& image, const Raster& seeds, float compactness) {
  const size_t voxels = static_cast<size_t>(m_size.x) * m_size.y * m_size.z;
  m_isSeed.assign(voxels, 0);
  m_features.assign(voxels * static_cast<size_t>(m_channels), 0.0f);
  const Raster::DataType type = image.GetDataType();
  const size_t sampleSize = static_cast<size_t>(Raster::GetSampleSize(type));
  const size_t voxelBytes = image.GetBytesPerVoxel();
  const glm::dvec2 range = SampleRange(image);
  // Samples of 100 to 300 with compactness 0.5 become 0 to 2, so a greater compactness makes
  // intensity count for less. A flat image gets scale 0, which makes every feature 0 instead of
  // dividing by zero.
  const double scale = range.y > range.x ? 1.0 / ((range.y - range.x) * compactness) : 0.0;
  // The corners start inverted, so the first seed sets both.
  m_low = m_size;
  m_high = glm::ivec3(-1);
  for (int z = 0; z < m_size.z; ++z) {
    for (int y = 0; y < m_size.y; ++y) {
      const uint8_t* const marks = seeds.GetScanLinePtr(y, z);
      const uint8_t* const row = image.GetScanLinePtr(y, z);
      for (int x = 0; x < m_size.x; ++x) {
        if (marks[x] == 0) continue;
        const size_t i = Voxel(x, y, z);
        m_isSeed[i] = 1;
        for (int c = 0; c < m_channels; ++c)
          m_features[i * m_channels + c] =
              static_cast<float>((ReadSample(row + x * voxelBytes + c * sampleSize, type) - range.x) * scale);
        m_low = glm::min(m_low, glm::ivec3(x, y, z));
        m_high = glm::max(m_high, glm::ivec3(x, y, z));
        ++m_seedCount;
      }
    }
  }
  m_distance.assign(voxels, 0.0f);
  m_label.assign(voxels, kUnvisited);
  m_previous.assign(voxels, kUnvisited);
}

size_t SlicRegion::CountCells(double step) const {
  // Seeds spanning 10 voxels with step 4 give floor(9 / 4) + 1 = 3 cells, and the last seed falls
  // in cell 2. A step of at least 1 keeps the grid no larger than the box.
  const glm::ivec3 cells = glm::ivec3(glm::floor(glm::dvec3(m_high - m_low) / step)) + 1;
  std::vector<uint8_t> used(static_cast<size_t>(cells.x) * cells.y * cells.z, 0);
  size_t count = 0;
  for (int z = m_low.z; z <= m_high.z; ++z) {
    const size_t cz = static_cast<size_t>((z - m_low.z) / step);
    for (int y = m_low.y; y <= m_high.y; ++y) {
      const size_t cy = static_cast<size_t>((y - m_low.y) / step);
      for (int x = m_low.x; x <= m_high.x; ++x) {
        if (m_isSeed[Voxel(x, y, z)] == 0) continue;
        const size_t cell = (cz * cells.y + cy) * cells.x + static_cast<size_t>((x - m_low.x) / step);
        count += used[cell] == 0 ? 1 : 0;
        used[cell] = 1;
      }
    }
  }
  return count;
}

void SlicRegion::PlaceCentres(int segmentCount) {
  const double wanted = std::min<double>(segmentCount, kMaxLabel);
  // The spacing if seeds filled their cells: 8000 seeds for 8 centres give a step of 10. Scattered
  // seeds occupy more cells than that, so the loop corrects the step by counting.
  double step = std::max(1.0, std::cbrt(static_cast<double>(m_seedCount) / wanted));
  double best = step;
  double bestError = std::numeric_limits<double>::infinity();
  for (int attempt = 0; attempt < kGridAttempts; ++attempt) {
    const double count = static_cast<double>(CountCells(step));
    const double error = std::abs(count - wanted) / wanted;
    // The last attempt need not be the closest, so the best is kept; of two equally close steps
    // the wider wins.
    if (error < bestError || (error == bestError && step > best)) {
      best = step;
      bestError = error;
    }
    // At step 1 each seed has its own cell, so a count that is still too low can't be raised.
    if (error <= kGridTolerance || (step == 1.0 && count < wanted)) break;
    // Occupied cells shrink roughly with the cube of the step: 64 cells where 8 are wanted double
    // it.
    step = std::max(1.0, step * std::cbrt(count / wanted));
  }
  CentresOfCells(best);
}

void SlicRegion::CentresOfCells(double step) {
  const glm::ivec3 cells = glm::ivec3(glm::floor(glm::dvec3(m_high - m_low) / step)) + 1;
  // Maps each grid cell to its centre, so that empty cells get none and NearestCentreStep can look
  // up neighbours.
  std::vector<int32_t> slot(static_cast<size_t>(cells.x) * cells.y * cells.z, kUnvisited);
  m_centres.stride = 4 + m_channels;
  m_centres.values.clear();
  for (int z = m_low.z; z <= m_high.z; ++z) {
    for (int y = m_low.y; y <= m_high.y; ++y) {
      for (int x = m_low.x; x <= m_high.x; ++x) {
        const size_t i = Voxel(x, y, z);
        if (m_isSeed[i] == 0) continue;
        const glm::ivec3 cell = glm::ivec3(glm::dvec3(glm::ivec3(x, y, z) - m_low) / step);
        int32_t& k = slot[(static_cast<size_t>(cell.z) * cells.y + cell.y) * cells.x + cell.x];
        if (k == kUnvisited) {
          k = static_cast<int32_t>(m_centres.Count());
          m_centres.values.resize(m_centres.values.size() + m_centres.stride, 0.0);
        }
        // These first labels let MoveCentres fill the zeroed rows, and the first pass is compared
        // with them.
        m_label[i] = k;
      }
    }
  }
  // Must come before the step is measured, which reads the centres' positions.
  MoveCentres();
  m_step = NearestCentreStep(slot, cells, step);
}

double SlicRegion::NearestCentreStep(const std::vector<int32_t>& slot, const glm::ivec3& cells, double spacing) {
  // A neighbouring cell may be empty, and a mean may lie anywhere in its cell, so cells up to two
  // away are searched on each axis.
  constexpr int kReach = 2;
  glm::dvec3 sum(0.0);
  size_t counted = 0;
  for (int z = 0; z < cells.z; ++z) {
    for (int y = 0; y < cells.y; ++y) {
      for (int x = 0; x < cells.x; ++x) {
        const int32_t k = slot[(static_cast<size_t>(z) * cells.y + y) * cells.x + x];
        if (k == kUnvisited) continue;
        const glm::dvec3 centre(m_centres.Row(k)[0], m_centres.Row(k)[1], m_centres.Row(k)[2]);
        const glm::ivec3 low = glm::max(glm::ivec3(x, y, z) - kReach, glm::ivec3(0));
        const glm::ivec3 high = glm::min(glm::ivec3(x, y, z) + kReach, cells - 1);
        double nearest = std::numeric_limits<double>::infinity();
        glm::dvec3 offset(0.0);
        for (int nz = low.z; nz <= high.z; ++nz) {
          for (int ny = low.y; ny <= high.y; ++ny) {
            for (int nx = low.x; nx <= high.x; ++nx) {
              const int32_t other = slot[(static_cast<size_t>(nz) * cells.y + ny) * cells.x + nx];
              if (other == kUnvisited || other == k) continue;
              const glm::dvec3 d = glm::dvec3(m_centres.Row(other)[0], m_centres.Row(other)[1],
                                              m_centres.Row(other)[2]) - centre;
              const double distance = d.x * d.x + d.y * d.y + d.z * d.z;
              if (distance < nearest) {
                nearest = distance;
                offset = glm::abs(d);
              }
            }
          }
        }
        // An isolated centre has no offset to give and is left out of the average.
        if (nearest == std::numeric_limits<double>::infinity()) continue;
        sum += offset;
        ++counted;
      }
    }
  }
  if (counted == 0) return spacing;
  const glm::dvec3 mean = sum / static_cast<double>(counted);
  // A mean offset of (3, 4, 1) gives a step of 4. The result must be above 0, as Assign divides by
  // its square.
  const double step = std::max({mean.x, mean.y, mean.z});
  return step > 0.0 ? step : spacing;
}

// Offers centre k to the seeds in a box of two steps each way; a seed keeps the nearest centre
// offered so far. This relies on Iterate having set all distances to infinity before the first
// centre.
void SlicRegion::Assign(size_t k, bool withIntensity) {
  const double* const centre = m_centres.Row(k);
  const double reach = 2.0 * m_step;
  const glm::ivec3 low = glm::max(glm::ivec3(glm::dvec3(centre[0], centre[1], centre[2]) - reach), glm::ivec3(0));
  // The upper corner is exclusive: a centre at 10 with step 3 covers voxels 4 to 16.
  const glm::ivec3 high =
      glm::min(glm::ivec3(glm::dvec3(centre[0], centre[1], centre[2]) + reach) + 1, m_size);
  // Puts position on a scale comparable with intensity: at voxel size 1 an offset of one step adds
  // 1, while a full-range difference in one channel at compactness 0.5 adds 4.
  const float weight = static_cast<float>(1.0 / (m_step * m_step));
  // Holds at most four channels.
  std::array<float, 4> intensity{};
  for (int c = 0; c < m_channels; ++c) intensity[c] = static_cast<float>(centre[3 + c]);
  for (int z = low.z; z < high.z; ++z) {
    const double dz = m_spacing.z * (centre[2] - z);
    for (int y = low.y; y < high.y; ++y) {
      const double dy = m_spacing.y * (centre[1] - y);
      const float planeDistance = static_cast<float>(dz * dz + dy * dy);
      size_t i = Voxel(low.x, y, z);
      for (int x = low.x; x < high.x; ++x, ++i) {
        if (m_isSeed[i] == 0) continue;
        const float dx = static_cast<float>(m_spacing.x * (centre[0] - x));
        float distance = (planeDistance + dx * dx) * weight;
        if (withIntensity) {
          for (int c = 0; c < m_channels; ++c) {
            const float d = m_features[i * m_channels + c] - intensity[c];
            distance += d * d;
          }
        }
        // On equal distances the centre with the lower index keeps the seed.
        if (distance < m_distance[i]) {
          m_distance[i] = distance;
          m_label[i] = static_cast<int32_t>(k);
        }
      }
    }
  }
}

void SlicRegion::MoveCentres() {
  const size_t count = m_centres.Count();
  std::vector<double> sums(count * m_centres.stride, 0.0);
  for (int z = 0; z < m_size.z; ++z) {
    for (int y = 0; y < m_size.y; ++y) {
      size_t i = Voxel(0, y, z);
      for (int x = 0; x < m_size.x; ++x, ++i) {
        // Seeds that no centre reached belong to no mean.
        if (m_isSeed[i] == 0 || m_label[i] < 0) continue;
        double* const sum = sums.data() + static_cast<size_t>(m_label[i]) * m_centres.stride;
        sum[0] += x;
        sum[1] += y;
        sum[2] += z;
        for (int c = 0; c < m_channels; ++c) sum[3 + c] += m_features[i * m_channels + c];
        sum[3 + m_channels] += 1.0;
      }
    }
  }
  // The intensity means move with the positions in passes that ignore
  // them too, so the passes with them start from the centres' own seeds.
  for (size_t k = 0; k < count; ++k) {
    const double* const sum = sums.data() + k * m_centres.stride;
    const double voxels = sum[3 + m_channels];
    // A centre that lost all its seeds stays where it is and can win some back in a later pass.
    if (voxels == 0.0) continue;
    double* const centre = m_centres.Row(k);
    for (int v = 0; v < 3 + m_channels; ++v) centre[v] = sum[v] / voxels;
  }
}

bool SlicRegion::Iterate(bool withIntensity) {
  std::fill(m_distance.begin(), m_distance.end(), std::numeric_limits<float>::infinity());
  // Keeps the old labels for the comparison below and reuses the other buffer, so it must precede
  // the fill.
  m_previous.swap(m_label);
  std::fill(m_label.begin(), m_label.end(), kUnvisited);
  for (size_t k = 0; k < m_centres.Count(); ++k) Assign(k, withIntensity);
  // With the same labels the means would be the same, so further passes of this phase would change
  // nothing.
  const bool changed = m_label != m_previous;
  if (changed) MoveCentres();
  return changed;
}

// Floods outward from `start`, with `piece` serving as both the queue and the list of voxels to
// label at the end.
void SlicRegion::LabelPiece(size_t start, size_t minSize, int32_t& next, std::vector<int32_t>& out,
                            std::vector<size_t>& piece) const {
  const int32_t label = m_label[start];
  const size_t row = static_cast<size_t>(m_size.x);
  const size_t slice = row * static_cast<size_t>(m_size.y);
  int32_t adjacent = 0;
  piece.assign(1, start);
  // Voxels are marked when queued, not when visited, so none enters the queue twice.
  out[start] = kInPiece;
  for (size_t visited = 0; visited < piece.size(); ++visited) {
    const size_t i = piece[visited];
    const int x = static_cast<int>(i % row);
    const int y = static_cast<int>((i / row) % static_cast<size_t>(m_size.y));
    const int z = static_cast<int>(i / slice);
    const std::array<bool, 6> inside{x > 0, x + 1 < m_size.x, y > 0, y + 1 < m_size.y, z > 0, z + 1 < m_size.z};
    // Indices beyond the volume can wrap around here; they are used only after `inside` has been
    // checked.
    const std::array<size_t, 6> neighbours{i - 1, i + 1, i - row, i + row, i - slice, i + slice};
    for (int n = 0; n < 6; ++n) {
      if (!inside[n] || m_isSeed[neighbours[n]] == 0) continue;
      const size_t j = neighbours[n];
      if (out[j] == kUnvisited && m_label[j] == label) {
        out[j] = kInPiece;
        piece.push_back(j);
      } else if (out[j] > 0) {
        // The last labelled neighbour met is the one a small piece will join.
        adjacent = out[j];
      }
    }
  }
  int32_t chosen = adjacent;
  // A small piece with no labelled neighbour yet still gets a label of its own, so no seed ends up
  // as 0.
  if (piece.size() >= minSize || adjacent == 0) {
    // Once 65535 labels are used up, even a large piece joins its neighbour, or shares the last
    // label if it has none.
    chosen = next <= kMaxLabel ? next : (adjacent > 0 ? adjacent : kMaxLabel);
    if (next <= kMaxLabel) ++next;
  }
  for (size_t i : piece) out[i] = chosen;
}

Raster SlicRegion::ConnectedLabels() {
  std::vector<int32_t> out(m_isSeed.size(), 0);
  for (size_t i = 0; i < m_isSeed.size(); ++i)
    if (m_isSeed[i] != 0) out[i] = kUnvisited;
  const size_t centres = std::max<size_t>(1, m_centres.Count());
  // With 8000 seeds and 10 centres, pieces of fewer than 400 voxels count as small.
  const auto minSize = static_cast<size_t>(kMinSizeFactor * static_cast<double>(m_seedCount) / centres);
  int32_t next = 1;
  std::vector<size_t> piece;
  // Labels follow the scan order of each piece's first voxel. Seeds that no centre reached form
  // pieces as well.
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == kUnvisited) LabelPiece(i, minSize, next, out, piece);
  Raster labels = Raster::ConstructEmpty(Raster::R16, m_size);
  if (!labels.Valid()) return labels;
  for (int z = 0; z < m_size.z; ++z) {
    for (int y = 0; y < m_size.y; ++y) {
      auto* const row = reinterpret_cast<uint16_t*>(labels.GetScanLinePtr(y, z));
      const size_t first = Voxel(0, y, z);
      for (int x = 0; x < m_size.x; ++x) row[x] = static_cast<uint16_t>(out[first + x]);
    }
  }
  return labels;
}

Raster SLIC(const Raster& image, const Raster& seeds, const glm::vec3& voxelSize, float compactness,
            int segmentCount) {
  if (!UsableInputs(image, seeds, voxelSize, compactness, segmentCount)) {
    Log(1, "SLIC: unusable inputs, no supervoxels made.");
    return Raster();
  }
  SlicRegion region(image, seeds, voxelSize, compactness);
  // Having no seeds is not a failure: the result keeps the image's size, unlike the bare raster
  // returned for unusable inputs. PlaceCentres must not run then, as the seeds' box is still
  // inverted.
  if (!region.HasSeeds()) return Raster::ConstructEmpty(Raster::R16, image.GetSize());
  region.PlaceCentres(segmentCount);
  // Position alone first spreads the centres evenly over the seeds; intensity then refines the
  // clusters. Settling early ends only the current phase.
  for (bool withIntensity : {false, true}) {
    for (int pass = 0; pass < kIterations; ++pass)
      if (!region.Iterate(withIntensity)) break;
  }
  return region.ConnectedLabels();
}

Raster SeedsInWindow(const Raster& image, const glm::dvec2& window, size_t& seeded) {
  // Set before the early return, so the caller's count is valid there too.
  seeded = 0;
  Raster seeds = Raster::ConstructEmpty(Raster::R8, image.GetSize());
  if (!image.Valid() || !seeds.Valid() || !IsReadableType(image.GetDataType())) return seeds;
  const glm::ivec3 size = image.GetSize();
  const Raster::DataType type = image.GetDataType();
  const int channels = Raster::GetChannelCount(type);
  const size_t sampleSize = static_cast<size_t>(Raster::GetSampleSize(type));
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      const uint8_t* const row = image.GetScanLinePtr(y, z);
      uint8_t* const marks = seeds.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x) {
        for (int c = 0; c < channels; ++c) {
          const double value = ReadSample(row + (static_cast<size_t>(x) * channels + c) * sampleSize, type);
          // Both ends are excluded, in raw sample units: a window of 100 to 200 marks 101 but
          // neither 100 nor 200.
          if (value > window.x && value < window.y) {
            marks[x] = 1;
            ++seeded;
            // One channel inside the window is enough, and stopping here counts the voxel once.
            break;
          }
        }
      }
    }
  }
  return seeds;
}
