/*
 * Builds the bytes of a small CZI file in memory from a description whose size, count and position
 * fields can be made to disagree with the contents. Segments are appended in order: file header,
 * metadata, sub-blocks, directory, then an attachment with its directory if there is one.
 * Positions known only later are first left as zeros in the file header and written over once the
 * segments are in place. WriteCziBytes also reports where segments begin, through CziLayout, which
 * Bytes drops.
 */
#include "foundation/voxels/czifixture.h"

#include <algorithm>
#include <cstring>

#include "foundation/voxels/readers/microscopy/czisegments.h"

namespace voxel_fixtures {

namespace {

// Numbers are appended in the byte order of the machine, which gives CZI's little-endian fields
// only on a little-endian one.
class ByteWriter {
 public:
  void Int32(int32_t value) { Put(&value, 4); }
  void Int64(int64_t value) { Put(&value, 8); }
  void Float(float value) { Put(&value, 4); }
  void Byte(uint8_t value) { m_bytes.push_back(value); }
  // Fills a field of fixed width: short text is followed by zeros, longer text is cut without a
  // terminator. "Thumbnail" in 80 bytes leaves 71 zeros.
  void Text(const std::string& text, size_t width) {
    std::vector<uint8_t> field(width, 0);
    std::memcpy(field.data(), text.data(), std::min(text.size(), width));
    m_bytes.insert(m_bytes.end(), field.begin(), field.end());
  }
  void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
  void PadTo(size_t size) {
    if (m_bytes.size() < size) Zeros(size - m_bytes.size());
  }
  void Append(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  }
  // Overwrites bytes already written and does not grow the buffer, so all 8 bytes from `at` must
  // exist.
  void SetInt64(size_t at, int64_t value) { std::memcpy(m_bytes.data() + at, &value, 8); }
  size_t Size() const { return m_bytes.size(); }
  // Moves the buffer out, so this has to be the last call on a writer.
  std::vector<uint8_t> Take() { return std::move(m_bytes); }

