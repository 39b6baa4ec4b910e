// The per-sample operations of Raster: type conversions, inversion, linear
// mapping and resampling.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/packing.hpp>

#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/raster/rastersamples.h"
#include "nqframework/nqbase/nqassert.h"

using raster_detail::KindOf;
using raster_detail::Load;
using raster_detail::SampleKind;
using raster_detail::Store;
using raster_detail::VisitKind;

namespace {

// Truncation toward zero that stays defined for every float: NaN gives 0,
// values beyond the 64-bit range saturate.
int64_t TruncateToInt64(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18f) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// A float sample on 0 to 1 as an integer on 0 to the largest Int, truncated
// toward zero. Values past either end (a picture brighter than white, a
// reader's raw values) take that end: kept to their low bits they would
// turn bright into dark. NaN gives 0.
template <typename Int>
Int ScaleToInteger(float value) {
  constexpr Int kLargest = std::numeric_limits<Int>::max();
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return kLargest;
  return static_cast<Int>(value * static_cast<float>(kLargest));
}

// A raster of `kind` samples, the source's channels and size, whose every
// sample is op(source sample of type Src).
template <typename Src, typename Dst, typename Op>
Raster MapSamples(const Raster& source, SampleKind kind, Op op) {
  const Raster::DataType type =
      raster_detail::TypeOf(kind, Raster::GetChannelCount(source.GetDataType()));
  Raster result = Raster::ConstructEmpty(type, source.GetSize());
  if (!source.Valid() || !result.Valid()) return result;
  const glm::ivec3 size = source.GetSize();
  const uint64_t count = source.GetScanLineSize() / sizeof(Src);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      const uint8_t* in = source.GetScanLinePtr(y, z);
      uint8_t* out = result.GetScanLinePtr(y, z);
      for (uint64_t i = 0; i < count; ++i) {
        Store<Dst>(out + i * sizeof(Dst), op(Load<Src>(in + i * sizeof(Src))));
      }
    }
  }
  return result;
}

// Runs the visitor for the raster's sample type unless it is half float (or
// not a type at all), which is reported and answered with an empty raster.
template <typename Visit>
Raster WithSupportedKind(const Raster& source, Visit visit) {
  const SampleKind kind = KindOf(source.GetDataType());
  const bool supported = kind != SampleKind::F16 && kind != SampleKind::None;
  VQASSERT(supported, "Data type not supported");
  if (!supported) return Raster();
  Raster result;
  switch (kind) {
    case SampleKind::U8: result = visit.template operator()<uint8_t>(); break;
    case SampleKind::U16: result = visit.template operator()<uint16_t>(); break;
    case SampleKind::U32: result = visit.template operator()<uint32_t>(); break;
    default: result = visit.template operator()<float>(); break;
  }
  return result;
}

template <typename T>
constexpr bool kIsFloat = std::is_same_v<T, float>;

}  // namespace

Raster Raster::ConvertTo8Bit() const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, uint8_t>(*this, SampleKind::U8, [](T v) {
      if constexpr (kIsFloat<T>) return ScaleToInteger<uint8_t>(v);
      else return uint8_t(v >> (8 * (sizeof(T) - 1)));
    });
  });
}

Raster Raster::ConvertTo16Bit() const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, uint16_t>(*this, SampleKind::U16, [](T v) {
      if constexpr (kIsFloat<T>) return ScaleToInteger<uint16_t>(v);
      else if constexpr (sizeof(T) == 4) return uint16_t(v >> 16);
      else return uint16_t(v);
    });
  });
}

Raster Raster::ConvertToFloat() const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, float>(*this, SampleKind::F32, [](T v) {
      if constexpr (kIsFloat<T>) return v;
      else if constexpr (sizeof(T) == 1) return float(v) * (1.0f / 255.0f);
      else if constexpr (sizeof(T) == 2) return float(v) * (1.0f / 65535.0f);
      else return float(v) * 0x1p-32f;
    });
  });
}

Raster Raster::Inverse() const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, T>(*this, KindOf(m_type), [](T v) {
      if constexpr (kIsFloat<T>) return 1.0f - v;
      else return T(~v);
    });
  });
}

Raster Raster::LinearTransform(float scale, float offset) const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, T>(*this, KindOf(m_type), [scale, offset](T v) {
      const float mapped = float(v) * scale + offset;
      if constexpr (kIsFloat<T>) {
        return mapped;
      } else if constexpr (sizeof(T) == 4) {
        return uint32_t(uint64_t(TruncateToInt64(mapped)));
      } else {
        const int64_t whole = TruncateToInt64(mapped);
        return T(std::clamp<int64_t>(whole, 0, std::numeric_limits<T>::max()));
      }
    });
  });
}

