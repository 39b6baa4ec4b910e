/*
 * Implements reading, writing and seeking over one buffer that the subclass supplies and releases.
 * Reads and writes share a single position, so a write continues where the last read stopped.
 */
#include "nqframework/nqfilesystem/nqmemoryfilebase.h"

#include <algorithm>
#include <cstring>

namespace NQ {

MemoryFileBase::MemoryFileBase(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}

const char* MemoryFileBase::GetPointer() const { return m_buffer; }

char* MemoryFileBase::GetPointer() { return m_buffer; }

bool MemoryFileBase::Open(const boost::filesystem::path&, MODE) { return false; }

bool MemoryFileBase::Valid() const { return m_buffer != nullptr; }

void MemoryFileBase::Seek(size_t position) const { m_position = position; }

size_t MemoryFileBase::Tell() const { return m_position; }

size_t MemoryFileBase::GetSize() const { return m_size; }

// With 10 bytes and the position at 8, asking for 5 copies 2, moves to 10, reports 2 and returns
// false. A position past the end counts as nothing available, which keeps the subtraction from
// wrapping.
bool MemoryFileBase::Read(char* destination, size_t size, size_t* countRead) const {
  const size_t available = m_position < m_size ? m_size - m_position : 0;
  const size_t count = std::min(size, available);
  if (count > 0) memcpy(destination, m_buffer + m_position, count);
  m_position += count;
  if (countRead) *countRead = count;
  return count == size;
}

bool MemoryFileBase::Write(const wchar_t*, size_t) { return false; }

bool MemoryFileBase::Write(const char* data, size_t size) {
  // Written this way round so that a huge size cannot wrap the sum.
  if (m_position > m_size || size > m_size - m_position) return false;
  WriteAtPosition(data, size);
  return true;
}

// Checks no bounds: the caller must have made sure that the bytes fit.
void MemoryFileBase::WriteAtPosition(const char* data, size_t size) {
  if (size > 0) memcpy(m_buffer + m_position, data, size);
  m_position += size;
}

}  // namespace NQ