 private:
  void Put(const void* value, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
  }
  std::vector<uint8_t> m_bytes;
};

// The same length goes into both size fields. Sub-block, directory and attachment segments pass 0
// here.
void SegmentHeader(ByteWriter& out, const std::string& id, int64_t used) {
  out.Text(id, CZI::kSegmentIdBytes);
  out.Int64(used);
  out.Int64(used);
}

// Written twice for each block, once inside its own segment and once in the directory, both times
// with the position of that segment.
void DirectoryEntry(ByteWriter& out, const CziSubBlock& block, int64_t position) {
  out.Text("DV", 2);
  out.Int32(block.pixelType);
  out.Int64(position);
  out.Int32(block.filePart);
  out.Int32(block.compression);
  out.Byte(block.pyramidType);
  out.Zeros(5);
  out.Int32(int32_t(block.dimensions.size()));
  for (const CziDimension& d : block.dimensions) {
    out.Text(std::string(1, d.name), 4);
    out.Int32(d.start);
    out.Int32(d.size);
    out.Float(float(d.start));
    // A negative storedSize means the same as size; any other value, 0 included, is written as
    // given.
    out.Int32(d.storedSize < 0 ? d.size : d.storedSize);
  }
}

// The attachment directory's entry of an attachment at `position`.
void AttachmentEntry(ByteWriter& out, int64_t position) {
  // The fields add up to 128 bytes. Attachment subtracts kAttachmentEntryBytes for them when it
  // pads, so the two must stay equal.
  out.Text("A1", 2);
  out.Zeros(10);
  out.Int64(position);
  out.Int32(0);
  out.Zeros(16);
  out.Text("JPG", 8);
  out.Text("Thumbnail", 80);
}

void Attachment(ByteWriter& out, const CziFixture& fixture, CziLayout& layout) {
  layout.attachment = out.Size();
  SegmentHeader(out, "ZISRAWATTACH", 0);
  // INT64_MIN marks a size that was not set, which leaves 0 and other negative numbers free to be
  // written as false sizes.
  out.Int64(fixture.attachmentSize == INT64_MIN ? int64_t(fixture.attachment.size())
                                                : fixture.attachmentSize);
  out.Zeros(8);
  AttachmentEntry(out, int64_t(layout.attachment));
  // The 16 are the size and the 8 zeros already written; the padding makes the contents start
  // right after the fixed header.
  out.Zeros(CZI::kAttachmentHeaderBytes - 16 - CZI::kAttachmentEntryBytes);
  out.Append(fixture.attachment);
  layout.attachmentDirectory = out.Size();
  SegmentHeader(out, "ZISRAWATTDIR", 0);
  out.Int32(1);
  out.Zeros(CZI::kAttachmentDirectoryHeaderBytes - 4);
  AttachmentEntry(out, int64_t(layout.attachment));
  // Fills a field of the file header, so that header must already be in the buffer.
  out.SetInt64(CZI::kSegmentHeaderBytes + CZI::kAttachmentDirectoryPositionAt,
               int64_t(layout.attachmentDirectory));
}

}  // namespace

std::string CziMetadata::Xml() const {
  std::string xml = "<?xml version=\"1.0\"?><ImageDocument><Metadata><Information><Image>";
  // A size of 0 leaves the element out altogether, so a fixture can lack an axis.
  const auto size = [&xml](const char* name, int value) {
    if (value != 0)
      xml += std::string("<") + name + ">" + std::to_string(value) + "</" + name + ">";
  };
  size("SizeX", sizeX), size("SizeY", sizeY), size("SizeZ", sizeZ), size("SizeC", sizeC),
      size("SizeT", sizeT);
  if (!pixelType.empty()) xml += "<PixelType>" + pixelType + "</PixelType>";
  xml += "<Dimensions><Channels>";
  // Names are inserted as they stand, so they must not contain characters that XML reserves.
  for (const std::string& name : channelNames) xml += "<Channel Name=\"" + name + "\"/>";
  xml += "</Channels></Dimensions></Image></Information><Scaling><Items>";
  const auto distance = [&xml](const char* id, const std::string& value) {
    if (!value.empty())
      xml += std::string("<Distance Id=\"") + id + "\"><Value>" + value + "</Value></Distance>";
  };
  distance("X", distanceX), distance("Y", distanceY), distance("Z", distanceZ);
  return xml + "</Items></Scaling></Metadata></ImageDocument>";
}

std::vector<uint8_t> WriteCziBytes(const CziFixture& fixture, CziLayout& layout) {
  ByteWriter out;
  SegmentHeader(out, fixture.firstId, CZI::kFileHeaderBytes);
  out.Zeros(CZI::kFileHeaderBytes);
  const size_t metadata = out.Size();
  SegmentHeader(out, "ZISRAWMETADATA", int64_t(CZI::kMetadataHeaderBytes + fixture.xml.size()));
  // Only the stated size shifts, not the text: 500 bytes of XML with a delta of 10 claim 510. The
  // segment header above keeps the true length.
  out.Int32(int32_t(fixture.xml.size()) + fixture.xmlSizeDelta);
  out.Int32(0);
  out.Zeros(CZI::kMetadataHeaderBytes - 8);
  out.Append(std::vector<uint8_t>(fixture.xml.begin(), fixture.xml.end()));
  std::vector<int64_t> positions;
  for (const CziSubBlock& block : fixture.blocks) {
    const size_t start = out.Size();
    positions.push_back(int64_t(start));
    if (positions.size() == 1) layout.firstSubBlock = start;
    SegmentHeader(out, "ZISRAWSUBBLOCK", 0);
    out.Int32(block.metadataSize);
    out.Int32(0);
    out.Int64(block.dataSize == INT64_MIN ? int64_t(block.pixels.size()) : block.dataSize);
    DirectoryEntry(out, block, int64_t(start));
    // Brings the fixed part to its full length after an entry that grows by 20 bytes with each
    // dimension. An entry longer than that part is not cut.
    out.PadTo(start + CZI::kSegmentHeaderBytes + CZI::kSubBlockFixedBytes);
    // The stated metadata size may be negative or huge on purpose, so the bytes really written are
    // held between 0 and 4096.
    out.Zeros(size_t(std::clamp(block.metadataSize, 0, 4096)));
    out.Append(block.pixels);
  }
  layout.directory = out.Size();
  SegmentHeader(out, "ZISRAWDIRECTORY", 0);
  // The delta makes the directory claim more or fewer entries than the loop below writes.
  out.Int32(int32_t(fixture.blocks.size()) + fixture.entryCountDelta);
  out.Zeros(CZI::kDirectoryHeaderBytes - 4);
  layout.firstEntry = out.Size();
  for (size_t i = 0; i < fixture.blocks.size(); ++i)
    DirectoryEntry(out, fixture.blocks[i], positions[i]);
  // Possible only now that the directory's place is known. Switched off, the field holds 0
  // although the directory is still in the file.
  out.SetInt64(CZI::kSegmentHeaderBytes + CZI::kDirectoryPositionAt,
               fixture.directoryPosition ? int64_t(layout.directory) : 0);
  out.SetInt64(CZI::kSegmentHeaderBytes + CZI::kMetadataPositionAt,
               fixture.metadataPosition ? int64_t(metadata) : 0);
  // An empty attachment writes neither of its two segments, and the header field for its directory
  // stays zero.
  if (!fixture.attachment.empty()) Attachment(out, fixture, layout);
  return out.Take();
}

std::vector<uint8_t> CziFixture::Bytes() const {
  CziLayout layout;
  return WriteCziBytes(*this, layout);
}

}  // namespace voxel_fixtures
