/*
 * Ties a GL texture name to the context generation that made it. Renew records both together, and
 * the destructor compares them before it touches GL.
 */
#include "nqframework/nqtexture/nqtexture.h"

#include <epoxy/gl.h>

#include "nqframework/nqrender/glcontextgeneration.h"
#include "nqframework/nqrender/gldiagnostics.h"

namespace NQ {

Texture::Texture() { Renew(); }

Texture::~Texture() {
  // The context tests come first because glIsTexture itself needs a current context, and in a
  // later one could answer for a stranger's texture.
  if (m_id == 0xFFFFFFFFu || !IsOfCurrentContext() || !HasCurrentGLContext()) return;
  const GLuint name = m_id;
  if (glIsTexture(name)) glDeleteTextures(1, &name);
}

// The old name is dropped without being deleted.
void Texture::Renew() {
  GLuint name = 0;
  glGenTextures(1, &name);
  m_id = name;
  m_generation = GLContextGeneration::Current();
}

bool Texture::IsOfCurrentContext() const { return GLContextGeneration::IsCurrent(m_generation); }

TexturePtr Texture::Create() { return TexturePtr(new Texture()); }

unsigned int Texture::Target() const { return m_isCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }

void Texture::Bind(int unit) {
  m_unit = unit;
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(Target(), m_id);
}

// Target must not have changed since Bind, or the wrong binding is cleared.
void Texture::Unbind() {
  glActiveTexture(GL_TEXTURE0 + m_unit);
  glBindTexture(Target(), 0);
}

}  // namespace NQ
