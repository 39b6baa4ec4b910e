#pragma once
// CaptureReciever: what the capture manager feeds with pictures of the
// engine's own view. A receiver says whether it wants a frame, of what
// size, rendered off screen or grabbed from the finished window, when it is
// done, and what it does with each frame (encode it, hand it on, drop it).
//
// Frames are Raster values of 8-bit RGB (RGBA when alpha is asked), bottom
// row first, rows padded to a multiple of 4 bytes. An empty Raster is a
// frame that was skipped (a video counts its time, adds no picture).
//
// Thread: the render thread (the manager's update and draw, the audio
// scene's update for PushAudioBuffer). Receivers live as long as a shared
// pointer to them does; the manager holds one while they are current.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "foundation/voxels/raster/raster.h"

class Core;

class CaptureReciever {
 public:
  virtual ~CaptureReciever() = default;
  // Once a frame, before the draw; `dt` in seconds.
  virtual void Update(float dt) = 0;
  virtual void PushFrame(Raster frame) = 0;
  // `count` bytes of mono signed 16-bit little-endian samples.
  virtual void PushAudioBuffer(const uint8_t* /*bytes*/, int32_t /*count*/) {}
  virtual bool IsFrameNeeded() = 0;
  virtual bool IsDone() = 0;
  // True: rendered off screen in the draw; false: grabbed from the window.
  virtual bool IsOffscreen() = 0;
  // Width and height in pixels.
  virtual glm::ivec2 GetSize() = 0;
  virtual bool IsAlphaNeeded() = 0;
  // Seconds on the capture's timeline of the frame pushed next; negative
  // for receivers that do not drive time.
  virtual float GetNextFrameTime() = 0;
  // Seconds on the capture's timeline; 2147483647 (2^31 as a float) means
  // no end, 0 ends the capture once a frame has been counted.
  virtual void SetEndTime(int32_t /*endSeconds*/) {}
  // Degrees of the flat render's field of view.
  virtual float GetFOV() { return 60.0f; }
  virtual bool NeedsWhisper() { return false; }
  virtual void SetNeedsWhisper(bool /*needsWhisper*/) {}
  // The file the receiver writes; empty for receivers that write none.
  virtual std::string GetFilePath() { return std::string(); }
  // Called once by the capture manager when a video's receiver is done or
  // refused: finishes the file and says why it holds no picture (a
  // sentence that names the file); empty when it holds one, or for
  // receivers that write no file.
  virtual std::string FinishFile() { return std::string(); }
  // Around the render of each frame.
  virtual void PreRender(Core* /*core*/) {}
  virtual void PostRender(Core* /*core*/) {}
};
