#pragma once
// The segment layout of CZI files as CZIReader reads it, and the decoders of
// its fixed parts. Every integer is little-endian; decoders work on a
// bounded span and never cast file bytes into a struct. The tests' CZI
// writer uses the same constants.
//
// A file is a chain of segments, each a 32-byte header (a NUL-padded ASCII
// id of 16 bytes, the allocated and the used size as int64) and its data.
// The file header segment comes first; its data names the file offsets of
// the directory and the metadata segments. The directory lists one entry
// per sub-block: a 32-byte fixed part (schema "DV") and one 20-byte
// dimension entry per dimension. A sub-block segment repeats its
// directory entry after a 16-byte header, pads it to 256 bytes, then
// holds its own XML metadata and its pixel data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace CZI {

inline constexpr size_t kSegmentHeaderBytes = 32;
inline constexpr size_t kSegmentIdBytes = 16;
inline constexpr size_t kFileHeaderBytes = 80;
// Offsets in the file header segment's data.
inline constexpr size_t kDirectoryPositionAt = 52;
inline constexpr size_t kMetadataPositionAt = 60;
inline constexpr size_t kAttachmentDirectoryPositionAt = 72;
// The metadata segment's data: the XML size (int32), the attachment size
// (int32), reserved bytes, then the XML text.
inline constexpr size_t kMetadataHeaderBytes = 256;
// The directory segment's data: the entry count (int32), reserved bytes,
// then the entries.
inline constexpr size_t kDirectoryHeaderBytes = 128;
inline constexpr size_t kDirectoryEntryBytes = 32;
inline constexpr size_t kDimensionEntryBytes = 20;
// The sub-block segment's data: metadata size (int32), attachment size
// (int32), data size (int64), then the directory entry.
inline constexpr size_t kSubBlockHeaderBytes = 16;
// The attachment directory segment's data: the entry count (int32),
// reserved bytes, then entries of 128 bytes, each naming the file offset of
// its attachment segment (int64 at byte 12) and its file part (int32 at
// byte 20). An attachment segment's data: the data size (int64), reserved
// bytes, its entry, reserved bytes, then the data.
inline constexpr size_t kAttachmentDirectoryHeaderBytes = 256;
inline constexpr size_t kAttachmentEntryBytes = 128;
inline constexpr size_t kAttachmentPositionAt = 12;
inline constexpr size_t kAttachmentHeaderBytes = 256;
// The smallest room the directory entry of a sub-block takes up together
// with the header: the pixel data follows at max(256, 48 + 20 x dimensions)
// plus the sub-block's metadata size.
inline constexpr size_t kSubBlockFixedBytes = 256;

enum SegmentKind : int {
  kFileSegment = 0,
  kDirectorySegment = 1,
  kSubBlockSegment = 2,
  kMetadataSegment = 3,
  kAttachmentSegment = 4,
  kAttachmentDirectorySegment = 5,
  kDeletedSegment = 6,
  kUnknownSegment = 7,
};

// The kind of a segment id: an exact match of the NUL-terminated text in
// the 16-byte field ("DELETED" included).
SegmentKind ClassifyCziSegmentId(std::span<const uint8_t, kSegmentIdBytes> id);

// The fixed part of a directory entry (and of a sub-block's copy of it).
struct DirectoryEntry {
  int32_t pixelType = 0;
  int64_t filePosition = 0;  // of the sub-block segment
  int32_t filePart = 0;
  int32_t compression = 0;
  uint8_t pyramidType = 0;
  int32_t dimensionCount = 0;
};
DirectoryEntry DecodeDirectoryEntry(std::span<const uint8_t, kDirectoryEntryBytes> bytes);

struct DimensionEntry {
  char dimension = 0;  // 'X', 'Y', 'Z', 'C', 'T', ...: the first character
  int32_t start = 0;
  int32_t size = 0;  // logical pixels
  float startCoordinate = 0.0f;
  int32_t storedSize = 0;  // pixels stored; below size in pyramid sub-blocks
};
DimensionEntry DecodeDimensionEntry(std::span<const uint8_t, kDimensionEntryBytes> bytes);

struct SubBlockHeader {
  int32_t metadataSize = 0;
  int32_t attachmentSize = 0;
  int64_t dataSize = 0;
};
SubBlockHeader DecodeSubBlockHeader(std::span<const uint8_t, kSubBlockHeaderBytes> bytes);

// Pixel types of the directory entries, as the format numbers them.
enum PixelType : int32_t {
  kGray8 = 0,
  kGray16 = 1,
  kGray32Float = 2,
  kBgr24 = 3,
  kBgr48 = 4,
  kBgr96Float = 8,
  kBgra32 = 9,
  kGray64ComplexFloat = 10,
  kBgr192ComplexFloat = 11,
  kGray32 = 12,
  kGray64 = 13,
};
// The format's name of a pixel type ("Gray16"), or "pixel type N".
std::string PixelTypeName(int32_t pixelType);
// The format's name of a compression ("JPEG XR"), or "compression N".
std::string CompressionName(int32_t compression);

}  // namespace CZI
