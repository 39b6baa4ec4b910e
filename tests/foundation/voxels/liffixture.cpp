/*
 * Builds a LIF file in memory for tests, with lengths that can be made to disagree with the
 * content. Bytes() calls Xml() first, because the header states the text's length ahead of the
 * text, then appends the memory blocks in order. Neither method changes the fixture.
 */
#include "foundation/voxels/liffixture.h"

#include <algorithm>
#include <climits>

namespace voxel_fixtures {

namespace {

// Appends the low `bytes` bytes, lowest first, and drops the rest: 0x0102 in 4 bytes gives 02 01
// 00 00.
void PutInt(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(uint8_t(value >> (8 * b)));
}

// ASCII text as UTF-16 little-endian.
void PutUtf16(std::vector<uint8_t>& out, const std::string& text) {
  for (char c : text) {
    out.push_back(uint8_t(c));
    out.push_back(0);
  }
}

}  // namespace

std::string LifFixture::Xml() const {
  std::string image = "<ImageDescription><Channels>";
  for (const LifChannel& channel : channels) {
    image += "<ChannelDescription DataType=\"0\" Resolution=\"" + std::to_string(channel.resolution) +
           "\"";
    // Only a negative value drops the attribute; 0 is written out.
    if (channel.bytesInc >= 0) image += " BytesInc=\"" + std::to_string(channel.bytesInc) + "\"";
    image += "/>";
  }
  image += "</Channels><Dimensions>";
  for (const LifDimension& dimension : dimensions) {
    image += "<DimensionDescription";
    if (dimension.dimId != 0) image += " DimID=\"" + std::to_string(dimension.dimId) + "\"";
    image += " NumberOfElements=\"" + std::to_string(dimension.elements) + "\" Length=\"" +
           dimension.length + "\"";
    if (!dimension.unit.empty()) image += " Unit=\"" + dimension.unit + "\"";
    if (dimension.bytesInc >= 0) image += " BytesInc=\"" + std::to_string(dimension.bytesInc) + "\"";
    image += "/>";
  }
  image += "</Dimensions></ImageDescription>";
  if (timeStamps > 0) {
    image += "<TimeStampList>";
    for (int t = 0; t < timeStamps; ++t) image += "<TimeStamp>" + std::to_string(t) + "</TimeStamp>";
    image += "</TimeStampList>";
  }
  std::string elements;
  for (const std::string& name : otherImages)
    elements += "<Element Name=\"" + name + "\"><Data><Image>" + image + "</Image></Data></Element>";
  return "<LMSDataContainerHeader Version=\"" + std::to_string(version) + "\"><Element Name=\"image\"><Data><Image>" +
         image + "</Image></Data></Element>" + elements + "</LMSDataContainerHeader>";
}

std::vector<uint8_t> LifFixture::Bytes() const {
  const std::string xml = Xml();
  std::vector<uint8_t> out;
  PutInt(out, uint32_t(testValue), 4);
  // Two bytes per UTF-16 unit, plus the marker byte and the 4-byte character count: 100 characters
  // give 205.
  const int64_t length = int64_t(xml.size()) * 2 + 5;
  PutInt(out, uint32_t(headerLengthOverride != INT32_MIN ? headerLengthOverride : length), 4);
  out.push_back(0x2A);
  PutInt(out, xml.size(), 4);
  PutUtf16(out, xml);
  for (const LifMemoryBlock& block : blocks) {
    PutInt(out, 0x70, 4);
    PutInt(out, 0, 4);
    out.push_back(0x2A);
    // An override changes only the stated size; the block's data is still appended whole.
    const int64_t size =
        block.sizeOverride != INT64_MIN ? block.sizeOverride : int64_t(block.data.size());
    PutInt(out, uint64_t(size), version == 1 ? 4 : 8);
    out.push_back(0x2A);
    PutInt(out, uint32_t(block.descriptionChars), 4);
    // A negative count is written as it stands but adds no text; unclamped, it would convert to a
    // huge string length.
    PutUtf16(out, std::string(size_t(std::max(block.descriptionChars, 0)), 'M'));
    out.insert(out.end(), block.data.begin(), block.data.end());
  }
  return out;
}

}  // namespace voxel_fixtures
