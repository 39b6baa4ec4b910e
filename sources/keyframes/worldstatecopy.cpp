/*
 * Copies the contents of one world state into another while the two keep separate global records.
 */
#include "keyframes/worldstatecopy.h"

#include <cstring>

StateSync::WorldState DetachedWorldStateCopy(const StateSync::WorldState& source) {
  StateSync::WorldState copy;
  copy.ResetToDefaults();
  CopyWorldStateContent(source, copy);
  return copy;
}

void CopyWorldStateContent(const StateSync::WorldState& source, StateSync::WorldState& target) {
  if (target.GlobalBytes() == nullptr) target.ResetToDefaults();
  // A source without a global record leaves the target's record as it is. A state copied onto
  // itself would hand memcpy overlapping ranges.
  if (source.GlobalBytes() != nullptr && &source != &target) {
    std::memcpy(target.MutableGlobalBytes(), source.GlobalBytes(), StateSync::GlobalStateRecord::kSize);
  }
  target.GetStateBuffer().CopyFrom(source.GetStateBuffer());
  target.SetSupplementalImageName(source.GetSupplementalImageName());
  target.GetSupplementalImage() = source.GetSupplementalImage();
}
