#pragma once
// KeyFrameContextValues: a KeyFrameContext that only holds its values, for
// hosts that drive a world-state track without a key-frame manager. It
// starts idle: no previous camera requested, no capture, no preview.
#include <utility>

#include "keyframes/keyframecontext.h"

class KeyFrameContextValues : public KeyFrameContext {
 public:
  bool GetUsePrevCamera() const override { return m_usePrevCamera; }
  void SetUsePrevCamera(bool usePrevCamera) override { m_usePrevCamera = usePrevCamera; }
  void SetIsCapturingPreview(bool isCapturingPreview) override { m_isCapturingPreview = isCapturingPreview; }
  bool GetIsCapturingPreview() const { return m_isCapturingPreview; }
  void SetLastAddedCameraTransform(const glm::mat4& transform) override { m_lastAddedCamera = transform; }
  glm::mat4 GetLastAddedCameraTransform() const override { return m_lastAddedCamera; }
  bool GetIsCapturing() const override { return m_isCapturing; }
  void SetIsCapturing(bool isCapturing) { m_isCapturing = isCapturing; }
  bool GetShouldStartCapture() const override { return m_shouldStartCapture; }
  void SetShouldStartCapture(bool shouldStartCapture) { m_shouldStartCapture = shouldStartCapture; }
  NQ::TexturePtr GetPreviewTexture() const override { return m_previewTexture; }
  void SetPreviewTexture(NQ::TexturePtr texture) { m_previewTexture = std::move(texture); }

 private:
  bool m_usePrevCamera = false;
  bool m_isCapturingPreview = false;
  bool m_isCapturing = false;
  bool m_shouldStartCapture = false;
  glm::mat4 m_lastAddedCamera{1.0f};
  NQ::TexturePtr m_previewTexture;
};
