#pragma once
// SavedTextPassState: the GL and text-engine state an off-screen text
// render changes (bound framebuffer, viewport, clear colour, blending,
// face culling, depth test, the text engine's screen size and DPI), taken
// when it is made and put back when it goes. A render of labels into a
// texture runs between frames and inside them; the caller's drawing must
// not find culling, blending or the text engine's target changed.
//
// Thread: render thread, with a current context.
#include <epoxy/gl.h>

#include <glm/vec2.hpp>

namespace NQ {

class SavedTextPassState {
 public:
  SavedTextPassState();
  ~SavedTextPassState();
  SavedTextPassState(const SavedTextPassState&) = delete;
  SavedTextPassState& operator=(const SavedTextPassState&) = delete;

 private:
  GLint m_framebuffer = 0;
  GLint m_viewport[4] = {0, 0, 0, 0};
  GLfloat m_clearColour[4] = {0, 0, 0, 0};
  GLboolean m_blend = GL_FALSE;
  GLboolean m_cull = GL_FALSE;
  GLboolean m_depthTest = GL_FALSE;
  GLint m_equationRgb = GL_FUNC_ADD;
  GLint m_equationAlpha = GL_FUNC_ADD;
  GLint m_sourceRgb = GL_ONE;
  GLint m_destinationRgb = GL_ZERO;
  GLint m_sourceAlpha = GL_ONE;
  GLint m_destinationAlpha = GL_ZERO;
  glm::ivec2 m_textScreen{0};
  glm::ivec2 m_textDpi{0};
};

}  // namespace NQ
