#include "foundation/voxels/raster/picturebounds.h"

#include "misc/memorybudget.h"

namespace PictureBounds {

bool Allowed(int64_t width, int64_t height, uint64_t bytesPerPixel, std::string& reason) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width <= 0 || height <= 0) {
    reason = "picture of " + size;
    return false;
  }
  // Both sides are below 2^63, so a side above the cap alone is refused
  // before the product could overflow.
  const auto w = static_cast<uint64_t>(width);
  const auto h = static_cast<uint64_t>(height);
  if (w > kMaxPixels || h > kMaxPixels || w * h > kMaxPixels) {
    reason = "picture of " + size + " exceeds " + std::to_string(kMaxPixels) + " pixels";
    return false;
  }
  const uint64_t bytes = w * h * bytesPerPixel;
  if (bytesPerPixel > kMaxPixels || bytes > MemoryBudget::Bytes()) {
    reason = "picture of " + size + " exceeds the memory budget of " + std::to_string(MemoryBudget::Bytes()) +
             " bytes";
    return false;
  }
  return true;
}

}  // namespace PictureBounds
