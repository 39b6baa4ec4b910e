#pragma once
// velquor stream: streams a project along a camera path off screen and
// prints the octree driver's statistics per frame and in sum.
//
//   velquor stream <project.vqg> [--path FILE] [--frames N]
//
// FILE holds head positions, one "x y z" a line, in the project's box
// scaled to a largest extent of 1 around the origin, one frame each;
// without it the head orbits the box, closing in, over N frames (default
// 120). Frames at the last position follow until no block is missing.
int StreamStatsCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* StreamStatsUsage();
