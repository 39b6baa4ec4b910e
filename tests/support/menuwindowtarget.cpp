#include "support/menuwindowtarget.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"

namespace testing_support {

namespace {

constexpr float kMenuViewAspect = 1.6f;
// The menu view the windows are made for; lengths in points keep the
// layout size they have there.
constexpr float kMenuViewWidthPx = 1024.0f;
constexpr float kMenuViewHeightPx = 640.0f;

}  // namespace

GLPixels MenuWindowTarget::Draw(GUIElement* root) {
  if (m_target.GetId() == NQ::FBO::kNoFramebuffer) {
    EXPECT_EQ(m_target.Init(m_width, m_height, false, false, true, false), 0);
  }
  m_target.Bind();
  glViewport(0, 0, m_width, m_height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (root != nullptr) {
    // Laid out for the target's own pixels: the scroll windows clip with
    // scissor boxes in the pixels of the layout.
    GUIViewport viewport;
    viewport.aspect = kMenuViewAspect;
    viewport.widthPx = m_width;
    viewport.heightPx = m_height;
    viewport.pointsPerPixelX = kMenuViewWidthPx / float(m_width);
    viewport.pointsPerPixelY = kMenuViewHeightPx / float(m_height);
    root->Layout(viewport, 0.0f, true);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    root->Draw(glm::ortho(-kMenuViewAspect, kMenuViewAspect, -1.0f, 1.0f, -1.0f, 1.0f), true);
    glDisable(GL_BLEND);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  return GLPixels::OfFramebuffer(m_target.GetId(), m_width, m_height);
}

Rgba MenuWindowTarget::At(const GLPixels& pixels, glm::vec2 layoutPoint) const {
  return pixels.At(int((layoutPoint.x + kMenuViewAspect) / (2.0f * kMenuViewAspect) * m_width),
                   int((layoutPoint.y + 1.0f) * 0.5f * m_height));
}

}  // namespace testing_support
