#include "foundation/voxels/readers/shared/imagebounds.h"

#include <unistd.h>

#include <atomic>
#include <limits>

namespace ImageBounds {

namespace {
std::atomic<uint64_t> g_budgetOverride{0};
}  // namespace

void SetMemoryBudget(uint64_t bytes) { g_budgetOverride = bytes; }

uint64_t MemoryBudget() {
  if (const uint64_t bytes = g_budgetOverride) return bytes;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 2ULL << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
    return std::numeric_limits<uint64_t>::max();
  }
  return a * b;
}

bool Plausible(uint64_t decodedBytes, uint64_t fileBytes, uint64_t maxRatio, std::string& reason) {
  const uint64_t holdable = SaturatingProduct(fileBytes + kSlackBytes, maxRatio);
  if (decodedBytes > holdable) {
    reason = std::to_string(decodedBytes) + " bytes of samples cannot come from a file of " +
             std::to_string(fileBytes) + " bytes";
    return false;
  }
  if (decodedBytes > MemoryBudget()) {
    reason = std::to_string(decodedBytes) + " bytes of samples exceed the memory budget of " +
             std::to_string(MemoryBudget()) + " bytes";
    return false;
  }
  return true;
}

}  // namespace ImageBounds
