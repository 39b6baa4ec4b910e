#pragma once
// The records a narration (and a presentation's copy of one) keeps besides
// its audio and header: the world states it replays and its seek thumbnails,
// both keyed by the time in the narration (float64 seconds) and stored in
// ascending time order.
//
// Narration index on file: int32 entry count, then per entry the float64
// time, the world-state record (worldstaterecord.h), the uint64 file offset
// the narration writer recorded, and an int32 count of drawing-node lists
// followed by each list. The legacy index of older narration files is the
// same without the drawing nodes: int32 entry count, then per entry the
// float64 time, the world-state record and the uint64 file offset; entries
// read from it have no drawing nodes. Seek thumbnails: int32 count, then
// per entry the float64 time and a raster record.
//
// Reading keeps the entries read before a failure and drops the one being
// read; an entry with an equal time replaces the earlier one; a count of 0
// or less reads no entries. Threads: as NQSerialisation.
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/recordarchive.h"
#include "nqframework/nqrecords/staterecords.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "statesync/worldstate.h"

// One recorded moment: the world state at that time, where the narration
// file was then, and the drawing nodes present. Learning modules store the
// same value without its time (a world-state entry).
struct NarrationIndexEntry {
  StateSync::WorldState state;
  uint64_t fileOffset = 0;
  std::vector<std::vector<StateRecords::DrawingNode>> drawingNodes;
};

using NarrationIndex = std::map<double, NarrationIndexEntry>;
using SeekThumbnails = std::map<double, Raster>;

namespace NQSerialisation {

// The world state keeps its own writer and reader (its record is versioned
// and read all or nothing); the rest of the entry is plain fields.
template <class Archive, RecordOf<NarrationIndexEntry> E>
void TransferFields(Archive& archive, E& entry) {
  archive.Custom(entry.state, WriteWorldState, ReadWorldState);
  archive(entry.fileOffset, entry.drawingNodes);
}

void WriteWorldStateEntry(Serialiser& s, const NarrationIndexEntry& entry);
void ReadWorldStateEntry(Serialiser& s, NarrationIndexEntry& entry);

void WriteNarrationIndex(Serialiser& s, const NarrationIndex& index);
void ReadNarrationIndex(Serialiser& s, NarrationIndex& index);

// The legacy list leaves out the drawing nodes the entries hold.
void WriteLegacyNarrationIndex(Serialiser& s, const NarrationIndex& index);
void ReadLegacyNarrationIndex(Serialiser& s, NarrationIndex& index);

void WriteSeekThumbnails(Serialiser& s, const SeekThumbnails& thumbnails);
void ReadSeekThumbnails(Serialiser& s, SeekThumbnails& thumbnails);

}  // namespace NQSerialisation
