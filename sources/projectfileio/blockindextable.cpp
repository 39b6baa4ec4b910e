/*
 * Keeps the array of record offsets that leads from a frame and node to a block, and moves it to
 * and from the file. Create sizes the array; EntryIndex then turns a frame and node into a
 * position, and Get, Set and RecordOffset rely on it for their bounds. The record has two routes:
 * Encode and Decode work on bytes in memory and Decode reports bad input by its result, while the
 * NQSerialisation functions go through a file handle. Both readers fill the table only after their
 * checks have passed.
 */
#include "projectfileio/blockindextable.h"

#include <limits>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

bool BlockIndexTable::Create(int k, int frames, int pyramidHeight) {
  const uint64_t wanted = PyramidNumbering::IndexCapacity(k, frames, pyramidHeight);
  const uint64_t nodes = PyramidNumbering::NodesPerFrame(k, pyramidHeight);
  if (capacity > 0 && static_cast<uint64_t>(capacity) >= wanted) return true;
  Log(0, "Creating index table sized for %llu blocks.", static_cast<unsigned long long>(wanted));
  // Tested before the narrowing casts below, so the capacity fits an int32 and a refused size
  // changes no field.
  if (wanted >= Format::kMaxIndexEntries) {
    VQASSERT(wanted < Format::kMaxIndexEntries, "Something went wrong, index is too big.");
    return false;
  }
  capacity = static_cast<int32_t>(wanted);
  nodesPerFrame = static_cast<int32_t>(nodes);
  entries.resize(wanted, 0);
  return true;
}

// The node is checked against nodesPerFrame as well as the final position: with 100 nodes per
// frame, node 100 of frame 0 would otherwise land on the entry of node 0 in frame 1. Frame 2, node
// 5 gives 205. The product is formed in 64 bits so that a large frame cannot wrap back into the
// table. A table not yet sized has 0 nodes per frame and yields -1 throughout.
int64_t BlockIndexTable::EntryIndex(int frame, int64_t node) const {
  if (frame < 0 || node < 0 || node >= nodesPerFrame) return -1;
  const int64_t index = static_cast<int64_t>(frame) * nodesPerFrame + node;
  return index < static_cast<int64_t>(entries.size()) ? index : -1;
}

uint64_t BlockIndexTable::Get(int frame, int64_t node) const {
  const int64_t index = EntryIndex(frame, node);
  return index < 0 ? 0 : entries[static_cast<size_t>(index)];
}

bool BlockIndexTable::Set(int frame, int64_t node, uint64_t value) {
  const int64_t index = EntryIndex(frame, node);
  if (index < 0) return false;
  entries[static_cast<size_t>(index)] = value;
  return true;
}

// An entry of 4097 gives 4096, and a stale flag alone (entry 1) gives 0, as does a position
// outside the table.
uint64_t BlockIndexTable::RecordOffset(int frame, int64_t node) const {
  const uint64_t entry = Get(frame, node);
  return entry < 2 ? 0 : (entry & ~uint64_t{1});
}

uint64_t BlockIndexTable::EncodedSize() const {
  return Format::kIndexHeaderSize + 8 * entries.size() + Format::kIndexTrailerSize;
}

std::vector<uint8_t> BlockIndexTable::Encode() const {
  std::vector<uint8_t> bytes(EncodedSize());
  uint8_t* p = bytes.data();
  LittleEndian::Store<int32_t>(p, capacity);
  LittleEndian::Store<int32_t>(p + 4, nodesPerFrame);
  LittleEndian::Store<int32_t>(p + 8, static_cast<int32_t>(entries.size()));
  p += Format::kIndexHeaderSize;
  for (uint64_t entry : entries) {
    LittleEndian::Store<uint64_t>(p, entry);
    p += 8;
  }
  // The trailer repeats where the record itself starts. The value is taken as it stands, so
  // indexOffset must be set before encoding.
  LittleEndian::Store<uint64_t>(p, indexOffset);
  LittleEndian::Store<uint32_t>(p + 8, Format::kIndexTag);
  return bytes;
}

