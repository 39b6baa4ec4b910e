#pragma once
// NarrationFile: one narration in memory — the recorded state stream with
// its audio, thumbnail, seek thumbnails and time index of world states.
// The ".vqn" layout belongs to narrationfileio.h; this is the record only.
//
// The three embedded files (recording, preview, audioTrack) are handles
// sharing their IFile: copies of a record refer to the same bytes and the
// same read/write position, and a file goes with its last handle. A
// default record gives each an empty growable memory file, so a reader can
// stream into them and a writer can take them without any disk file.
// Lists, maps, snapshots and thumbnails are owned by value.
//
// The header, the duration and fileOffset of a map's default insertion are
// left 0: every producer sets them before a record is written.
//
// Threads: a value type; one record is used by one thread at a time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqworldrecords/narrationrecords.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

struct NarrationFile {
  // Exactly six bytes on the host side: minBuildNumber follows formatVersion.
  // Packed: copy the fields, never bind a reference to minBuildNumber.
#pragma pack(push, 1)
  struct NarrationFileHeader {
    // The layout on disk: audio from 2, the time index as a list in 3 and 4
    // and as a map from 5, seek thumbnails from 4.
    uint16_t formatVersion = 0;
    // Lowest application build able to use the narration; only carried.
    uint32_t minBuildNumber = 0;
  };
#pragma pack(pop)

  struct NarrationData {
    NarrationData();
    int32_t narrationDurationSeconds = 0;
    // The recorded stream of state packets.
    NQ::FileHandle recording;
  };

  using NarrationIndexEntry = ::NarrationIndexEntry;

  NarrationFile();

  NarrationFileHeader header;
  std::vector<std::string> projectNames;
  std::vector<std::string> supplementaryFilePaths;
  NarrationData narration;
  // Nothing, or one raster record (the narration's thumbnail).
  NQ::FileHandle preview;
  NQ::FileHandle audioTrack;
  std::map<double, NarrationIndexEntry> narrationIndex;
  std::map<double, Raster> seekThumbnails;
};

static_assert(sizeof(NarrationFile::NarrationFileHeader) == 6);

// An empty growable memory file with an empty path, for an embedded file.
NQ::FileHandle NewEmbeddedFile();
// The whole file in an embedded file of its own; the source keeps its
// position. Throws the runtime error when the source cannot be read whole.
NQ::FileHandle MemoryCopyOf(const NQ::FileHandle& file);
