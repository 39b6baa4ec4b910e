/*
 * Chooses one of two allocator counters when it is compiled, by whether AddressSanitizer is on,
 * and returns its reading.
 */
#include "support/heapbytes.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELQUOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQUOR_TEST_ASAN 1
#endif
#endif

#ifdef VELQUOR_TEST_ASAN
// sanitizer/allocator_interface.h
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testing_support {

uint64_t HeapBytesInUse() {
#ifdef VELQUOR_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  // Blocks mapped on their own are counted in hblkhd only, so both fields are needed.
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testing_support
