#pragma once
// The ".vqn" narration file: header (uint16 formatVersion, uint32
// minBuildNumber, little-endian: the first six bytes), the project names and
// supplementary file paths (string lists), the duration (int32), the
// recording and preview (embedded files: uint64 length and bytes), the
// audio track from version 2, the time index from version 3 and the seek
// thumbnails from version 4. Versions 3 and 4 keep the index as the legacy
// list, whose entries carry no drawing nodes (narrationrecords.h); from
// version 5 it is the map with them. The record's own formatVersion
// chooses the layout when writing.
//
// A short read or write throws the serialisation std::runtime_error; the
// caller decides what a damaged file means. Threads: as NQSerialisation.
#include <boost/filesystem/path.hpp>

#include "datalibraries/narrationfile.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace NQSerialisation {

void DeserialiseNarrationHeader(const NQ::FileHandle& handle, NarrationFile::NarrationFileHeader& header);
// From the handle's current position.
void ReadNarrationFile(const NQ::FileHandle& handle, NarrationFile& record);
void WriteNarrationFile(const NQ::FileHandle& handle, const NarrationFile& record);
// Writes through a copy of the handle (sharing its file and position), the
// form the file writers use on a freshly opened file.
void SaveNarrationFile(const NQ::FileHandle& handle, const NarrationFile& record);

}  // namespace NQSerialisation
