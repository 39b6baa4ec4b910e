// The per-sample operations of Raster: type conversions, inversion, linear
// mapping and resampling.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/packing.hpp>

#include "foundation/voxels/raster.h"
#include "foundation/voxels/rastersamples.h"
#include "nqframework/nqassert.h"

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
  // The limit is 2^63, which a float holds exactly, while the largest int64_t (2^63 - 1) has no
  // float of its own. Hence the >=: a value equal to 2^63 is already out of range, and casting it
  // would be undefined.
  if (value >= 9.2233720368547758e18f) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// A raster of `kind` samples, the source's channels and size, whose every
// sample is op(source sample of type Src).
template <typename Src, typename Dst, typename Op>
Raster MapSamples(const Raster& source, SampleKind kind, Op op) {
  const Raster::DataType type =
      raster_detail::TypeOf(kind, Raster::GetChannelCount(source.GetDataType()));
  Raster result = Raster::ConstructEmpty(type, source.GetSize());
  // An invalid source still yields a raster of the target type and the source's size, left
  // zero-filled if it could be built.
  if (!source.Valid() || !result.Valid()) return result;
  const glm::ivec3 size = source.GetSize();
  // Samples in a row, not voxels, and without the row padding: an RGB16 row of 5 voxels is 30
  // bytes, so 15 samples. Channels therefore need no handling of their own.
  const uint64_t count = source.GetScanLineSize() / sizeof(Src);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      // Both pointers are taken anew for each row because the strides differ with the sample size:
      // 5 RGB8 voxels occupy 16 padded bytes, the same row as RGBF 60.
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
  // Half floats must stop here: their bits have the same C++ type as 16-bit integers, so the
  // operations could not tell them apart. It also leaves F32 as the only kind that reaches the
  // default case below.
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

// For integers the shift is 0, 8 or 24 bits by sample size, so the 16-bit value 0xABCD becomes
// 0xAB.
Raster Raster::ConvertTo8Bit() const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, uint8_t>(*this, SampleKind::U8, [](T v) {
      if constexpr (kIsFloat<T>) return uint8_t(TruncateToInt64(v * 255.0f));
      else return uint8_t(v >> (8 * (sizeof(T) - 1)));
    });
  });
}

// Widening does not rescale: an 8-bit 200 stays 200, so a later ConvertToFloat divides it by 65535
// instead of 255.
Raster Raster::ConvertTo16Bit() const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, uint16_t>(*this, SampleKind::U16, [](T v) {
      if constexpr (kIsFloat<T>) return uint16_t(TruncateToInt64(v * 65535.0f));
      else if constexpr (sizeof(T) == 4) return uint16_t(v >> 16);
      else return uint16_t(v);
    });
  });
}

// A 32-bit sample is rounded to float before scaling, so the largest one becomes 2^32 and maps to
// exactly 1.0.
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
    // ~v is computed as int for the narrow types; the cast back to T drops the extra high bits, so
    // an 8-bit 200 gives 55.
    return MapSamples<T, T>(*this, KindOf(m_type), [](T v) {
      if constexpr (kIsFloat<T>) return 1.0f - v;
      else return T(~v);
    });
  });
}

Raster Raster::LinearTransform(float scale, float offset) const {
  return WithSupportedKind(*this, [&]<typename T>() {
    return MapSamples<T, T>(*this, KindOf(m_type), [scale, offset](T v) {
      // Integers pass through single precision, so 32-bit samples above 2^24 can lose low bits
      // even with scale 1 and offset 0.
      const float mapped = float(v) * scale + offset;
      if constexpr (kIsFloat<T>) {
        return mapped;
      } else if constexpr (sizeof(T) == 4) {
        // Going through 64 bits keeps negative results defined: -1.0 becomes 4294967295.
        return uint32_t(uint64_t(TruncateToInt64(mapped)));
      } else {
        const int64_t whole = TruncateToInt64(mapped);
        // The clamp happens before narrowing, so an 8-bit result of 300 gives 255 and -5 gives 0
        // instead of wrapping.
        return T(std::clamp<int64_t>(whole, 0, std::numeric_limits<T>::max()));
      }
    });
  });
}

