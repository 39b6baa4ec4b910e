#pragma once
// The menu tests' picture of a menu window: a `width` x `height` off-screen
// target over which a window is laid out as for a 1024 x 640 menu view
// (layout x -1.6..1.6, y -1..1, lengths in points as there) in the
// target's own pixels, and drawn, blended, on black. Render thread, with
// the GL context current.
#include <glm/vec2.hpp>

#include "nqframework/nqrender/nqfbo.h"
#include "support/glpixels.h"

class GUIElement;

namespace testing_support {

class MenuWindowTarget {
 public:
  MenuWindowTarget(int width, int height) : m_width(width), m_height(height) {}

  // The pixels after drawing `root`; black without a window.
  GLPixels Draw(GUIElement* root);
  // The pixel at a layout point of the last picture.
  Rgba At(const GLPixels& pixels, glm::vec2 layoutPoint) const;

 private:
  int m_width;
  int m_height;
  NQ::FBO m_target;
};

}  // namespace testing_support
