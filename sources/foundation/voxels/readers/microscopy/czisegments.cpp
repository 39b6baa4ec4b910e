/*
 * Turns the fixed-size parts of CZI segments, handed over as raw bytes, into plain values, and
 * numeric codes into text for messages. The functions share no state and can be called in any
 * order. The span types fix each input's length, so the decoders have no failure path: they pass
 * on whatever numbers the bytes hold, and range checks on counts, sizes and offsets are left to
 * the caller.
 */
#include "foundation/voxels/readers/microscopy/czisegments.h"

#include <cstring>
#include <string_view>

#include "misc/littleendian.h"

namespace CZI {

namespace {

// Sub-block layout, after the segment header.
constexpr size_t kPixelTypeAt = 2;
// Offsets count from the entry's own first byte; within a sub-block's data the entry starts 16
// bytes later, so this field is at byte 22 there.
constexpr size_t kFilePositionAt = 6;
constexpr size_t kFilePartAt = 14;
constexpr size_t kCompressionAt = 18;
constexpr size_t kPyramidTypeAt = 22;
constexpr size_t kDimensionCountAt = 28;

float LoadFloat(const uint8_t* bytes) {
  float value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

}  // namespace

SegmentKind ClassifyCziSegmentId(std::span<const uint8_t, kSegmentIdBytes> id) {
  // The order must match SegmentKind, because the index of the matching text is cast to the enum.
  static constexpr std::string_view kIds[] = {"ZISRAWFILE",     "ZISRAWDIRECTORY", "ZISRAWSUBBLOCK",
                                              "ZISRAWMETADATA", "ZISRAWATTACH",    "ZISRAWATTDIR",
                                              "DELETED"};
  const auto* text = reinterpret_cast<const char*>(id.data());
  // strnlen stops at 16 bytes, so a field without a NUL is not read past its end. The longest
  // known id has 15 characters and still leaves room for one.
  const std::string_view name(text, strnlen(text, id.size()));
  // An id fills the field up to a NUL; one without any is no known id.
  if (name.size() == id.size()) return kUnknownSegment;
  for (int kind = 0; kind < kUnknownSegment; ++kind)
    if (name == kIds[kind]) return static_cast<SegmentKind>(kind);
  return kUnknownSegment;
}

DirectoryEntry DecodeDirectoryEntry(std::span<const uint8_t, kDirectoryEntryBytes> bytes) {
  DirectoryEntry entry;
  entry.pixelType = LittleEndian::Load<int32_t>(bytes.data() + kPixelTypeAt);
  entry.filePosition = LittleEndian::Load<int64_t>(bytes.data() + kFilePositionAt);
  entry.filePart = LittleEndian::Load<int32_t>(bytes.data() + kFilePartAt);
  entry.compression = LittleEndian::Load<int32_t>(bytes.data() + kCompressionAt);
  entry.pyramidType = bytes[kPyramidTypeAt];
  entry.dimensionCount = LittleEndian::Load<int32_t>(bytes.data() + kDimensionCountAt);
  return entry;
}

DimensionEntry DecodeDimensionEntry(std::span<const uint8_t, kDimensionEntryBytes> bytes) {
  DimensionEntry entry;
  // The name field is four bytes wide; the numbers therefore start at byte 4.
  entry.dimension = static_cast<char>(bytes[0]);
  entry.start = LittleEndian::Load<int32_t>(bytes.data() + 4);
  entry.size = LittleEndian::Load<int32_t>(bytes.data() + 8);
  entry.startCoordinate = LoadFloat(bytes.data() + 12);
  entry.storedSize = LittleEndian::Load<int32_t>(bytes.data() + 16);
  return entry;
}

SubBlockHeader DecodeSubBlockHeader(std::span<const uint8_t, kSubBlockHeaderBytes> bytes) {
  // Filled by position: swapping the two int32 members of SubBlockHeader would still compile and
  // exchange their values.
  return {LittleEndian::Load<int32_t>(bytes.data()), LittleEndian::Load<int32_t>(bytes.data() + 4), LittleEndian::Load<int64_t>(bytes.data() + 8)};
}

std::string PixelTypeName(int32_t pixelType) {
  switch (pixelType) {
    case kGray8: return "Gray8";
    case kGray16: return "Gray16";
    case kGray32Float: return "Gray32Float";
    case kBgr24: return "Bgr24";
    case kBgr48: return "Bgr48";
    case kBgr96Float: return "Bgr96Float";
    case kBgra32: return "Bgra32";
    case kGray64ComplexFloat: return "Gray64ComplexFloat";
    case kBgr192ComplexFloat: return "Bgr192ComplexFloat";
    case kGray32: return "Gray32";
    case kGray64: return "Gray64";
    default: return "pixel type " + std::to_string(pixelType);
  }
}

std::string CompressionName(int32_t compression) {
  switch (compression) {
    case 0: return "uncompressed";
    case 1: return "JPEG";
    case 2: return "LZW";
    case 4: return "JPEG XR";
    case 5: return "zstd";
    case 6: return "zstd with header";
    // Codes without a case keep their number, so 3 gives "compression 3".
    default: return "compression " + std::to_string(compression);
  }
}

}  // namespace CZI