namespace {

// Where output index i of `outSize` samples from in a source of `inSize`,
// for the centres of both grids to line up.
float SourceCoordinate(int i, int outSize, int inSize) {
  // Enlarging 2 voxels to 4 gives -0.25, 0.25, 0.75 and 1.25; the clamp turns the outer two into 0
  // and 1, which repeats the edge voxels.
  const float s = (i + 0.5f) * float(inSize) / float(outSize) - 0.5f;
  return std::clamp(s, 0.0f, float(inSize - 1));
}

template <typename T>
float SampleToFloat(const uint8_t* p, bool half) {
  // uint16_t stands for both 16-bit integers and half floats, so `half` has to tell them apart.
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
    // Clamped as double because the largest uint32_t has no exact float: it would round up to 2^32
    // and no longer fit T. Float and half-float samples skip this step and may leave the 0 to 1
    // range.
    const double rounded = std::nearbyint(std::clamp<double>(value, 0.0, std::numeric_limits<T>::max()));
    Store<T>(p, T(rounded));
  }
}

}  // namespace

Raster Raster::Resize(const glm::ivec3& size, bool interpolate) const {
  Raster result = ConstructEmpty(m_type, size);
  if (!Valid() || !result.Valid()) return result;
  const uint64_t voxel = GetBytesPerVoxel();
  const int sample = GetSampleSize(m_type);
  const int channels = GetChannelCount(m_type);
  const bool half = KindOf(m_type) == SampleKind::F16;
  VisitKind(KindOf(m_type), [&]<typename T>() {
    glm::ivec3 p;
    for (p.z = 0; p.z < size.z; ++p.z) {
      for (p.y = 0; p.y < size.y; ++p.y) {
        uint8_t* out = result.GetScanLinePtr(p.y, p.z);
        for (p.x = 0; p.x < size.x; ++p.x) {
          glm::vec3 s;
          for (int a = 0; a < 3; ++a) s[a] = SourceCoordinate(p[a], size[a], m_size[a]);
          uint8_t* voxelOut = out + p.x * voxel;
          if (!interpolate) {
            // Exact halves round up: shrinking 4 voxels to 2 samples at 0.5 and 2.5 and picks
            // voxels 1 and 3. Whole voxels are copied as bytes, so no sample is converted.
            const glm::ivec3 n(std::lround(s.x), std::lround(s.y), std::lround(s.z));
            std::copy_n(GetScanLinePtr(n.y, n.z) + n.x * voxel, voxel, voxelOut);
            continue;
          }
          const glm::ivec3 lo(std::floor(s.x), std::floor(s.y), std::floor(s.z));
          // Without the limit the last voxel would read past the axis. There lo equals hi and t is
          // 0, as on an axis one voxel long.
          const glm::ivec3 hi = glm::min(lo + 1, m_size - 1);
          const glm::vec3 t = s - glm::vec3(lo);
          for (int c = 0; c < channels; ++c) {
            float value = 0.0f;
            for (int corner = 0; corner < 8; ++corner) {
              // Bits 0, 1 and 2 of the corner choose the lower or upper neighbour in x, y and z.
              // The eight weights add up to 1: with t = (0.25, 0, 0), corner 0 gets 0.75, corner 1
              // gets 0.25 and the rest 0.
              const glm::ivec3 bit = Raster::GetMask(corner);
              const glm::ivec3 q(bit.x ? hi.x : lo.x, bit.y ? hi.y : lo.y, bit.z ? hi.z : lo.z);
              const float weight = (bit.x ? t.x : 1 - t.x) * (bit.y ? t.y : 1 - t.y) *
                                   (bit.z ? t.z : 1 - t.z);
              value += weight * SampleToFloat<T>(GetScanLinePtr(q.y, q.z) + q.x * voxel + c * sample, half);
            }
            StoreFromFloat<T>(voxelOut + c * sample, value, half);
          }
        }
      }
    }
  });
  return result;
}
