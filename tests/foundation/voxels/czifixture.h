#pragma once
// The tests' CZI writer: a file header segment, the XML metadata segment,
// one segment per sub-block and the directory, laid out as the segment
// format describes (czisegments.h). Fields can be set to hostile values.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace voxel_fixtures {

struct CziDimension {
  char name;
  int32_t start;
  int32_t size;
  int32_t storedSize = -1;  // -1: the size
};

struct CziSubBlock {
  std::vector<CziDimension> dimensions;
  std::vector<uint8_t> pixels;
  int32_t pixelType = 0;  // Gray8
  int32_t compression = 0;
  uint8_t pyramidType = 0;
  int32_t filePart = 0;
  int32_t metadataSize = 0;      // claimed; at most 4 KiB of it is written
  int64_t dataSize = INT64_MIN;  // INT64_MIN: the pixels' length
};

// The metadata document's values; empty texts and zero sizes are left out.
struct CziMetadata {
  int sizeX = 0, sizeY = 0, sizeZ = 0, sizeC = 0, sizeT = 0;
  std::string pixelType = "Gray8";
  std::string distanceX, distanceY, distanceZ;  // metres, as text
  std::vector<std::string> channelNames;
  std::string Xml() const;
};

struct CziFixture {
  std::string xml = CziMetadata().Xml();
  std::vector<CziSubBlock> blocks;
  std::string firstId = "ZISRAWFILE";
  bool directoryPosition = true;  // false writes 0
  bool metadataPosition = true;
  int32_t entryCountDelta = 0;  // added to the directory's entry count
  int32_t xmlSizeDelta = 0;     // added to the metadata's XML size
  // When not empty: an attachment segment holding these bytes and the
  // attachment directory listing it, after the sub-block directory.
  std::vector<uint8_t> attachment;
  int64_t attachmentSize = INT64_MIN;  // INT64_MIN: the attachment's length
  std::vector<uint8_t> Bytes() const;
};

// Offsets of the written file that tests damage: filled by Bytes.
struct CziLayout {
  size_t directory = 0;
  size_t firstEntry = 0;
  size_t firstSubBlock = 0;
  size_t attachment = 0;
  size_t attachmentDirectory = 0;
};
std::vector<uint8_t> WriteCziBytes(const CziFixture& fixture, CziLayout& layout);

}  // namespace voxel_fixtures
