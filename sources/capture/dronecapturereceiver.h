#pragma once
// DroneCaptureReceiver: the studio camera's receiver. It keeps the capture
// manager rendering the studio camera's view every frame (the camera reads
// the picture as the manager's last captured frame) and drops the frames
// themselves. The studio camera makes it, resizes it, and ends and resumes
// it with SetDone and ClearDone. Render thread.
#include "capture/capturereciever.h"

class DroneCaptureReceiver : public CaptureReciever {
 public:
  explicit DroneCaptureReceiver(glm::ivec2 size) : m_size(size) {}

  void Update(float /*dt*/) override {}
  void PushFrame(Raster /*frame*/) override {}
  bool IsFrameNeeded() override { return true; }
  bool IsDone() override { return m_done; }
  bool IsOffscreen() override { return true; }
  glm::ivec2 GetSize() override { return m_size; }
  bool IsAlphaNeeded() override { return false; }
  float GetNextFrameTime() override { return -1.0f; }
  float GetFOV() override { return 75.0f; }

  void SetSize(glm::ivec2 size) { m_size = size; }
  void ClearDone() { m_done = false; }
  void SetDone() { m_done = true; }

 private:
  glm::ivec2 m_size;
  bool m_done = false;
};
