#pragma once
// A view straight ahead for the render tests: a camera at the origin
// looking along +y with z up (Aim turns it), and a square colour target of
// its own that Begin binds and clears to opaque black (depth test on,
// blending off) and End reads back. Render thread, with the GL context
// current.
#include <functional>

#include <glm/vec3.hpp>

#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "support/glpixels.h"

namespace testing_support {

class AheadView {
 public:
  AheadView(int size, float fovDegrees);

  // From `eye` along `direction`, `up` pointing up the picture.
  void Aim(const glm::vec3& eye, const glm::vec3& direction, const glm::vec3& up);
  void Begin();
  GLPixels End();
  // The pixel of a picture End read where the camera puts a room point; a
  // point off the picture fails the test and reads the nearest edge.
  Rgba At(const GLPixels& picture, const glm::vec3& point) const;
  const NQ::Camera& Camera() const { return m_camera; }
  int Size() const { return m_size; }

 private:
  int m_size;
  NQ::Camera m_camera;
  NQ::FBO m_target;
};

// How a picture shows a texture that a plane lays from `origin`, its
// column c and GL row r (GLPixels' y) at origin + (c + 0.5) / width *
// `columns` + (r + 0.5) / height * `rows`, checked at every `step`th texel
// each way: `bright` of the `checked` texels are opaque and light, and
// `mismatched` ones show otherwise than they are (a bright one dark, a clear
// or black one light).
struct TexelMatch {
  int checked = 0;
  int bright = 0;
  int mismatched = 0;
};
TexelMatch MatchTexels(const AheadView& view, const GLPixels& picture, const GLPixels& texture,
                       const glm::vec3& origin, const glm::vec3& columns, const glm::vec3& rows, int step);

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
