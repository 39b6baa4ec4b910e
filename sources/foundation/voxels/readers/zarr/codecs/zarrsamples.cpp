/*
 * Converts 64-bit stored samples to the 32-bit ones that reads give, and checks that an integer
 * fill value survives the same narrowing. The stored width follows from m_wide when it is set, and
 * from the raster type otherwise.
 */
#include "foundation/voxels/readers/zarr/codecs/zarrsamples.h"

#include <cstring>
#include <limits>

#include "foundation/voxels/readers/shared/doublesamples.h"

namespace {

// Builds the value from its highest byte down, which gives host order on any machine;
// little-endian input is therefore walked from byte 7 to byte 0.
uint64_t Load64(const uint8_t* in, bool bigEndian) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | in[bigEndian ? i : 7 - i];
  return value;
}

}  // namespace

uint64_t ZarrSamples::StoredBytes() const {
  if (IsWide()) return 8;
  return Raster::GetBytesPerVoxel(
      ProjectIO::DataTypeAndChannelToRasterType(m_type, ProjectIO::SingleChannel));
}

const char* ZarrSamples::WideName() const {
  switch (m_wide) {
    case Wide::Float64: return "float64";
    case Wide::Int64: return "int64";
    case Wide::UInt64: return "uint64";
    case Wide::None: break;
  }
  return "";
}

// The flag marks a fill that was above the int64_t range before it was cast. Without it
// 18446744073709551615 would arrive as -1 and pass for a valid Int64 fill.
bool ZarrSamples::FitsFill(int64_t fill, bool fillIsUnsigned) const {
  switch (m_wide) {
    case Wide::Int64:
      return !fillIsUnsigned && fill >= std::numeric_limits<int32_t>::min() &&
             fill <= std::numeric_limits<int32_t>::max();
    case Wide::UInt64:
      return fill >= 0 && uint64_t(fill) <= std::numeric_limits<uint32_t>::max();
    default: return true;
  }
}

bool ZarrSamples::Narrow(const uint8_t* in, uint64_t count, bool bigEndian, uint8_t* out,
                         std::string& error) const {
  for (uint64_t i = 0; i < count; ++i, in += 8, out += 4) {
    const uint64_t bits = Load64(in, bigEndian);
    uint32_t narrowed = 0;
    if (m_wide == Wide::Float64) {
      double value;
      std::memcpy(&value, &bits, sizeof value);
      const float single = NarrowToFloat(value);
      std::memcpy(&narrowed, &single, sizeof narrowed);
    } else {
      const int64_t value = static_cast<int64_t>(bits);
      const bool fits = m_wide == Wide::UInt64 ? bits <= std::numeric_limits<uint32_t>::max()
                                               : value >= std::numeric_limits<int32_t>::min() &&
                                                     value <= std::numeric_limits<int32_t>::max();
      if (!fits) {
        error = "a sample of " +
                (m_wide == Wide::UInt64 ? std::to_string(bits) : std::to_string(value)) +
                " does not fit the 32-bit integers that " + WideName() + " samples are read as";
        return false;
      }
      // The range check has passed, so the low 32 bits are the whole value; for -1 they are
      // 0xFFFFFFFF, which is -1 again as a 32-bit integer.
      narrowed = static_cast<uint32_t>(bits);
    }
    std::memcpy(out, &narrowed, sizeof narrowed);
  }
  return true;
}
