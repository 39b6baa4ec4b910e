#include "nqframework/nqfilesystem/nqmemoryfile.h"

#include <cstring>

namespace NQ {

namespace {

// The copy of `data`, or zeros without it; never both (archive files of a
// megabyte are read through here, so the bytes are written once).
char* NewMemoryFileBuffer(const char* data, size_t size) {
  char* const buffer = new char[size];
  if (data != nullptr) {
    memcpy(buffer, data, size);
  } else {
    memset(buffer, 0, size);
  }
  return buffer;
}

}  // namespace

MemoryFile::MemoryFile(const char* data, size_t size) : MemoryFileBase(NewMemoryFileBuffer(data, size), size) {}

MemoryFile::~MemoryFile() { delete[] m_buffer; }

}  // namespace NQ
