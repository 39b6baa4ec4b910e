#pragma once
// DescribeStreaming: streams an opened project along a camera path off
// screen and reports, frame by frame and in sum, what the octree driver
// did: blocks resident and missing, requests, uploads and their MiB,
// evictions, reads in flight, re-uploads and the time of each update; and
// how long until no block of the final view was missing.
//
// The camera path is a text file of head positions (CameraPathFile), in
// the project's box scaled to a largest extent of 1 and centred on the
// origin, the head looking at the origin; an empty path orbits the box
// closing in over `frames` frames. The report runs the frames at about
// 60 per second so that the project's loader threads work meanwhile.
//
// Thread: the caller's; it makes a hidden window with its own GL context
// current there for the run, so no other GL context may be current on it.
// Failures (no project, no context, a bad path file) are one line of text.
#include <string>

#include "foundation/voxels/streaming/octreebox.h"

namespace ProjectIO {
class Project;
}

namespace StreamingReport {

// The project's box in the model space the command-line reports use:
// largest extent 1, centred on the origin.
OctreeBox FittedBox(const ProjectIO::Project& project);

std::string DescribeStreaming(const std::string& projectPath, const std::string& cameraPath,
                              int frames);

}  // namespace StreamingReport
