#pragma once
// A view straight ahead for the render tests: a camera at the origin
// looking along +y with z up, and a square colour target of its own that
// Begin binds and clears to opaque black (depth test on, blending off) and
// End reads back. Render thread, with the GL context current.
#include <functional>

#include <glm/vec3.hpp>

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

// What a 90 degree view of `size` pixels from `eye` shows of a tool half a
// metre ahead: the pixel at the centre, and the one 0.3 m to its right
// (0.6 of the half width), after `draw` drew with the view's camera.
struct AheadAndAside {
  Rgba ahead;
  Rgba aside;
};
AheadAndAside DrawAheadAndAside(int size, const glm::vec3& eye, const std::function<void(NQ::Camera&)>& draw);

// Reads shaders from the source tree's resources and forgets the current
// program, so that the next Use switches.
void UseSourceShaders();

// Whether nothing was drawn at the pixel (the view clears to black).
inline bool IsClearedPixel(const Rgba& pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

}  // namespace testing_support