// The checks run from cheap to dependent: the fixed sizes first, then the count, then the length
// that count implies. Nothing is assigned until the last one passes, so a false result leaves the
// table as it was.
bool BlockIndexTable::Decode(std::span<const uint8_t> bytes, uint64_t expectedCount) {
  if (bytes.size() < Format::kIndexHeaderSize + Format::kIndexTrailerSize) return false;
  const int32_t readCapacity = LittleEndian::Load<int32_t>(bytes.data());
  const int32_t readNodes = LittleEndian::Load<int32_t>(bytes.data() + 4);
  const int32_t count = LittleEndian::Load<int32_t>(bytes.data() + 8);
  if (count < 0 || readNodes < 0 || count != readCapacity) return false;
  if (expectedCount != 0 && static_cast<uint64_t>(count) != expectedCount) return false;
  const uint64_t needed =
      Format::kIndexHeaderSize + 8 * static_cast<uint64_t>(count) + Format::kIndexTrailerSize;
  if (bytes.size() < needed) return false;
  // The trailer is found from the count, not from the end of the span, which may run on. With 3
  // entries, needed is 12 + 24 + 12 = 48, the trailer starts at 36 and its tag at 44.
  const uint8_t* trailer = bytes.data() + needed - Format::kIndexTrailerSize;
  if (LittleEndian::Load<uint32_t>(trailer + 8) != Format::kIndexTag) return false;
  entries.resize(static_cast<size_t>(count));
  const uint8_t* p = bytes.data() + Format::kIndexHeaderSize;
  for (auto& entry : entries) {
    entry = LittleEndian::Load<uint64_t>(p);
    p += 8;
  }
  capacity = readCapacity;
  nodesPerFrame = readNodes;
  indexOffset = LittleEndian::Load<uint64_t>(trailer);
  marker = Format::kIndexTag;
  return true;
}

}  // namespace ProjectIO

namespace NQSerialisation {

void WriteMainHeader(NQ::FileHandle& handle, const int32_t values[7]) {
  Serialiser s = Serialiser::ForWriting(handle);
  for (int i = 0; i < 7; ++i) WriteInt(s, values[i]);
}

void ReadIntRecord(const NQ::FileHandle& handle, int32_t values[7]) {
  Serialiser s = Serialiser::ForReading(handle);
  for (int i = 0; i < 7; ++i) ReadInt(s, values[i]);
}

// Writes the fields in the same order as Encode, but one by one to the handle instead of through a
// buffer.
void WriteIndexTable(NQ::FileHandle& handle, const ProjectIO::BlockIndexTable& table) {
  Serialiser s = Serialiser::ForWriting(handle);
  WriteInt(s, table.capacity);
  WriteInt(s, table.nodesPerFrame);
  WriteInt(s, static_cast<int32_t>(table.entries.size()));
  for (uint64_t entry : table.entries) WriteUInt64(s, entry);
  WriteUInt64(s, table.indexOffset);
  WriteUInt(s, ProjectIO::Format::kIndexTag);
}

void ReadIndexTable(const NQ::FileHandle& handle, ProjectIO::BlockIndexTable& table) {
  Serialiser s = Serialiser::ForReading(handle);
  int32_t capacity = 0, nodes = 0;
  ReadInt(s, capacity);
  ReadInt(s, nodes);
  const int32_t count = ReadCount(s, 8);
  // A count that is not the capacity is as corrupt as one past the end:
  // asking for more bytes than any file holds throws the same "Read" form.
  if (count != capacity) RequireRemaining(s, std::numeric_limits<uint64_t>::max());
  // Asks for the entries and the trailer together before the vector is allocated, so a corrupt
  // count cannot cause a huge allocation.
  RequireRemaining(s, 8 * static_cast<uint64_t>(count) + ProjectIO::Format::kIndexTrailerSize);
  std::vector<uint64_t> entries(static_cast<size_t>(count));
  for (auto& entry : entries) ReadUInt64(s, entry);
  uint64_t offset = 0;
  uint32_t marker = 0;
  ReadUInt64(s, offset);
  ReadUInt(s, marker);
  // Everything was read into locals first; a throw above therefore leaves the caller's table
  // untouched.
  table.entries = std::move(entries);
  table.capacity = capacity;
  table.nodesPerFrame = nodes;
  table.indexOffset = offset;
  table.marker = marker;
}

}  // namespace NQSerialisation
