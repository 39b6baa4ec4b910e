/*
 * Keeps one framebuffer and one depth texture for each swap chain image, in two arrays that share
 * the chain's index. The constructor fills them; after that a frame goes through
 * SetAndClearRenderSurface, the drawing, then Commit. The current image is asked of the session at
 * each use and never stored, because the runtime moves on to another image after a commit.
 */
#include "nqframework/nqvr/nqtexturebuffer.h"

#include <epoxy/gl.h>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

namespace NQ {

TextureBuffer::TextureBuffer(Oculus::Session* session, glm::ivec2 size) : m_session(session), m_size(size) {
  VQASSERT(session != nullptr, "A texture buffer needs a runtime session");
  // Both early returns leave the arrays empty and the handle 0, so CurrentIndex answers -1 without
  // touching the session.
  if (session == nullptr) return;
  m_swapChain = session->CreateTextureSwapChain(size.x, size.y);
  if (m_swapChain == 0) return;
  const int32_t length = session->GetSwapChainLength(m_swapChain);
  for (int32_t index = 0; index < length; ++index) AddImage(index);
}

// The colour textures belong to the chain and go with it; only the framebuffers and depth textures
// are deleted by name. Both arrays grow together in AddImage, so one emptiness test serves for
// both.
TextureBuffer::~TextureBuffer() {
  if (m_swapChain != 0) m_session->DestroySwapChain(m_swapChain);
  if (!m_framebuffers.empty()) {
    glDeleteFramebuffers(static_cast<GLsizei>(m_framebuffers.size()), m_framebuffers.data());
    glDeleteTextures(static_cast<GLsizei>(m_depthTextures.size()), m_depthTextures.data());
  }
}

void TextureBuffer::AddImage(int32_t index) {
  const GLuint colour = m_session->GetSwapChainTexture(m_swapChain, index);
  glBindTexture(GL_TEXTURE_2D, colour);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) Log(0, "GL Error: %d\n", static_cast<int>(error));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

  GLuint depth = 0;
  glGenTextures(1, &depth);
  glBindTexture(GL_TEXTURE_2D, depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A null pointer allocates storage without filling it. The size must match the colour image,
  // since both are attached to one framebuffer.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, m_size.x, m_size.y, 0, GL_DEPTH_STENCIL,
               GL_UNSIGNED_INT_24_8, nullptr);

  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The constructor adds images in ascending order, so a position in these arrays equals the chain
  // index.
  m_framebuffers.push_back(framebuffer);
  m_depthTextures.push_back(depth);
}

int32_t TextureBuffer::CurrentIndex() const {
  if (m_swapChain == 0) return -1;
  const int32_t index = m_session->GetSwapChainCurrentIndex(m_swapChain);
  // With three images 0 to 2 pass, while -1 or 3 gives -1; callers test the sign before they index
  // the arrays.
  return index >= 0 && index < static_cast<int32_t>(m_framebuffers.size()) ? index : -1;
}

uint32_t TextureBuffer::GetCurrentDepthTexture() const {
  const int32_t index = CurrentIndex();
  return index < 0 ? 0 : m_depthTextures[static_cast<size_t>(index)];
}

void TextureBuffer::SetAndClearRenderSurface() {
  const int32_t index = CurrentIndex();
  glBindFramebuffer(GL_FRAMEBUFFER, index < 0 ? 0 : m_framebuffers[static_cast<size_t>(index)]);
  glViewport(0, 0, m_size.x, m_size.y);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void TextureBuffer::Commit() {
  if (m_swapChain != 0) m_session->CommitSwapChain(m_swapChain);
}

}  // namespace NQ
