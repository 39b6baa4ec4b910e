/*
 * Decodes fixed-layout records of a CZI file from raw bytes into plain structs and gives its pixel
 * types and compressions as text. The record decoders pick fields at fixed offsets and leave the
 * byte order of integers to the loaders, which assemble them lowest byte first. No state is kept,
 * and values come out as stored, so a caller has to judge counts, sizes and positions before
 * relying on them.
 */
#include "foundation/voxels/czisegments.h"

#include <cstring>
#include <string_view>

namespace CZI {

namespace {

// Sub-block layout, after the segment header.
constexpr size_t kPixelTypeAt = 2;
// The 64-bit position starts at byte 6, which is no multiple of 8, so the fields are loaded from
// bytes rather than through a struct laid over them.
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

int32_t LoadInt32(const uint8_t* bytes) {
  // The bytes 2C 01 00 00 give 0x12C = 300, and four bytes FF give -1. Each byte is widened to
  // unsigned first, since shifting a plain int by 24 could run into its sign bit.
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

int64_t LoadInt64(const uint8_t* bytes) {
  // The cast to uint32_t keeps the low half from being sign-extended: a low half of 0x80000000
  // would otherwise fill the upper 32 bits with ones and wipe out the high half.
  return static_cast<int64_t>(uint64_t(uint32_t(LoadInt32(bytes))) |
                              uint64_t(uint32_t(LoadInt32(bytes + 4))) << 32);
}

SegmentKind ClassifyCziSegmentId(std::span<const uint8_t, kSegmentIdBytes> id) {
  // The position in this list is cast to SegmentKind, so the order must match the enum, with
  // kUnknownSegment directly after the last name as the end of the loop.
  static constexpr std::string_view kIds[] = {"ZISRAWFILE",     "ZISRAWDIRECTORY", "ZISRAWSUBBLOCK",
                                              "ZISRAWMETADATA", "ZISRAWATTACH",    "ZISRAWATTDIR",
                                              "DELETED"};
  const auto* text = reinterpret_cast<const char*>(id.data());
  const std::string_view name(text, strnlen(text, id.size()));
  // An id fills the field up to a NUL; one without any is no known id.
  if (name.size() == id.size()) return kUnknownSegment;
  for (int kind = 0; kind < kUnknownSegment; ++kind)
    if (name == kIds[kind]) return static_cast<SegmentKind>(kind);
  return kUnknownSegment;
}

DirectoryEntry DecodeDirectoryEntry(std::span<const uint8_t, kDirectoryEntryBytes> bytes) {
  DirectoryEntry entry;
  entry.pixelType = LoadInt32(bytes.data() + kPixelTypeAt);
  entry.filePosition = LoadInt64(bytes.data() + kFilePositionAt);
  entry.filePart = LoadInt32(bytes.data() + kFilePartAt);
  entry.compression = LoadInt32(bytes.data() + kCompressionAt);
  entry.pyramidType = bytes[kPyramidTypeAt];
  entry.dimensionCount = LoadInt32(bytes.data() + kDimensionCountAt);
  return entry;
}

DimensionEntry DecodeDimensionEntry(std::span<const uint8_t, kDimensionEntryBytes> bytes) {
  DimensionEntry entry;
  // The dimension is one character in the first byte; bytes 1 to 3 are not read.
  entry.dimension = static_cast<char>(bytes[0]);
  entry.start = LoadInt32(bytes.data() + 4);
  entry.size = LoadInt32(bytes.data() + 8);
  entry.startCoordinate = LoadFloat(bytes.data() + 12);
  entry.storedSize = LoadInt32(bytes.data() + 16);
  return entry;
}

SubBlockHeader DecodeSubBlockHeader(std::span<const uint8_t, kSubBlockHeaderBytes> bytes) {
  // The braces fill the members in the order they are declared, so reordering SubBlockHeader would
  // change what each one receives.
  return {LoadInt32(bytes.data()), LoadInt32(bytes.data() + 4), LoadInt64(bytes.data() + 8)};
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
    // A value without a name keeps its number in the text, so that it can still be looked up.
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
    // The value 3 has no case, for example, and becomes "compression 3".
    default: return "compression " + std::to_string(compression);
  }
}

}  // namespace CZI
