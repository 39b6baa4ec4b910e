#include "misc/memorybudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace MemoryBudget {

namespace {
std::atomic<uint64_t> g_override{0};

constexpr uint64_t kGiB = uint64_t{1} << 30;

uint64_t PhysicalBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 4 * kGiB;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// The address space left for data under the cap: the program's code, its
// thread stacks and the GL driver's mappings take up to a gigabyte (half
// of a smaller cap).
uint64_t CappedBytes() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  const uint64_t cap = limit.rlim_cur;
  return cap - std::min(cap / 2, kGiB);
}
}  // namespace

void Set(uint64_t bytes) { g_override = bytes; }

uint64_t UsableBytes() { return std::min(PhysicalBytes(), CappedBytes()); }

uint64_t Bytes() {
  if (const uint64_t bytes = g_override) return bytes;
  return UsableBytes() / 2;
}

}  // namespace MemoryBudget
