#pragma once
// The 20-byte header of a block record in a project data file or mask file
// (projectfileformat.h), read through a file handle positioned at the
// record. Any thread, on its own handle.
#include <cstdint>

namespace NQ {
class FileHandle;
}

namespace ProjectIO {

struct RecordHeader {
  uint32_t blockStart = 0;
  int32_t size = 0;
  int32_t timepoint = 0;
  int32_t pyramidPath = 0;
  int32_t kind = 0;

  // True when the BlockStart marker matches and 1 <= size <= 2^30. Logs at
  // error level "Attempt to read header from file at position %llu, but
  // BlockStart marker not found." or "... but bad block size %d found.";
  // a short read fails like a wrong marker.
  bool Read(const NQ::FileHandle& handle);
  // The same checks and messages on the 20 bytes read at `position`
  // (`complete`: the read was not short).
  bool Parse(const uint8_t* bytes, bool complete, unsigned long long position);
};

}  // namespace ProjectIO
