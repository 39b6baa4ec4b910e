/*
 * Puts a forwarder in libepoxy's pointer for glTexImage2D that passes matching images on with size
 * 0 x 0. The size, the format and the displaced pointer live in globals, because a plain GL
 * function has no object to read them from.
 */
#include "support/texturerefusal.h"

#include <epoxy/gl.h>

namespace testing_support {

namespace {

glm::ivec2 g_refusedSize(0);
GLint g_refusedFormat = 0;
decltype(epoxy_glTexImage2D) g_originalTexImage2D = nullptr;

// Re-installs itself after each call: libepoxy's lazy resolver overwrites
// the dispatch pointer on the first call.
void EPOXY_CALLSPEC RefuseTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                     GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  const bool refused = width == g_refusedSize.x && height == g_refusedSize.y &&
                       (g_refusedFormat == 0 || internalFormat == g_refusedFormat);
  // The real pointer goes back in for the call, so that the resolver can replace it; the result is
  // then saved, and later calls and the destructor use the resolved function.
  epoxy_glTexImage2D = g_originalTexImage2D;
  // A zero size is legal in GL, so the image ends up empty without a GL error.
  epoxy_glTexImage2D(target, level, internalFormat, refused ? 0 : width, refused ? 0 : height, border, format, type,
                     refused ? nullptr : pixels);
  g_originalTexImage2D = epoxy_glTexImage2D;
  epoxy_glTexImage2D = RefuseTexImage2D;
}

}  // namespace

TextureRefusal::TextureRefusal(glm::ivec2 size, int32_t internalFormat) {
  g_refusedSize = size;
  g_refusedFormat = internalFormat;
  g_originalTexImage2D = epoxy_glTexImage2D;
  epoxy_glTexImage2D = RefuseTexImage2D;
}

TextureRefusal::~TextureRefusal() { epoxy_glTexImage2D = g_originalTexImage2D; }

}  // namespace testing_support
