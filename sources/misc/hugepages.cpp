#include "misc/hugepages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

}  // namespace

void AdviseHugePages(const void* data, size_t bytes) {
  if (bytes < kHugePageAdviceMinimum) return;
  AdviseHugePagesToBeFilled(data, bytes);
}

void AdviseHugePagesToBeFilled(const void* data, size_t bytes) {
  if (data == nullptr) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePageBytes - 1);
  if (end <= begin) return;
  // Only advice: a kernel without transparent huge pages refuses it, and
  // the array then keeps small pages.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
