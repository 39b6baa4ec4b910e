#pragma once
// The tests' LIF writer: the header block with the UTF-16 XML description,
// then one memory block per entry of `blocks`, in the layout of the format
// (lifreader.h). Fields can be set to hostile values.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace voxel_fixtures {

struct LifChannel {
  int resolution = 8;
  int64_t bytesInc = -1;  // -1: no attribute
};

struct LifDimension {
  int dimId = 0;  // 0: no attribute
  int elements = 1;
  std::string length = "1e-06";
  int64_t bytesInc = -1;
  std::string unit;  // empty: no attribute
};

struct LifMemoryBlock {
  std::vector<uint8_t> data;
  int64_t sizeOverride = INT64_MIN;  // written instead of the data's length
  int32_t descriptionChars = 3;
};

struct LifFixture {
  int version = 2;
  int32_t testValue = 0x70;
  std::vector<LifChannel> channels = {LifChannel{}};
  std::vector<LifDimension> dimensions;
  int timeStamps = 0;  // children of "TimeStampList"; 0 leaves it out
  // Names of images the description lists after the first ("image"), each
  // of the same channels and dimensions.
  std::vector<std::string> otherImages;
  std::vector<LifMemoryBlock> blocks;
  int32_t headerLengthOverride = INT32_MIN;
  std::string Xml() const;
  std::vector<uint8_t> Bytes() const;
};

}  // namespace voxel_fixtures
