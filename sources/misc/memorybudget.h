#pragma once
// The memory one decoded thing (an image's samples, a picture, a queue of
// pictures) may take at most: half the memory the process can use, or a
// lower limit a run sets for itself (the fuzz targets, whose own memory
// limit is lower than the machine's). Readers and decoders check claimed
// sizes against it before they allocate, so that a small hostile file is
// refused instead of exhausting the memory.
//
// The memory the process can use is the machine's RAM, or less under an
// address-space cap (RLIMIT_AS, as cluster schedulers set): the cap less
// the room the program's own mappings take (code, thread stacks, the GL
// driver), so that budgets sized from it fit where the program starts.
//
// Any thread; the override is one atomic value.
#include <cstdint>

namespace MemoryBudget {

// The smaller of the physical memory (4 GiB when it cannot be told) and
// the address-space cap less its margin.
uint64_t UsableBytes();

// Half of UsableBytes, or the limit last given to Set.
uint64_t Bytes();

// Replaces the budget with `bytes` for the rest of the process (0 restores
// half the usable memory).
void Set(uint64_t bytes);

}  // namespace MemoryBudget
