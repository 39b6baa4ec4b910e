#pragma once
// A private copy of a byte buffer, fixed in size. The zip reader hands
// archive entries out as these. Used by one thread at a time.
#include "nqframework/nqfilesystem/nqmemoryfilebase.h"

namespace NQ {

class MemoryFile : public MemoryFileBase {
 public:
  // Copies `size` bytes of `data`; with a null `data` the contents start
  // zeroed. The position starts at 0.
  MemoryFile(const char* data, size_t size);
  ~MemoryFile() override;
};

}  // namespace NQ
