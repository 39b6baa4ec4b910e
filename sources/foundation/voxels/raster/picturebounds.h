#pragma once
// What one decoded picture (a video frame, a thumbnail, a texture) may
// cost before it is allocated: positive sides, at most kMaxPixels pixels,
// and its bytes within the memory budget (misc/memorybudget.h). Decoders
// check the size a header claims here first, so that a lying header is one
// refused file rather than a process that runs out of memory.
//
// Stateless; any thread.
#include <cstdint>
#include <string>

namespace PictureBounds {

// 16384 x 16384: beyond what any display, video codec level or texture
// unit here takes, and 1 GiB as RGBA.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// True when a width x height picture of `bytesPerPixel` may be allocated;
// false with the reason ("picture of 0 x 480 pixels", ...) otherwise.
bool Allowed(int64_t width, int64_t height, uint64_t bytesPerPixel, std::string& reason);

}  // namespace PictureBounds