namespace {

// Where output index i of an axis samples from in the source, for the
// centres of both grids to line up: the two neighbours, the weight of the
// upper one and the nearest.
struct AxisSample {
  int lo, hi, nearest;
  float t;
};

std::vector<AxisSample> AxisTable(int outSize, int inSize) {
  std::vector<AxisSample> table(outSize);
  for (int i = 0; i < outSize; ++i) {
    const float s = std::clamp((i + 0.5f) * float(inSize) / float(outSize) - 0.5f, 0.0f,
                               float(inSize - 1));
    const int lo = int(std::floor(s));
    table[i] = {lo, std::min(lo + 1, inSize - 1), int(std::lround(s)), s - float(lo)};
  }
  return table;
}

template <typename T>
float SampleToFloat(const uint8_t* p, bool half) {
  if constexpr (std::is_same_v<T, uint16_t>) {
    if (half) return glm::unpackHalf1x16(Load<uint16_t>(p));
  }
  return float(Load<T>(p));
}

template <typename T>
void StoreFromFloat(uint8_t* p, float value, bool half) {
  if constexpr (kIsFloat<T>) {
    Store<float>(p, value);
  } else {
    if constexpr (std::is_same_v<T, uint16_t>) {
      if (half) return Store<uint16_t>(p, glm::packHalf1x16(value));
    }
    const double rounded = std::nearbyint(std::clamp<double>(value, 0.0, std::numeric_limits<T>::max()));
    Store<T>(p, T(rounded));
  }
}

// Source rows already interpolated along x, kept while output rows still
// need them: an enlarged picture reads each source row for several output
// rows, and interpolating it once per output row was most of the work. Four
// rows are the most one output row reads; the least recently used goes.
template <typename T>
class XInterpolatedRows {
 public:
  XInterpolatedRows(const Raster& source, const std::vector<AxisSample>& xs, bool half)
      : m_source(source), m_xs(xs), m_half(half),
        m_channels(Raster::GetChannelCount(source.GetDataType())),
        m_sample(Raster::GetSampleSize(source.GetDataType())) {}

  // Row (y, z) of the source at the output's x positions: m_xs.size()
  // voxels of m_channels values. Stays valid until four other rows are asked for.
  const float* Row(int y, int z) {
    Slot* victim = &m_slots[0];
    for (Slot& slot : m_slots) {
      if (slot.y == y && slot.z == z) {
        slot.used = ++m_clock;
        return slot.values.data();
      }
      if (slot.used < victim->used) victim = &slot;
    }
    *victim = {y, z, ++m_clock, std::move(victim->values)};
    victim->values.resize(m_xs.size() * size_t(m_channels));
    Fill(victim->values.data(), m_source.GetScanLinePtr(y, z));
    return victim->values.data();
  }

 private:
  struct Slot {
    int y = -1, z = -1;
    uint64_t used = 0;
    std::vector<float> values;
  };

  void Fill(float* out, const uint8_t* in) const {
    const uint64_t voxel = m_source.GetBytesPerVoxel();
    for (const AxisSample& ax : m_xs) {
      for (int c = 0; c < m_channels; ++c) {
        const uint64_t lo = ax.lo * voxel + c * m_sample, hi = ax.hi * voxel + c * m_sample;
        *out++ = (1 - ax.t) * SampleToFloat<T>(in + lo, m_half) +
                 ax.t * SampleToFloat<T>(in + hi, m_half);
      }
    }
  }

  const Raster& m_source;
  const std::vector<AxisSample>& m_xs;
  const bool m_half;
  const int m_channels, m_sample;
  std::array<Slot, 4> m_slots;
  uint64_t m_clock = 0;
};

}  // namespace

Raster Raster::Resize(const glm::ivec3& size, bool interpolate) const {
  Raster result = ConstructEmpty(m_type, size);
  if (!Valid() || !result.Valid()) return result;
  const uint64_t voxel = GetBytesPerVoxel();
  const int sample = GetSampleSize(m_type);
  const int channels = GetChannelCount(m_type);
  const bool half = KindOf(m_type) == SampleKind::F16;
  const std::vector<AxisSample> xs = AxisTable(size.x, m_size.x), ys = AxisTable(size.y, m_size.y),
                                zs = AxisTable(size.z, m_size.z);
  VisitKind(KindOf(m_type), [&]<typename T>() {
    XInterpolatedRows<T> filtered(*this, xs, half);
    for (int z = 0; z < size.z; ++z) {
      const AxisSample& az = zs[z];
      for (int y = 0; y < size.y; ++y) {
        const AxisSample& ay = ys[y];
        uint8_t* out = result.GetScanLinePtr(y, z);
        if (!interpolate) {
          const uint8_t* in = GetScanLinePtr(ay.nearest, az.nearest);
          for (int x = 0; x < size.x; ++x) std::copy_n(in + xs[x].nearest * voxel, voxel, out + x * voxel);
          continue;
        }
        // The four source rows around this output row, with their weights.
        const float* rows[4] = {filtered.Row(ay.lo, az.lo), filtered.Row(ay.hi, az.lo),
                                filtered.Row(ay.lo, az.hi), filtered.Row(ay.hi, az.hi)};
        const float rowWeights[4] = {(1 - ay.t) * (1 - az.t), ay.t * (1 - az.t), (1 - ay.t) * az.t,
                                     ay.t * az.t};
        for (int x = 0; x < size.x; ++x) {
          for (int c = 0; c < channels; ++c) {
            const size_t at = size_t(x) * channels + c;
            float value = 0.0f;
            for (int r = 0; r < 4; ++r) value += rowWeights[r] * rows[r][at];
            StoreFromFloat<T>(out + x * voxel + c * sample, value, half);
          }
        }
      }
    }
  });
  return result;
}
