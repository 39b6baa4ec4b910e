#pragma once
// The payload and closing marker of a block record, read through a handle
// positioned just after the record's header. Any thread, on its own handle.
#include <cstdint>
#include <memory>

namespace NQ {
class FileHandle;
}

namespace ProjectIO {

struct RecordBody {
  std::shared_ptr<uint8_t[]> data;
  uint32_t blockEnd = 0;

  // Reads `size` payload bytes (1 to 2^30, as the header checked) into a new
  // buffer and the uint32 after them. False, with nothing allocated, when
  // the payload runs past the end of the file; false when a read is short or
  // the uint32 is not the BlockEnd marker.
  bool Read(const NQ::FileHandle& handle, int32_t size);
};

}  // namespace ProjectIO
