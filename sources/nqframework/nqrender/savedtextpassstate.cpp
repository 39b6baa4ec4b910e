/*
 * Takes a snapshot of GL and text-engine state in the constructor and writes it back in the
 * destructor, so the lifetime of the object brackets the render. Nested objects unwind correctly
 * because the inner one is destroyed first. The context current at construction must be current
 * again at destruction, since the saved framebuffer name means something only there.
 */
#include "nqframework/nqrender/savedtextpassstate.h"

#include "nqframework/nqtextengine/textengine.h"

namespace NQ {

namespace {

// Sets the capability both ways, because the render may have turned it on or off.
void SetSavedCapability(GLenum capability, GLboolean enabled) {
  if (enabled == GL_TRUE) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

}  // namespace

SavedTextPassState::SavedTextPassState() {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_framebuffer);
  glGetIntegerv(GL_VIEWPORT, m_viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, m_clearColour);
  m_blend = glIsEnabled(GL_BLEND);
  m_cull = glIsEnabled(GL_CULL_FACE);
  m_depthTest = glIsEnabled(GL_DEPTH_TEST);
  // Colour and alpha are read apart, since a caller may have set them with the separate calls.
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &m_equationRgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &m_equationAlpha);
  glGetIntegerv(GL_BLEND_SRC_RGB, &m_sourceRgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &m_destinationRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_sourceAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &m_destinationAlpha);
  m_textScreen = TextEngine::GetInstance().GetScreenSize();
  m_textDpi = TextEngine::GetInstance().GetDPI();
}

SavedTextPassState::~SavedTextPassState() {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_framebuffer));
  glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
  glClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], m_clearColour[3]);
  // Equations and factors are put back even when blending was off, so a caller that enables it
  // later finds its own settings.
  glBlendEquationSeparate(static_cast<GLenum>(m_equationRgb), static_cast<GLenum>(m_equationAlpha));
  glBlendFuncSeparate(static_cast<GLenum>(m_sourceRgb), static_cast<GLenum>(m_destinationRgb),
                      static_cast<GLenum>(m_sourceAlpha), static_cast<GLenum>(m_destinationAlpha));
  SetSavedCapability(GL_BLEND, m_blend);
  SetSavedCapability(GL_CULL_FACE, m_cull);
  SetSavedCapability(GL_DEPTH_TEST, m_depthTest);
  TextEngine::GetInstance().SetScreenSize(m_textScreen);
  TextEngine::GetInstance().SetDPI(m_textDpi.x, m_textDpi.y);
}

}  // namespace NQ
