#pragma once
// CaptureTimeline: what the capture manager asks of the key-frame
// timeline, which owns the video-capturing state. A video start sets
// should-start-capture; the manager turns it into capturing at its next
// draw, moves the timeline to each frame's time while capturing and clears
// capturing when the receiver is done.
//
// Render thread; no locks.
#include <cstdint>

class CaptureTimeline {
 public:
  virtual ~CaptureTimeline() = default;
  virtual bool GetIsCapturing() const = 0;
  virtual void SetIsCapturing(bool capturing) = 0;
  virtual bool GetShouldStartCapture() const = 0;
  virtual void SetShouldStartCapture(bool start) = 0;
  virtual bool GetIsCapturingPreview() const = 0;
  virtual void SetIsCapturingPreview(bool preview) = 0;
  // Milliseconds on the timeline; `applyTracks` applies the tracks' values.
  virtual void SetTime(int32_t timeMs, bool applyTracks) = 0;
  virtual void SetAreMenusDirty(bool first, bool second) = 0;
};
