/*
 * Renders a lookup table into a float texture through a framebuffer of its own and binds that
 * texture for later passes. The texture and framebuffer are created on the first Build with a
 * linked program and reused by later ones. Build saves the GL state it changes, draws, restores
 * it, and only then records the key that IsBuiltFor compares.
 */
#include "foundation/voxels/rendering/transfertable.h"

#include <epoxy/gl.h>

#include <array>
#include <utility>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqshader/nqshader.h"

namespace {

constexpr std::array<std::pair<GLenum, GLint>, 4> kTransferTableSampling{{
    {GL_TEXTURE_MIN_FILTER, GL_NEAREST},
    {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
    {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
    {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
}};

}  // namespace

TransferTable::~TransferTable() {
  // Deleting GL objects needs a current context; without one the destructor makes no GL calls.
  if (!HasCurrentGLContext()) return;
  if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
  if (m_texture != 0) glDeleteTextures(1, &m_texture);
}

// Nearest filtering without mipmaps: the texture is complete, so that an
// exact texel fetch reads it.
void TransferTable::CreateTarget() {
  glGenTextures(1, &m_texture);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  // The null pointer only allocates storage; the texels are undefined until Build draws them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kSide, kSide, 0, GL_RGBA, GL_FLOAT, nullptr);
  for (const auto& [parameter, value] : kTransferTableSampling) glTexParameteri(GL_TEXTURE_2D, parameter, value);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &m_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
  // Only logged: Build carries on with the draw and still marks the table as built.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    LOG_ERROR("The transfer table's float target is incomplete");
}

void TransferTable::Build(const NQ::Shader& builder, Key key) {
  if (!builder.IsLinked()) return;
  GLint framebuffer = 0;
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  // Must follow the framebuffer query above, since CreateTarget leaves its own framebuffer bound
  // and that one would be restored instead.
  if (m_texture == 0) CreateTarget();
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glViewport(0, 0, kSide, kSide);
  // Blending would mix the entries with the old texels, and a scissor box could cut some of them
  // off.
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  // One triangle over the whole target, from the vertex index alone.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (blend) glEnable(GL_BLEND);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  m_key = std::move(key);
  m_built = true;
  ++m_buildCount;
}

// Before the first successful Build the texture name is 0, so this leaves the unit without a
// table.
void TransferTable::Bind() const {
  glActiveTexture(GL_TEXTURE0 + kUnit);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glActiveTexture(GL_TEXTURE0);
}
