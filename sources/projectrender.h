#pragma once
// RenderProjectToPng (velquor render <project.vqg>): opens a project file,
// streams the view of the whole volume until no block the view needs is
// missing (or a minute has passed), ray-marches one frame off screen in
// the look opening the project shows (the render, sliders, palette and
// transfer function the user stored; without them the first render and the
// grey palette under the window, contrast and optical model its source
// suggested, SourceDisplayDefaults), and writes it as a PNG file. Channel
// colours are the renderer's defaults. With `stats` it then draws further frames and reports their mean
// time, the waves and the blocks left out as empty, and the mean time of
// the same frames drawing every block after the one before it. The camera
// looks at the volume's centre from above and in front, the volume scaled
// to a largest extent of 1. The project's stored meshes are loaded first
// and drawn before the volume, whose rays stop at the opaque ones.
//
// Thread: the caller's; it mounts the data archive, loads the settings and
// makes a hidden window with its own GL context current there for the run,
// so no other GL context may be current on it and the application must not
// be running in the process (one that ran and was freed before is fine).
// The result is report text: its last line
// starts "saved" on success, otherwise it says why nothing was written,
// or, after the "saved" line of a picture whose view needed blocks the
// file no longer holds intact (drawn from coarser ones), counts them.
#include <string>

namespace ProjectRender {

std::string RenderProjectToPng(const std::string& projectPath, const std::string& outPath, int width, int height,
                               bool stats);

}  // namespace ProjectRender
