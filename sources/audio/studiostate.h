#pragma once
// What the audio scene needs of the studio camera and the key-frame
// capture: whether the drone is on (every voice is then tracked, even one
// not played) and whether a video export runs (voices then reach only the
// capture sink). Render thread.
class StudioState {
 public:
  virtual ~StudioState() = default;
  virtual bool GetIsDroneEnabled() const = 0;
  virtual bool GetIsCapturing() const = 0;
};
