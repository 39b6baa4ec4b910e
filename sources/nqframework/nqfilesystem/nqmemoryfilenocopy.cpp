#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"

namespace NQ {

// The view only writes where its owner lets it (see the header).
MemoryFileNoCopy::MemoryFileNoCopy(const char* memory, size_t size)
    : MemoryFileBase(const_cast<char*>(memory), size) {}

char* MemoryFileNoCopy::GetPointer() { return nullptr; }

}  // namespace NQ
