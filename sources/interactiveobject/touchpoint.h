#pragma once
// TouchPoint: an interactive point that a controller touches but never
// drags (the flip menu's buttons): the tools call its drag-start callback
// on contact and leave it where its owner puts it.
//
// Thread: as InteractiveObject.
#include "interactiveobject/interactivepoint.h"

class TouchPoint : public InteractivePoint {
 public:
  bool IsMovable() const override { return false; }
};
