#pragma once
// The bytes the process's allocator has handed out and not had back, for
// tests that bound what a piece of code holds while it works. Under
// AddressSanitizer its own count: its quarantine keeps freed blocks
// resident, so the resident set grows whatever the code holds. Otherwise
// glibc's count of arena and mapped blocks in use.
#include <cstdint>

namespace testing_support {

uint64_t HeapBytesInUse();

}  // namespace testing_support
