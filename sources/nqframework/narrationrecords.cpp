/*
 * Stores and restores the narration index and the seek thumbnails, two maps keyed by a double.
 * Each write function has a read function that mirrors its order, and the reading side also passes
 * the smallest size an entry can have.
 */
#include "nqframework/narrationrecords.h"

#include "nqframework/rasterrecord.h"
#include "nqframework/staterecords.h"
#include "nqframework/worldstaterecord.h"

namespace NQSerialisation {

namespace {

void WriteDrawingNodeLists(Serialiser& s,
                           const std::vector<std::vector<StateRecords::DrawingNode>>& lists) {
  WriteList(s, lists, WriteDrawingNodeList);
}

void ReadDrawingNodeLists(Serialiser& s,
                          std::vector<std::vector<StateRecords::DrawingNode>>& lists) {
  // An empty inner list still stores its 4-byte count, so 4 is the least an element takes.
  ReadList(s, lists, 4, ReadDrawingNodeList);
}

// The smallest stored entry: time, a version-1 global record, a state buffer
// of one section and nothing else, the offset and the list count.
constexpr uint64_t kMinIndexEntryBytes = 8 + 6556 + 8 + 8 + 8 + 8 + 4;
constexpr uint64_t kMinThumbnailEntryBytes = 8 + 16;

}  // namespace

// The time is not written here: it is the map key, which WriteNarrationIndex stores through
// WriteDouble.
void WriteWorldStateEntry(Serialiser& s, const NarrationIndexEntry& entry) {
  WriteWorldState(s, entry.state);
  WriteUInt64(s, entry.fileOffset);
  WriteDrawingNodeLists(s, entry.drawingNodes);
}

void ReadWorldStateEntry(Serialiser& s, NarrationIndexEntry& entry) {
  ReadWorldState(s, entry.state);
  ReadUInt64(s, entry.fileOffset);
  ReadDrawingNodeLists(s, entry.drawingNodes);
}

void WriteNarrationIndex(Serialiser& s, const NarrationIndex& index) {
  WriteMap(s, index, WriteDouble, WriteWorldStateEntry);
}

void ReadNarrationIndex(Serialiser& s, NarrationIndex& index) {
  // The bound adds up to 6600 bytes, key included; a shorter stored form of the entry would have
  // to lower it.
  ReadMap(s, index, kMinIndexEntryBytes, ReadDouble, ReadWorldStateEntry);
}

void WriteSeekThumbnails(Serialiser& s, const SeekThumbnails& thumbnails) {
  WriteMap(s, thumbnails, WriteDouble, WriteRaster);
}

void ReadSeekThumbnails(Serialiser& s, SeekThumbnails& thumbnails) {
  ReadMap(s, thumbnails, kMinThumbnailEntryBytes, ReadDouble, ReadRaster);
}

}  // namespace NQSerialisation
