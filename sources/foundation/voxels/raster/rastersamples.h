#pragma once
// Private helpers of the Raster implementation and of the pyramid code
// that works on raster samples (blockdownsampler.cpp): the sample kind of
// a raster type and unaligned-safe sample loads and stores. Not for use
// outside foundation/voxels.
#include <cstdint>
#include <cstring>

#include "foundation/voxels/raster/raster.h"

namespace raster_detail {

enum class SampleKind { U8, U16, U32, F32, F16, None };

SampleKind KindOf(Raster::DataType type);
// The raster type of a sample kind and channel count (1 to 4), or -1.
Raster::DataType TypeOf(SampleKind kind, int channels);

template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

template <typename T>
void Store(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof(T));
}

// Calls visit.template operator()<T>() with the C++ type of the kind's
// samples (half floats as their uint16_t bits). Returns false for None.
template <typename Visit>
bool VisitKind(SampleKind kind, Visit&& visit) {
  switch (kind) {
    case SampleKind::U8: visit.template operator()<uint8_t>(); return true;
    case SampleKind::U16: visit.template operator()<uint16_t>(); return true;
    case SampleKind::U32: visit.template operator()<uint32_t>(); return true;
    case SampleKind::F32: visit.template operator()<float>(); return true;
    case SampleKind::F16: visit.template operator()<uint16_t>(); return true;
    case SampleKind::None: return false;
  }
  return false;
}

}  // namespace raster_detail
