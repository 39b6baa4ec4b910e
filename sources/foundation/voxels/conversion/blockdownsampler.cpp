#include "foundation/voxels/conversion/blockdownsampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/packing.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/rastersamples.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Builds one row of the children side by side: 2 x block.x voxels at
// doubled coordinates (y2, z2), taken from the two children that hold it.
class CombinedRows {
 public:
  CombinedRows(const std::vector<Raster>& children, int k, const glm::ivec3& block,
               uint64_t voxelBytes)
      : m_children(children), m_k(k), m_block(block), m_rowBytes(voxelBytes * block.x),
        m_row(2 * m_rowBytes) {}

  const uint8_t* Row(int y2, int z2) {
    const int cy = y2 / m_block.y;
    const int cz = m_k == 8 ? z2 / m_block.z : 0;
    const int ly = y2 % m_block.y;
    const int lz = m_k == 8 ? z2 % m_block.z : z2;
    for (int cx = 0; cx < 2; ++cx) {
      const Raster& child = m_children[cx + 2 * cy + 4 * cz];
      uint8_t* half = m_row.data() + cx * m_rowBytes;
      if (child.Valid()) {
        std::memcpy(half, child.GetScanLinePtr(ly, lz), m_rowBytes);
      } else {
        std::memset(half, 0, m_rowBytes);
      }
    }
    return m_row.data();
  }

 private:
  const std::vector<Raster>& m_children;
  int m_k;
  glm::ivec3 m_block;
  uint64_t m_rowBytes;
  std::vector<uint8_t> m_row;
};

// Sample access per kind: the accumulator type, how a stored sample adds
// to it, whether it counts (a NaN float is no value, so it takes no part in
// a mean) and how the mean goes back.
struct U8 {
  using Acc = uint32_t;
  static Acc Load(const uint8_t* p) { return *p; }
  static void Store(uint8_t* p, Acc sum, int n) { *p = static_cast<uint8_t>((sum + n / 2) / n); }
  static bool Counts(Acc) { return true; }
  static constexpr int kBytes = 1;
};
struct U16 {
  using Acc = uint32_t;
  static Acc Load(const uint8_t* p) { return raster_detail::Load<uint16_t>(p); }
  static void Store(uint8_t* p, Acc sum, int n) {
    raster_detail::Store<uint16_t>(p, static_cast<uint16_t>((sum + n / 2) / n));
  }
  static bool Counts(Acc) { return true; }
  static constexpr int kBytes = 2;
};
struct U32 {
  using Acc = uint64_t;
  static Acc Load(const uint8_t* p) { return raster_detail::Load<uint32_t>(p); }
  static void Store(uint8_t* p, Acc sum, int n) {
    raster_detail::Store<uint32_t>(p, static_cast<uint32_t>((sum + n / 2) / n));
  }
  static bool Counts(Acc) { return true; }
  static constexpr int kBytes = 4;
};
struct F32 {
  using Acc = float;
  static Acc Load(const uint8_t* p) { return raster_detail::Load<float>(p); }
  static void Store(uint8_t* p, Acc sum, int n) { raster_detail::Store<float>(p, sum / n); }
  static bool Counts(Acc value) { return !std::isnan(value); }
  static constexpr int kBytes = 4;
};
struct F16 {
  using Acc = float;
  static Acc Load(const uint8_t* p) { return glm::unpackHalf1x16(raster_detail::Load<uint16_t>(p)); }
  static void Store(uint8_t* p, Acc sum, int n) {
    raster_detail::Store<uint16_t>(p, glm::packHalf1x16(sum / n));
  }
  static bool Counts(Acc value) { return !std::isnan(value); }
  static constexpr int kBytes = 2;
};

// Taps of the pair 2p, 2p + 1 that lie inside the volume along one axis.
int TapsInside(int p, int inside) { return std::clamp(inside - 2 * p, 0, 2); }

