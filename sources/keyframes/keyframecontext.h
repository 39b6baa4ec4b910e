#pragma once
// KeyFrameContext: what the world-state track asks of the key-frame manager
// that owns it: the request to place a key frame with the previous key
// frame's camera, the preview capture, the camera of the key frame added
// last, whether a video capture runs or is about to start, and the preview
// picture drawn beside the added key frame.
#include <glm/mat4x4.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class KeyFrameContext {
 public:
  virtual ~KeyFrameContext() = default;

  virtual bool GetUsePrevCamera() const = 0;
  virtual void SetUsePrevCamera(bool usePrevCamera) = 0;
  virtual void SetIsCapturingPreview(bool isCapturingPreview) = 0;
  virtual void SetLastAddedCameraTransform(const glm::mat4& transform) = 0;
  virtual glm::mat4 GetLastAddedCameraTransform() const = 0;
  virtual bool GetIsCapturing() const = 0;
  virtual bool GetShouldStartCapture() const = 0;
  // Null when there is no preview picture.
  virtual NQ::TexturePtr GetPreviewTexture() const = 0;
};
