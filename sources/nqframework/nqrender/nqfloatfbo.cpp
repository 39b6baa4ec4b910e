/*
 * Renders into a single float texture, with its own Init in place of the base class's. It shares
 * the base's framebuffer name, size, completeness record and binding helpers, while the texture is
 * kept here as a raw GL name that DeleteObjects must free.
 */
#include "nqframework/nqrender/nqfloatfbo.h"

#include <epoxy/gl.h>

#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqbase/nqlog.h"

namespace NQ {

namespace {
constexpr uint32_t kNoTexture = 0xFFFFFFFFu;
}  // namespace

FloatFBO::~FloatFBO() {
  // Runs before the base destructor, which then finds m_id at 0 and deletes no framebuffer.
  if (HasCurrentGLContext()) DeleteObjects();
}

void FloatFBO::DeleteObjects() {
  if (glIsFramebuffer(m_id)) {
    const GLuint name = m_id;
    glDeleteFramebuffers(1, &name);
    m_id = 0;
  }
  // Neither 0 nor kNoTexture names a texture, so repeated calls do nothing.
  if (glIsTexture(m_floatTexture)) {
    const GLuint name = m_floatTexture;
    glDeleteTextures(1, &name);
    m_floatTexture = kNoTexture;
  }
}

int FloatFBO::Init(int width, int height) {
  // Frees the previous pair first, so ids fetched before an Init or resize must be fetched again.
  DeleteObjects();
  m_width = width;
  m_height = height;
  GLuint framebuffer = 0;
  GLuint texture = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenTextures(1, &texture);
  m_id = framebuffer;
  m_floatTexture = texture;

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Must run while the new framebuffer is bound; a size refused repeatedly is logged once.
  if (RecordCompleteness(glCheckFramebufferStatus(GL_FRAMEBUFFER))) LOG_ERROR("FAILED to init float point buffer");
  if (!m_complete) return 1;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 0;
}

void FloatFBO::Resize(int width, int height) {
  if (width == m_width && height == m_height && m_complete) return;
  const SavedBinding saved = FinishAndSaveBinding();
  Init(width, height);
  RestoreBinding(saved);
}

void FloatFBO::BindTexture(int unit) {
  glActiveTexture(GL_TEXTURE0 + unit);
  // Leaves this unit active.
  glBindTexture(GL_TEXTURE_2D, m_floatTexture);
}

}  // namespace NQ
