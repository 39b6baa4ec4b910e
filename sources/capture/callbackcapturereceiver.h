#pragma once
// CallbackCaptureReceiver: one off-screen frame for a photo, a thumbnail
// or a preview. The first frame pushed is handed to the callback (inside
// the draw, on the render thread) and the receiver is done; the capture
// manager drops it at its next update. Callbacks that do slow work queue
// it on the task manager.
//
// With the setting "highResCameraCapture" on, and neither a thumbnail, a
// seek thumbnail nor a key-frame preview being captured, the opened
// projects stream at full resolution for the frame (PreRender) and go back
// afterwards (PostRender).
//
// A receiver made without a callback logs an error and is done from the
// start: it takes no frame.
#include <functional>

#include "capture/capturereciever.h"

class CallbackCaptureReceiver : public CaptureReciever {
 public:
  using Callback = std::function<void(Raster)>;
  CallbackCaptureReceiver(glm::ivec2 size, bool alphaNeeded, Callback callback);

  void Update(float /*dt*/) override {}
  void PushFrame(Raster frame) override;
  bool IsFrameNeeded() override { return true; }
  bool IsDone() override { return m_done; }
  bool IsOffscreen() override { return true; }
  glm::ivec2 GetSize() override { return m_size; }
  bool IsAlphaNeeded() override { return m_alphaNeeded; }
  float GetNextFrameTime() override { return -1.0f; }
  void PreRender(Core* core) override;
  void PostRender(Core* core) override;

 private:
  void SetProjectsHighRes(Core* core, bool highRes) const;

  bool m_done = false;
  glm::ivec2 m_size;
  bool m_alphaNeeded;
  Callback m_callback;
};
