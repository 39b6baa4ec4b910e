#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace NQ {
namespace {

constexpr size_t kDefaultCapacity = 50;
// The largest power of two a size_t holds.
constexpr size_t kLargestCapacity = size_t{1} << (std::numeric_limits<size_t>::digits - 1);

}  // namespace

MemoryFileAppenable::MemoryFileAppenable()
    : MemoryFileBase(static_cast<char*>(malloc(kDefaultCapacity)), 0),
      m_capacity(kDefaultCapacity) {}

MemoryFileAppenable::MemoryFileAppenable(size_t size)
    : MemoryFileBase(static_cast<char*>(calloc(size > 0 ? size : 1, 1)), size), m_capacity(size) {}

MemoryFileAppenable::MemoryFileAppenable(char* data, size_t size)
    : MemoryFileBase(data, size), m_capacity(size) {}

MemoryFileAppenable::~MemoryFileAppenable() { free(m_buffer); }

size_t MemoryFileAppenable::GetCapacity() const { return m_capacity; }

bool MemoryFileAppenable::Write(const char* data, size_t size) {
  if (!m_buffer) return false;
  size_t end;
  if (__builtin_add_overflow(m_position, size, &end)) return false;
  if (end >= m_size) {
    if (end == std::numeric_limits<size_t>::max() || !Reserve(end + 1)) return false;
    // A position sought past the end leaves a gap; it must not expose
    // whatever the heap held there.
    if (m_position > m_size) memset(m_buffer + m_size, 0, m_position - m_size);
    m_size = end;
  }
  WriteAtPosition(data, size);
  return true;
}

bool MemoryFileAppenable::Reserve(size_t needed) {
  if (m_capacity >= needed) return true;
  if (needed > kLargestCapacity) return false;
  const size_t capacity = std::bit_ceil(needed);
  // realloc leaves the old block alone when it fails, so the file stays
  // whole and usable.
  char* grown = static_cast<char*>(realloc(m_buffer, capacity));
  if (!grown) return false;
  m_buffer = grown;
  m_capacity = capacity;
  return true;
}

}  // namespace NQ
