#include "nqframework/nqworldrecords/narrationrecords.h"

#include "nqframework/nqrecords/rasterrecord.h"

namespace NQSerialisation {

namespace {

// The smallest stored entry: time, a version-1 global record, a state buffer
// of one empty section, the offset and an empty list of drawing-node lists.
uint64_t MinIndexEntryBytes() {
  return sizeof(double) + StoredGlobalStateBytes(1) + kMinStateBufferBytes + sizeof(uint64_t) +
         sizeof(int32_t);
}

// A legacy entry has no count of drawing-node lists.
uint64_t MinLegacyIndexEntryBytes() { return MinIndexEntryBytes() - sizeof(int32_t); }

void WriteLegacyIndexEntry(Serialiser& s, const NarrationIndexEntry& entry) {
  WriteWorldState(s, entry.state);
  WriteUInt64(s, entry.fileOffset);
}

void ReadLegacyIndexEntry(Serialiser& s, NarrationIndexEntry& entry) {
  ReadWorldState(s, entry.state);
  ReadUInt64(s, entry.fileOffset);
}

constexpr uint64_t kMinThumbnailEntryBytes = sizeof(double) + kRasterHeaderBytes;

}  // namespace

void WriteWorldStateEntry(Serialiser& s, const NarrationIndexEntry& entry) {
  WriteFields(s, entry);
}

void ReadWorldStateEntry(Serialiser& s, NarrationIndexEntry& entry) { ReadFields(s, entry); }

void WriteNarrationIndex(Serialiser& s, const NarrationIndex& index) {
  WriteMap(s, index, WriteDouble, WriteWorldStateEntry);
}

void ReadNarrationIndex(Serialiser& s, NarrationIndex& index) {
  ReadMap(s, index, MinIndexEntryBytes(), ReadDouble, ReadWorldStateEntry);
}

void WriteLegacyNarrationIndex(Serialiser& s, const NarrationIndex& index) {
  WriteMap(s, index, WriteDouble, WriteLegacyIndexEntry);
}

void ReadLegacyNarrationIndex(Serialiser& s, NarrationIndex& index) {
  ReadMap(s, index, MinLegacyIndexEntryBytes(), ReadDouble, ReadLegacyIndexEntry);
}

void WriteSeekThumbnails(Serialiser& s, const SeekThumbnails& thumbnails) {
  WriteMap(s, thumbnails, WriteDouble, WriteRaster);
}

void ReadSeekThumbnails(Serialiser& s, SeekThumbnails& thumbnails) {
  ReadMap(s, thumbnails, kMinThumbnailEntryBytes, ReadDouble, ReadRaster);
}

}  // namespace NQSerialisation
