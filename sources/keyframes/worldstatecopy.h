#pragma once
// Copies of world states that do not share their global record: a plain
// WorldState copy shares its streams with the source, so a key frame kept
// that way would follow every later change of the scene.
#include "statesync/worldstate.h"

// A reset state holding the source's global record, state buffer and
// supplemental image; the voices are silence.
StateSync::WorldState DetachedWorldStateCopy(const StateSync::WorldState& source);
// Writes the source's global record, state buffer and supplemental image
// into `target`, whose streams (and so whoever shares them) stay its own.
// A target that was never reset is reset first.
void CopyWorldStateContent(const StateSync::WorldState& source, StateSync::WorldState& target);
