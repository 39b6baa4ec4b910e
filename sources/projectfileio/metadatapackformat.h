#pragma once
// The packed metadata file "<stem>.vqm": the portable copy of a project's
// metadata database, written beside the project file and read back when the
// database folder is missing or unusable. MetadataPack writes and reads it;
// both include this header, and nothing else knows the layout.
//
// Layout (little-endian, packed, no padding):
//
//   offset 0   char[4]  magic "VQMD"
//   offset 4   int32    version (1)
//   offset 8   chunks, each:
//                int32  raw length R, 1 .. kMaxChunkBytes
//                int32  stored length S, then S bytes of one LZ4 block that
//                       decodes to exactly R bytes; or -1, then R raw bytes
//                       (the FileHandle compressed-block form)
//              terminator: int32 raw length 0
//   last 32    SHA-256 of every byte before it (magic, version, chunk
//              headers and payloads, terminator)
//
// The chunk payloads, joined, are the entry stream:
//
//   int64 entry count N
//   N times: int32 key length K, K key bytes, int32 value length V, V bytes
//
// Entries are in the database's byte-wise ascending key order. Chunk
// boundaries fall anywhere in the stream, also inside an entry. The reader
// verifies the checksum before it decodes anything, bounds every length by
// the limits below and by what the file holds, and requires the stream to
// end exactly after the N-th entry and the terminator to be followed by the
// checksum alone.
#include <cstddef>
#include <cstdint>

namespace ProjectIO::MetadataPackFormat {

constexpr char kMagic[4] = {'V', 'Q', 'M', 'D'};
constexpr int32_t kVersion = 1;
constexpr size_t kHeaderBytes = 8;
// Bytes of the entry stream one chunk carries at most (64 MiB).
constexpr int32_t kMaxChunkBytes = 64 * 1024 * 1024;
constexpr size_t kChecksumBytes = 32;
// Terminator plus checksum: the least a file holds after its header.
constexpr size_t kTrailerBytes = sizeof(int32_t) + kChecksumBytes;

static_assert(sizeof(kMagic) + sizeof(kVersion) == kHeaderBytes);

// File names beside the project file, appended to its stem.
constexpr const char* kPackExtension = ".vqm";
constexpr const char* kTemporaryExtension = ".vqm.tmp";
constexpr const char* kBackupExtension = ".bak";

}  // namespace ProjectIO::MetadataPackFormat
