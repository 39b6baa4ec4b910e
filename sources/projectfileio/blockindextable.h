#pragma once
// The index of a project data file or mask file: one uint64 per (frame,
// node), entry t x nodes per frame + n, holding the file offset of that
// block's record (below 2: no record; in a mask file bit 0 is the stale flag
// of the octree driver). Layout on disk: projectfileformat.h.
//
// A value type with no lock; its owner serialises changes (the block writer
// under its write lock, the mask file's driver under its index mutex).
#include <cstdint>
#include <span>
#include <vector>

namespace NQ {
class FileHandle;
}

namespace ProjectIO {

class BlockIndexTable {
 public:
  std::vector<uint64_t> entries;
  int32_t capacity = 0;
  int32_t nodesPerFrame = 0;
  uint64_t indexOffset = 0;
  uint32_t marker = 0;

  // Sizes the table for K, frames and pyramid height H. Grows only: a table
  // that already holds at least the capacity is left alone; otherwise logs
  // "Creating index table sized for %llu blocks." and resizes, new entries 0.
  // A capacity of 2^30 or more asserts "Something went wrong, index is too
  // big." and leaves the table unchanged (false).
  bool Create(int k, int frames, int pyramidHeight);

  // Position of (frame, node); -1 when outside the table.
  int64_t EntryIndex(int frame, int64_t node) const;
  // The entry, or 0 for a position outside the table.
  uint64_t Get(int frame, int64_t node) const;
  // False for a position outside the table.
  bool Set(int frame, int64_t node, uint64_t value);
  // Record offset of (frame, node) with the flag bit cleared; 0 when there
  // is no record.
  uint64_t RecordOffset(int frame, int64_t node) const;

  // Bytes of the encoded record: 12 + 8 x entries + 12.
  uint64_t EncodedSize() const;
  // The whole index record, trailer included.
  std::vector<uint8_t> Encode() const;
  // Reads an index record from `bytes` (which may run on after it). False
  // when it is short, the capacity and count differ or are negative, the
  // count is not `expectedCount` (when that is not 0) or the tag is missing.
  bool Decode(std::span<const uint8_t> bytes, uint64_t expectedCount = 0);
};

}  // namespace ProjectIO

namespace NQSerialisation {

// The seven int32 of the main header (block x, y, z, frames, pyramid height,
// channels, data type) at the handle's position; throws the serialisation
// error on a short write.
void WriteMainHeader(NQ::FileHandle& handle, const int32_t values[7]);
// Reads the seven values back (after magic and version); throws on a short
// read.
void ReadIntRecord(const NQ::FileHandle& handle, int32_t values[7]);
// The index record at the handle's position. Reading bounds the count by
// the bytes left before it allocates; both throw on a short transfer, and
// reading throws the "Read" form for a count that is negative or differs
// from the capacity.
void WriteIndexTable(NQ::FileHandle& handle, const ProjectIO::BlockIndexTable& table);
void ReadIndexTable(const NQ::FileHandle& handle, ProjectIO::BlockIndexTable& table);

}  // namespace NQSerialisation
