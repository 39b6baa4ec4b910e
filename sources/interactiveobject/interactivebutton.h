#pragma once
// InteractiveButton: a point that is clicked, never carried away (flip
// menu and exercise buttons).
//
// Thread: as InteractiveObject.
#include "interactiveobject/interactivepoint.h"

class InteractiveButton : public InteractivePoint {
 public:
  bool IsMovable() const override { return false; }
};
