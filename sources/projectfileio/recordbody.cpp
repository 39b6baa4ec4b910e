/*
 * Reads a record's payload and closing marker, checking the size against the limit and the file
 * before allocating.
 */
#include "projectfileio/recordbody.h"

#include <new>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "projectfileio/projectfileformat.h"

namespace ProjectIO {

bool RecordBody::Read(const NQ::FileHandle& handle, int32_t size) {
  if (size < 1 || size > Format::kMaxRecordPayload) return false;
  const uint64_t position = handle.Tell();
  const uint64_t fileSize = handle.GetSize();
  // The 4 bytes are the marker. Testing the position first keeps the unsigned subtraction from
  // wrapping.
  if (position > fileSize || fileSize - position < static_cast<uint64_t>(size) + 4) return false;
  std::shared_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!buffer) return false;
  if (!handle.Read(reinterpret_cast<char*>(buffer.get()), static_cast<size_t>(size))) return false;
  if (!handle.ReadUInt(blockEnd) || blockEnd != Format::kBlockEnd) return false;
  // Assigned only after the marker matched, so a failed read leaves `data` as it was.
  data = std::move(buffer);
  return true;
}

}  // namespace ProjectIO
