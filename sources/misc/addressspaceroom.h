#pragma once
// Whether the address-space cap (RLIMIT_AS, as cluster schedulers set)
// still leaves room for what a step is about to map: tried by reserving the
// bytes (an inaccessible mapping, which takes no memory) and giving them
// back at once. A library that cannot survive running out of address space
// (the GL driver's shader compiler dies with a signal) is started only
// where it has room.
//
// Any thread; the answer holds for the moment it is given.
#include <cstdint>

namespace AddressSpaceRoom {

// True when `bytes` more can be mapped now; always without a cap.
bool Left(uint64_t bytes);

// The cap in bytes; 0 when there is none.
uint64_t Cap();

// The bytes of address space the process maps now (what the cap counts).
uint64_t Mapped();

}  // namespace AddressSpaceRoom
