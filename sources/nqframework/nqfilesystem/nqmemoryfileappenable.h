#pragma once
// A growable buffer on the C heap that writers append to: packets, records
// and world-state streams are built in these. Writing at or past the end
// grows the file; capacity grows to the next power of two above the new
// end, so a default file goes 50, 64, 128, 256 bytes, always keeping one
// spare byte past the end. Used by one thread at a time.
#include "nqframework/nqfilesystem/nqmemoryfilebase.h"

namespace NQ {

class MemoryFileAppenable : public MemoryFileBase {
 public:
  // Empty, with 50 bytes allocated.
  MemoryFileAppenable();
  // `size` zero bytes long, with exactly `size` bytes allocated.
  explicit MemoryFileAppenable(size_t size);
  // Adopts `data`, which must come from malloc: it is grown with realloc
  // and released with free.
  MemoryFileAppenable(char* data, size_t size);
  ~MemoryFileAppenable() override;

  // Overwrites in place, or appends and grows. Bytes between the old end
  // and a position sought past it become zeros. When growing fails the file
  // keeps its old buffer and contents and the call returns false.
  bool Write(const char* data, size_t size) override;
  using MemoryFileBase::Write;

  // Bytes allocated; GetPointer moves when this grows.
  size_t GetCapacity() const;

 private:
  // Makes room for at least `needed` bytes.
  bool Reserve(size_t needed);

  size_t m_capacity;
};

}  // namespace NQ
