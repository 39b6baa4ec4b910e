/*
 * Decodes a block record's header from little-endian bytes: Read fetches them at the handle's
 * current position, and Parse fills the fields and checks them.
 */
#include "projectfileio/recordheader.h"

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectfileformat.h"

namespace ProjectIO {

bool RecordHeader::Read(const NQ::FileHandle& handle) {
  // Taken before the read, so that a logged position is where the header starts.
  const unsigned long long position = handle.Tell();
  uint8_t bytes[Format::kRecordHeaderSize] = {};
  const bool complete = handle.Read(reinterpret_cast<char*>(bytes), sizeof bytes);
  return Parse(bytes, complete, position);
}

// The fields are meaningful only after true: a wrong marker has already replaced blockStart, and a
// bad size has replaced all five fields.
bool RecordHeader::Parse(const uint8_t* bytes, bool complete, unsigned long long position) {
  blockStart = LittleEndian::Load<uint32_t>(bytes);
  if (!complete || blockStart != Format::kBlockStart) {
    Log(2, "Attempt to read header from file at position %llu, but BlockStart marker not found.",
        position);
    return false;
  }
  size = LittleEndian::Load<int32_t>(bytes + 4);
  timepoint = LittleEndian::Load<int32_t>(bytes + 8);
  pyramidPath = LittleEndian::Load<int32_t>(bytes + 12);
  kind = LittleEndian::Load<int32_t>(bytes + 16);
  if (size < 1 || size > Format::kMaxRecordPayload) {
    Log(2, "Attempt to read header from file at position %llu, but bad block size %d found.",
        position, size);
    return false;
  }
  return true;
}

}  // namespace ProjectIO