template <typename S>
void AverageRows(CombinedRows& rows, Raster& parent, int k, int channels,
                 const glm::ivec3& inside) {
  const glm::ivec3 block = parent.GetSize();
  const int samplesPerRow = block.x * channels;
  const int voxelBytes = S::kBytes * channels;
  std::vector<typename S::Acc> sums(samplesPerRow);
  std::vector<int> counts(samplesPerRow);
  // Adds one child sample to the parent's sample i.
  const auto add = [&](int i, const uint8_t* sample) {
    const typename S::Acc value = S::Load(sample);
    if (!S::Counts(value)) return;
    sums[i] += value;
    ++counts[i];
  };
  for (int z = 0; z < block.z; ++z) {
    const int zTaps = k == 8 ? TapsInside(z, inside.z) : 1;
    for (int y = 0; y < block.y; ++y) {
      const int yTaps = TapsInside(y, inside.y);
      if (zTaps * yTaps == 0) continue;  // padding only: the parent voxels stay zero
      std::fill(sums.begin(), sums.end(), typename S::Acc{});
      std::fill(counts.begin(), counts.end(), 0);
      for (int dz = 0; dz < zTaps; ++dz) {
        for (int dy = 0; dy < yTaps; ++dy) {
          const uint8_t* row = rows.Row(2 * y + dy, k == 8 ? 2 * z + dz : z);
          for (int x = 0; x < block.x; ++x) {
            const int xTaps = TapsInside(x, inside.x);
            const uint8_t* pair = row + 2 * x * voxelBytes;
            for (int c = 0; c < channels && xTaps > 0; ++c) {
              add(x * channels + c, pair + c * S::kBytes);
              if (xTaps == 2) add(x * channels + c, pair + voxelBytes + c * S::kBytes);
            }
          }
        }
      }
      uint8_t* out = parent.GetScanLinePtr(y, z);
      for (int x = 0; x < block.x; ++x) {
        if (TapsInside(x, inside.x) == 0) continue;
        for (int c = 0; c < channels; ++c) {
          const int i = x * channels + c;
          // Float children that are all NaN give a NaN parent (0 / 0).
          S::Store(out + i * S::kBytes, sums[i], counts[i]);
        }
      }
    }
  }
}

// True when every parent voxel stands for all of its children's voxels:
// no pair of taps reaches past the volume.
bool AllTapsInside(const glm::ivec3& block, int k, const glm::ivec3& inside) {
  return inside.x >= 2 * block.x && inside.y >= 2 * block.y && (k == 4 || inside.z >= 2 * block.z);
}

// Half a parent row: the mean of each pair of neighbours taken across
// `kRows` child rows, rounded half up as AverageRows does. Written for the
// compiler's vectoriser: one sample type, no border taps.
template <typename T, typename Acc, int kRows>
void AverageRowPairs(const uint8_t* const (&rows)[kRows], uint8_t* out, int count) {
  constexpr Acc kSamples = 2 * kRows;
  for (int x = 0; x < count; ++x) {
    Acc sum = 0;
    for (int r = 0; r < kRows; ++r) {
      sum += Acc{raster_detail::Load<T>(rows[r] + 2 * x * sizeof(T))} +
             Acc{raster_detail::Load<T>(rows[r] + (2 * x + 1) * sizeof(T))};
    }
    raster_detail::Store<T>(out + x * sizeof(T), static_cast<T>((sum + kSamples / 2) / kSamples));
  }
}

// The mean of one-channel integer children with an even width, every tap
// inside: each parent row half comes straight from the child rows that
// hold its voxels (an absent child reads as zeros). Same voxels as
// AverageRows, without its per-voxel border checks.
template <typename T, typename Acc>
void AverageWholeRows(const std::vector<Raster>& children, Raster& parent, int k) {
  const glm::ivec3 block = parent.GetSize();
  const int half = block.x / 2;
  const std::vector<uint8_t> zeros(block.x * sizeof(T), 0);
  const auto row = [&](int cx, int y2, int z2) -> const uint8_t* {
    const int cz = k == 8 ? z2 / block.z : 0;
    const Raster& child = children[cx + 2 * (y2 / block.y) + 4 * cz];
    return child.Valid() ? child.GetScanLinePtr(y2 % block.y, k == 8 ? z2 % block.z : z2)
                         : zeros.data();
  };
  for (int z = 0; z < block.z; ++z) {
    for (int y = 0; y < block.y; ++y) {
      uint8_t* out = parent.GetScanLinePtr(y, z);
      for (int cx = 0; cx < 2; ++cx) {
        uint8_t* target = out + cx * half * sizeof(T);
        if (k == 8) {
          const uint8_t* const rows[4] = {row(cx, 2 * y, 2 * z), row(cx, 2 * y + 1, 2 * z),
                                          row(cx, 2 * y, 2 * z + 1), row(cx, 2 * y + 1, 2 * z + 1)};
          AverageRowPairs<T, Acc, 4>(rows, target, half);
        } else {
          const uint8_t* const rows[2] = {row(cx, 2 * y, z), row(cx, 2 * y + 1, z)};
          AverageRowPairs<T, Acc, 2>(rows, target, half);
        }
      }
    }
  }
}

