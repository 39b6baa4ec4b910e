#pragma once
// Copying one state item of a recording's payload: the item at `offset` of
// `source` is applied to `world` (its state processor alone knows where the
// item ends) and its bytes, unchanged, are appended to `destination`. The
// source's position ends after the item. An item the register cannot place
// (an unknown type) takes the rest of the source, so a walk over a payload
// always ends. A payload cut short throws the serialisation error, with
// nothing written.
//
// Threads: the caller's; the world state is the caller's to change.
#include <cstddef>
#include <cstdint>

#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace StateSync {
class WorldState;
}

// The number of bytes copied.
size_t CopyStatePacket(NQ::FileHandle source, NQ::FileHandle destination, uint64_t offset,
                       StateSync::WorldState* world);
