#pragma once
// The coordinate-frame options the exchange commands share:
//   --frame voxels|physical   units (default physical)
//   --origin center|corner    origin (default the volume centre)
// The numbers are the engine's CoordinateFrame values.
struct FrameOptions {
  int origin = 0;
  int units = 1;
};

enum class FrameOption { NotOne, Taken, Bad };

// When argv[i] is --frame or --origin with a value after it: Taken, with
// `i` moved onto the value, or Bad for a value that is neither choice.
// NotOne for any other argument.
FrameOption TakeFrameOption(int argc, char** argv, int& i, FrameOptions& options);
