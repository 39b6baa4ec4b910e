#include "nqframework/nqfilesystem/nqmemoryfile.h"

#include <cstring>

namespace NQ {

MemoryFile::MemoryFile(const char* data, size_t size) : MemoryFileBase(new char[size](), size) {
  if (data && size > 0) memcpy(m_buffer, data, size);
}

MemoryFile::~MemoryFile() { delete[] m_buffer; }

}  // namespace NQ
