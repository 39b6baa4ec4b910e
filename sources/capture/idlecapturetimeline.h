#pragma once
// IdleCaptureTimeline: the capture timeline of an engine without a
// key-frame manager. Nothing starts or counts as capturing on its own, so
// only photos, thumbnails and previews run; what is set is kept, so a
// caller that drives it (a test, a host) sees the manager's steps.
// Render thread; no locks.
#include "capture/capturetimeline.h"

class IdleCaptureTimeline : public CaptureTimeline {
 public:
  bool GetIsCapturing() const override { return m_capturing; }
  void SetIsCapturing(bool capturing) override { m_capturing = capturing; }
  bool GetShouldStartCapture() const override { return m_shouldStart; }
  void SetShouldStartCapture(bool start) override { m_shouldStart = start; }
  bool GetIsCapturingPreview() const override { return m_preview; }
  void SetIsCapturingPreview(bool preview) override { m_preview = preview; }
  void SetTime(int32_t timeMs, bool /*applyTracks*/) override { m_timeMs = timeMs; }
  void SetAreMenusDirty(bool first, bool second) override {
    m_menusDirtyFirst = first;
    m_menusDirtySecond = second;
  }

  int32_t GetTime() const { return m_timeMs; }
  bool GetMenusDirtyFirst() const { return m_menusDirtyFirst; }

 private:
  bool m_capturing = false;
  bool m_shouldStart = false;
  bool m_preview = false;
  int32_t m_timeMs = 0;
  bool m_menusDirtyFirst = false;
  bool m_menusDirtySecond = false;
};
