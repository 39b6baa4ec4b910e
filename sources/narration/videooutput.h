#pragma once
// What a narration video and a presentation video share: the frame size the
// capture settings give, a file name no video has yet, and the
// start of an MP4 capture that records until it is told to stop.
//
// Threads: the frame thread.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

class Core;

namespace VideoOutput {

// KeyFrameManager::VideoCaptureSize of the settings "videoCaptureMode" and
// "videoCaptureResolution", as a key-frame video takes them.
glm::ivec2 ConfiguredFrameSize();
// `base` (an absolute path without ".mp4") when base.mp4 is free, else
// base + separator + 2, 3 ... until the name is free; without ".mp4".
std::string FreePath(const std::string& base, const std::string& separator);
// Stops a key-frame playback, installs an MP4 receiver writing path.mp4 at
// the configured size with audio at `sampleRate`, with no end of its own,
// and starts the capture with the next frame. False, with nothing started,
// when the file could not be set up (CaptureManager::GetLastVideoProblem
// says why) or the Core has no capture.
bool StartCapture(Core* core, const std::string& path, int32_t sampleRate);

}  // namespace VideoOutput
