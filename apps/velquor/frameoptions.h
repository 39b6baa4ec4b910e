#pragma once
// The coordinate-frame options the exchange commands share:
//   --frame voxels|physical   units (default physical)
//   --origin center|corner    origin (default the volume centre)
// The numbers are the engine's CoordinateFrame values.
#include "argumentlist.h"

struct FrameOptions {
  int origin = 0;
  int units = 1;
};

// Takes the next argument and its value when it is --frame or --origin:
// false for any other argument. A value that is neither choice is the
// problem of `args`.
bool TakeFrameOption(ArgumentList& args, FrameOptions& options);
