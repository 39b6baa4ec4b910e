#include "nqframework/nqrender/scissorscope.h"

#include <epoxy/gl.h>

ScissorScope::ScissorScope(const glm::ivec4& pixels) {
  m_wasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, m_box.data());
  glEnable(GL_SCISSOR_TEST);
  glScissor(pixels.x, pixels.y, pixels.z, pixels.w);
}

ScissorScope::~ScissorScope() {
  glScissor(m_box[0], m_box[1], m_box[2], m_box[3]);
  if (!m_wasEnabled) glDisable(GL_SCISSOR_TEST);
}
