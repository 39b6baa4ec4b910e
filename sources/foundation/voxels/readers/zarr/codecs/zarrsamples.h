#pragma once
// ZarrSamples: the samples of a Zarr array as it stores them and as reads
// give them. Reads give at most 32 bits a sample, so 64-bit samples are
// narrowed while a chunk's bytes become a raster: 64-bit floats become
// 32-bit floats (beyond a float's range infinite of their sign, as the
// other readers of 64-bit float files do), 64-bit integers 32-bit integers
// of the same signedness. An integer that does not fit 32 bits fails the
// read of its chunk, naming the value: folding a wider range onto 32 bits
// would merge distinct labels and counts without a word. A plain value;
// any thread.
#include <cstdint>
#include <string>

#include "foundation/voxels/raster/datatype.h"

class ZarrSamples {
 public:
  // How samples are stored when that is wider than what reads give.
  enum class Wide { None, Float64, Int64, UInt64 };

  // Samples stored as `type`, or stored as `wide` and read as `type`. Not
  // explicit: a data type alone names samples stored as they are read.
  ZarrSamples(ProjectIO::DataType type, Wide wide = Wide::None) : m_type(type), m_wide(wide) {}

  ProjectIO::DataType GetType() const { return m_type; }
  bool IsWide() const { return m_wide != Wide::None; }
  uint64_t StoredBytes() const;
  // The stored type's name for messages ("uint64").
  const char* WideName() const;

  // Converts `count` stored samples at `in` (big-endian when `bigEndian`)
  // into samples of the read type at `out`, in host order. False, with the
  // value named in `error`, for an integer outside the read type's range.
  bool Narrow(const uint8_t* in, uint64_t count, bool bigEndian, uint8_t* out,
              std::string& error) const;
  // Whether an integer fill value fits the read type.
  bool FitsFill(int64_t fill, bool fillIsUnsigned) const;

 private:
  ProjectIO::DataType m_type;
  Wide m_wide;
};
