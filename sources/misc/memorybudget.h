#pragma once
// The memory one decoded thing (an image's samples, a picture, a queue of
// pictures) may take at most: half the machine's RAM, or a lower limit a
// run sets for itself (the fuzz targets, whose own memory limit is lower
// than the machine's). Readers and decoders check claimed sizes against it
// before they allocate, so that a small hostile file is refused instead of
// exhausting the memory.
//
// Any thread; the override is one atomic value.
#include <cstdint>

namespace MemoryBudget {

// Half the physical memory (2 GiB when it cannot be told), or the limit
// last given to Set.
uint64_t Bytes();

// Replaces the budget with `bytes` for the rest of the process (0 restores
// half the physical memory).
void Set(uint64_t bytes);

}  // namespace MemoryBudget
