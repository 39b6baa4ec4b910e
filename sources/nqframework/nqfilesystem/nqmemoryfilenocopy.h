#pragma once
// A view of memory the caller owns and keeps alive while the view is used;
// the destructor leaves it alone. Writes go into the caller's memory,
// within its size, so the memory must be writable for Write to be called.
// The writable GetPointer is null: the view does not hand out the caller's
// memory for writing. Used by one thread at a time.
#include "nqframework/nqfilesystem/nqmemoryfilebase.h"

namespace NQ {

class MemoryFileNoCopy : public MemoryFileBase {
 public:
  MemoryFileNoCopy(const char* memory, size_t size);

  char* GetPointer() override;
  using MemoryFileBase::GetPointer;
};

}  // namespace NQ
