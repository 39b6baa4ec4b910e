#pragma once
// The layout of a project data file (".vqg"), shared by the block writer,
// the project reader, the signature code and the mask file reader. Every
// number is little-endian (read and written with LittleEndian, which this
// header brings along); "int32" is signed, "uint32"/"uint64" unsigned.
//
//   offset 0   uint32  magic, the bytes "velq"
//          4   uint32  version: low 16 bits the format version (2; 1 is
//                      still read, see below); bit 16
//                      quadtree (K = 4, z never halved), bit 17 signature
//                      record present, bit 18 being written (set by the
//                      writer at creation, cleared once the index is on
//                      disk: a file that still has it and no index is an
//                      unfinished conversion, never repaired into a project)
//          8   7 int32 main header: block x, y, z, frames, pyramid height H,
//                      channels (1 to 4), ProjectIO::DataType (0 to 4); the
//                      same seven values, in the same order, as a mask file
//         36   16      random project UUID
//         52   3 int32 unpadded image size in voxels ((0, 0, 0): unknown)
//         64   uint64  offset of the signature record, 0 when unsigned
//         72   ...     block records, each starting on a multiple of 4
//   indexOffset        the index record (BlockIndexTable), last in the file:
//                      int32 capacity, int32 nodes per frame, int32 count,
//                      count x uint64 entries, [version 2: uint32 XXH32 of
//                      the 12 + 8 x count bytes before it, uint32 "INDC"],
//                      uint64 index offset, "INDX"
//
// Block record (the mask file's framing; 24 + s bytes, padded to 4):
//   uint32 0x75677666 BlockStart, int32 s, int32 time point, int32 node id
//   (pyramid path), int32 kind, [version 2: uint32 XXH32 of the s payload
//   bytes, so 28 + s bytes], s payload bytes, uint32 0x46687869 BlockEnd.
// Kinds: 1 one compressed-block record of the raster bytes (int32 stored
// size, then an LZ4 block, or -1 and the raw bytes: FileHandle's
// WriteCompressed form); 2 raw raster bytes; 3 the raster bytes regrouped by
// significance (every voxel sample's byte 0, then every byte 1, ...) and
// compressed as one LZ4 block, for 16-bit, 32-bit and float samples. The
// payload always decodes to Raster::GetLengthFor(type, block size) bytes.
//
// Index entries: entry t x nodes + n holds the file offset of that block's
// record; 0 means "no block" (a zero-filled raster). The converter leaves
// all-zero blocks out but for the parents of stored blocks, which a
// traversal from the root needs to reach them; a file may lack those too
// (EmptyAncestors). In version 2, 1 means "lost": a repair found the
// block in the finished file's index but not intact among the records (a
// version 1 reader takes it as no block).
//
// Version 2 checksums let a reader tell damage from data: a record whose
// payload fails its checksum is damaged, and an index whose checksum fails
// is rebuilt by scanning the records, which also recognises the finished
// file's index among them (capacity, nodes and count as the header implies,
// checksum intact) and so knows which stored blocks it could not find.
//
// Signature record (at the header's signature offset, between the block
// records and the index): uint32 "SIGN", int32 algorithm (1, Ed25519), then
// three strings (int32 length and bytes): the public key in base64, the
// signature in base64 and the block-hash text. The signed message is the
// SHA-256 of the 72 header bytes, the index record bytes and the block-hash
// text, in that order.
#include <array>
#include <cstdint>
#include <span>

#include <glm/vec3.hpp>

#include <vector>

#include "misc/littleendian.h"
#include "projectfileio/blockindextable.h"

