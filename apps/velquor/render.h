#pragma once
// velquor render: runs the engine on this thread (the driver's Manual
// mode) for a number of seconds, prints the mean frame time, then renders
// the scene off screen and saves it as a PNG file.
//
//   velquor render --out FILE [--seconds N] [--size W H] [--verbose]
int RenderCommand(int argc, char** argv);
