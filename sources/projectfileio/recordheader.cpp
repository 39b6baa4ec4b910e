#include "projectfileio/recordheader.h"

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqlog.h"
#include "projectfileio/projectfileformat.h"

namespace ProjectIO {

bool RecordHeader::Read(const NQ::FileHandle& handle) {
  const unsigned long long position = handle.Tell();
  uint8_t bytes[Format::kRecordHeaderSize] = {};
  const bool complete = handle.Read(reinterpret_cast<char*>(bytes), sizeof bytes);
  blockStart = Format::LoadU32(bytes);
  if (!complete || blockStart != Format::kBlockStart) {
    Log(2, "Attempt to read header from file at position %llu, but BlockStart marker not found.",
        position);
    return false;
  }
  size = Format::LoadI32(bytes + 4);
  timepoint = Format::LoadI32(bytes + 8);
  pyramidPath = Format::LoadI32(bytes + 12);
  kind = Format::LoadI32(bytes + 16);
  if (size < 1 || size > Format::kMaxRecordPayload) {
    Log(2, "Attempt to read header from file at position %llu, but bad block size %d found.",
        position, size);
    return false;
  }
  return true;
}

}  // namespace ProjectIO