namespace ProjectIO::Format {

constexpr uint32_t kMagic = 0x716C6576;  // "velq" read as a little-endian uint32
constexpr uint32_t kVersion = 2;
// The oldest version still read: no record or index checksums.
constexpr uint32_t kFirstVersion = 1;
constexpr uint32_t kVersionMask = 0x0000FFFF;
constexpr uint32_t kFlagQuadtree = 0x00010000;
constexpr uint32_t kFlagSigned = 0x00020000;
constexpr uint32_t kFlagWriting = 0x00040000;
constexpr uint64_t kVersionOffset = 4;

constexpr uint64_t kHeaderSize = 72;
constexpr uint64_t kMainHeaderOffset = 8;
constexpr uint64_t kMainHeaderSize = 28;  // seven int32
constexpr uint64_t kUuidOffset = 36;
constexpr uint64_t kUuidSize = 16;
constexpr uint64_t kUnpaddedOffset = 52;
constexpr uint64_t kSignatureOffsetField = 64;
constexpr uint64_t kFirstRecordOffset = kHeaderSize;
constexpr uint64_t kRecordAlignment = 4;

constexpr uint32_t kBlockStart = 0x75677666;  // "fvgu"
constexpr uint32_t kBlockEnd = 0x46687869;    // "ixhF"
constexpr uint64_t kRecordHeaderSize = 20;
constexpr uint64_t kRecordOverhead = 24;          // header and end marker
constexpr int64_t kMaxRecordPayload = 1LL << 30;  // 1 <= s <= 2^30

enum BlockKind : int32_t { kKindLZ4Record = 1, kKindRaw = 2, kKindShuffledLZ4 = 3 };

constexpr uint32_t kIndexTag = 0x58444E49;  // "INDX"
constexpr uint32_t kIndexCheckTag = 0x43444E49;  // "INDC"
constexpr uint64_t kIndexCheckSize = 8;          // version 2: checksum, tag
constexpr uint64_t kRecordChecksumSize = 4;      // version 2
constexpr uint64_t kLostEntry = 1;               // version 2: a lost block
constexpr uint64_t kIndexHeaderSize = 12;   // capacity, nodes per frame, count
constexpr uint64_t kIndexTrailerSize = 12;  // uint64 index offset, tag
// Entry counts at or above this are refused ("index is too big").
constexpr uint64_t kMaxIndexEntries = 1ULL << 30;

constexpr uint32_t kSignatureTag = 0x4E474953;  // "SIGN"
constexpr int32_t kSignatureEd25519 = 1;

// Limits a file from outside must respect before anything is allocated.
constexpr int32_t kMaxBlockDimension = 4096;
constexpr int32_t kMaxPyramidHeight = 20;
constexpr uint64_t kMaxBlockBytes = 1ULL << 30;

// Mask files (".vqk") share the record and index layout; their header,
// index backup (".mib") and crash-safe order of writes are in maskfile.h.
constexpr uint32_t kMaskMagic = 0x5EDA8A6D;
constexpr uint32_t kMaskVersion = 2;
constexpr uint64_t kMaskHeaderSize = 36;

// Version 2 and later carry record and index checksums.
constexpr bool HasChecksums(uint32_t version) { return (version & kVersionMask) >= 2; }
// Bytes before a record's payload, and all its bytes but the payload.
constexpr uint64_t RecordHeaderSize(uint32_t version) {
  return kRecordHeaderSize + (HasChecksums(version) ? kRecordChecksumSize : 0);
}
constexpr uint64_t RecordOverhead(uint32_t version) { return RecordHeaderSize(version) + 4; }
// Bytes of an index record of `entries` entries, trailer included.
constexpr uint64_t IndexRecordSize(uint32_t version, uint64_t entries) {
  return kIndexHeaderSize + 8 * entries + (HasChecksums(version) ? kIndexCheckSize : 0) +
         kIndexTrailerSize;
}

// The checksum of records and index records.
uint32_t Checksum(const void* data, uint64_t length);

// Rounds a file offset up to the record alignment.
constexpr uint64_t AlignRecord(uint64_t offset) {
  return (offset + kRecordAlignment - 1) & ~(kRecordAlignment - 1);
}

// The 72-byte file header.
struct FileHeader {
  uint32_t version = kVersion;
  glm::ivec3 blockSize{0, 0, 0};
  int32_t frames = 0;
  int32_t pyramidHeight = 0;
  int32_t channels = 1;
  int32_t dataType = 0;
  std::array<uint8_t, kUuidSize> uuid{};
  glm::ivec3 unpaddedSize{0, 0, 0};
  uint64_t signatureOffset = 0;

  int TreeK() const { return (version & kFlagQuadtree) ? 4 : 8; }
  // 4 sets the quadtree flag; anything else clears it.
  void SetTreeK(int k) { version = k == 4 ? (version | kFlagQuadtree) : (version & ~kFlagQuadtree); }
  bool IsSigned() const { return (version & kFlagSigned) != 0; }

  // Writes exactly kHeaderSize bytes.
  void Encode(std::span<uint8_t, kHeaderSize> out) const;
  // False when the span is short or the magic is not "velq"; nothing else is
  // judged here (ValidateHeader does).
  bool Decode(std::span<const uint8_t> in);
};
static_assert(kUuidOffset == kMainHeaderOffset + kMainHeaderSize);
static_assert(kSignatureOffsetField + 8 == kHeaderSize);

// The header facts a reader must check before it trusts any size: version,
// block dimensions, height, channels, type, bytes per block and index
// capacity. False with a reason in `error`.
bool ValidateHeader(const FileHeader& header, const char*& error);

// Bytes of one decoded block of the header's type and block size; 0 for an
// unknown type.
uint64_t BlockBytes(const FileHeader& header);

// The 20 bytes that open a block record.
struct RecordFrame {
  int32_t size = 0;
  int32_t timepoint = 0;
  int32_t pyramidPath = 0;
  int32_t kind = kKindRaw;

  void Encode(std::span<uint8_t, kRecordHeaderSize> out) const;
  // False when the span is short, the marker is wrong or the size is outside
  // 1 to 2^30.
  bool Decode(std::span<const uint8_t> in);
};

// The index record of a file of `version` (its checksum included from
// version 2 on).
std::vector<uint8_t> EncodeIndexRecord(uint32_t version, const BlockIndexTable& index);
// Reads an index record of `capacity` entries from `bytes` (which may run
// on after it) into `index`: false when its layout does not match.
// `checksumFailed` is set when the layout matches but the checksum does
// not (the table is then left unchanged).
bool DecodeIndexRecord(uint32_t version, std::span<const uint8_t> bytes, uint64_t capacity,
                       BlockIndexTable& index, bool& checksumFailed);

}  // namespace ProjectIO::Format
