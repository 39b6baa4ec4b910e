/*
 * Judges whether a claimed decoded size is believable before memory is spent on it. Plausible
 * tests the file's size times the codec's ratio first, then the process-wide budget, and words the
 * reason for whichever fails.
 */
#include "foundation/voxels/readers/shared/imagebounds.h"

#include <limits>

#include "misc/memorybudget.h"

namespace ImageBounds {

void SetMemoryBudget(uint64_t bytes) { ::MemoryBudget::Set(bytes); }

uint64_t MemoryBudget() { return ::MemoryBudget::Bytes(); }

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  // Dividing finds the overflow without performing it; the test of `a` keeps the division from
  // failing on 0.
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
    return std::numeric_limits<uint64_t>::max();
  }
  return a * b;
}

bool Plausible(uint64_t decodedBytes, uint64_t fileBytes, uint64_t maxRatio, std::string& reason) {
  // The slack counts before the ratio: a 1000-byte file at ratio 1 may claim 66536 bytes.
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
