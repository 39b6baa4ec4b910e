#include "datalibraries/narrationfile.h"

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

NQ::FileHandle NewEmbeddedFile() { return NQ::FileHandle(new NQ::MemoryFileAppenable()); }

NarrationFile::NarrationData::NarrationData() : recording(NewEmbeddedFile()) {}

NarrationFile::NarrationFile() : preview(NewEmbeddedFile()), audioTrack(NewEmbeddedFile()) {}
