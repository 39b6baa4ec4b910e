#include "misc/hugepages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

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

uint8_t* AllocateOnHugePages(size_t bytes) {
  if (bytes < kHugePageBytes) return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
  // aligned_alloc takes whole multiples of the alignment; the room past
  // `bytes` is never touched, and is left out of the advice so that it
  // stays unbacked.
  const size_t rounded = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  void* memory = std::aligned_alloc(kHugePageBytes, rounded);
  AdviseHugePagesToBeFilled(memory, bytes);
  return static_cast<uint8_t*>(memory);
}
