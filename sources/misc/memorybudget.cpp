#include "misc/memorybudget.h"

#include <unistd.h>

#include <atomic>

namespace MemoryBudget {

namespace {
std::atomic<uint64_t> g_override{0};
}  // namespace

void Set(uint64_t bytes) { g_override = bytes; }

uint64_t Bytes() {
  if (const uint64_t bytes = g_override) return bytes;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 2ULL << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

}  // namespace MemoryBudget