// The whole-row mean for this type, or false when it has none (several
// channels, floating-point samples) or the block's width is odd, where
// voxel pairs straddle two children.
bool AverageWholeRowsOf(ProjectIO::DataType sampleType, ProjectIO::Channels channels,
                        const std::vector<Raster>& children, Raster& parent, int k) {
  if (channels != ProjectIO::SingleChannel || parent.GetSize().x % 2 != 0) return false;
  switch (sampleType) {
    case ProjectIO::UINT8: AverageWholeRows<uint8_t, uint32_t>(children, parent, k); return true;
    case ProjectIO::UINT16: AverageWholeRows<uint16_t, uint32_t>(children, parent, k); return true;
    case ProjectIO::UINT32: AverageWholeRows<uint32_t, uint64_t>(children, parent, k); return true;
    default: return false;
  }
}

void PickRows(CombinedRows& rows, Raster& parent, int k) {
  const glm::ivec3 block = parent.GetSize();
  const uint64_t voxelBytes = parent.GetBytesPerVoxel();
  for (int z = 0; z < block.z; ++z) {
    for (int y = 0; y < block.y; ++y) {
      const uint8_t* row = rows.Row(2 * y, k == 8 ? 2 * z : z);
      uint8_t* out = parent.GetScanLinePtr(y, z);
      for (int x = 0; x < block.x; ++x) {
        std::memcpy(out + x * voxelBytes, row + 2 * x * voxelBytes, voxelBytes);
      }
    }
  }
}

bool ChildrenFit(const std::vector<Raster>& children, int k, Raster::DataType type,
                 const glm::ivec3& blockSize) {
  if ((k != 4 && k != 8) || static_cast<int>(children.size()) != k) return false;
  for (const Raster& child : children) {
    if (child.Valid() && (child.GetDataType() != type || child.GetSize() != blockSize)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Raster BlockDownsampler::Downsample(const std::vector<Raster>& children, int k,
                                    Raster::DataType type, const glm::ivec3& blockSize,
                                    Mode mode, const glm::ivec3& inside) {
  ProjectIO::DataType sampleType;
  ProjectIO::Channels channels;
  if (!ChildrenFit(children, k, type, blockSize) ||
      !ProjectIO::RasterTypeToDataTypeAndChannel(type, sampleType, channels)) {
    LOG_ERROR("Cannot build a pyramid block from children that do not match it");
    return Raster();
  }
  Raster parent = Raster::ConstructEmpty(type, blockSize);
  if (!parent.Valid()) return Raster();
  CombinedRows rows(children, k, blockSize, Raster::GetBytesPerVoxel(type));
  if (mode == Mode::Pick) {
    PickRows(rows, parent, k);
    return parent;
  }
  if (AllTapsInside(blockSize, k, inside) &&
      AverageWholeRowsOf(sampleType, channels, children, parent, k)) {
    return parent;
  }
  switch (sampleType) {
    case ProjectIO::UINT8: AverageRows<U8>(rows, parent, k, channels, inside); break;
    case ProjectIO::UINT16: AverageRows<U16>(rows, parent, k, channels, inside); break;
    case ProjectIO::UINT32: AverageRows<U32>(rows, parent, k, channels, inside); break;
    case ProjectIO::FLOAT: AverageRows<F32>(rows, parent, k, channels, inside); break;
    case ProjectIO::HALF_FLOAT: AverageRows<F16>(rows, parent, k, channels, inside); break;
  }
  return parent;
}
