#pragma once
// A view straight ahead for the render tests: a camera at the origin
// looking along +y with z up, and a square colour target of its own that
// Begin binds and clears to opaque black (depth test on, blending off) and
// End reads back. Render thread, with the GL context current.
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "support/glpixels.h"

namespace testing_support {

class AheadView {
 public:
  AheadView(int size, float fovDegrees);

  void Begin();
  GLPixels End();
  const NQ::Camera& Camera() const { return m_camera; }
  int Size() const { return m_size; }

 private:
  int m_size;
  NQ::Camera m_camera;
  NQ::FBO m_target;
};

}  // namespace testing_support
