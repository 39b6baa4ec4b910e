#pragma once
// What the video decoder needs of the engine around it: the narration
// player's state (the video clock follows a narration), the room's display
// for the pictures and the menus' self-closing notice for failures. Each
// operation here is the null behaviour (no narration, no room, no menus);
// Core hands in one that reaches its services (corevideopresenter.h), tests
// hand in doubles.
//
// Threads: GetNarrationState and DisplayRaster on the render thread (from
// MP4Decoder::Update); ShowPrompt from whichever thread opens a video.
#include <string>

#include "audio/narrationaudio.h"
#include "foundation/voxels/raster/raster.h"

class VideoPresenter {
 public:
  virtual ~VideoPresenter() = default;
  // A NarrationAudio::State.
  virtual int GetNarrationState() const { return NarrationAudio::Idle; }
  // Shows the picture on the room's display, which keeps it to show again
  // when the display is rebuilt.
  virtual void DisplayRaster(const Raster& picture) {}
  // A notice without buttons that closes itself after `seconds`.
  virtual void ShowPrompt(const std::string& message, float seconds) {}
};
