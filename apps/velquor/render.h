#pragma once
// velquor render: runs the engine on this thread (the driver's Manual
// mode) for a number of seconds, prints the mean frame time, then renders
// the scene off screen and saves it as a PNG file. Given a project, it
// renders that project's volume instead: streamed until the view is
// complete, one frame off screen, with --stats the mean time of further
// frames.
//
//   velquor render --out FILE [--seconds N] [--size W H] [--verbose]
//   velquor render <project.vqg> --out FILE [--size W H] [--stats]
int RenderCommand(int argc, char** argv);
