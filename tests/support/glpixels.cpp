/*
 * Copies pixels out of GL into tightly packed RGBA bytes, which At indexes by column and row. Both
 * readers leave their binding point at 0, not at what was bound before.
 */
#include "support/glpixels.h"

#include <cstdlib>

#include <epoxy/gl.h>

namespace testing_support {

GLPixels GLPixels::OfTexture(uint32_t texture, int width, int height) {
  GLPixels pixels(width, height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.m_data.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

GLPixels GLPixels::OfFramebuffer(uint32_t framebuffer, int width, int height) {
  GLPixels pixels(width, height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.m_data.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return pixels;
}

Rgba GLPixels::At(int x, int y) const {
  // Four bytes a pixel: in an image 64 wide, (2, 1) starts at byte (64 + 2) * 4 = 264. Both
  // coordinates must lie inside the image.
  const size_t i = (size_t(y) * m_width + x) * 4;
  return {m_data[i], m_data[i + 1], m_data[i + 2], m_data[i + 3]};
}

int ColourDistance(const Rgba& a, const Rgba& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

}  // namespace testing_support
