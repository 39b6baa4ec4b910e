#pragma once
// Reading pixels back from GL for the render tests: an RGBA8 image of a
// texture or of a framebuffer rectangle, rows from the bottom. Render thread,
// with the GL context current.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

using Rgba = std::array<uint8_t, 4>;

class GLPixels {
 public:
  static GLPixels OfTexture(uint32_t texture, int width, int height);
  // Framebuffer 0 reads the back buffer.
  static GLPixels OfFramebuffer(uint32_t framebuffer, int width, int height);

  Rgba At(int x, int y) const;
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  GLPixels(int width, int height) : m_width(width), m_height(height), m_data(size_t(width) * height * 4) {}
  int m_width;
  int m_height;
  std::vector<uint8_t> m_data;
};

// The sum of the red, green and blue differences.
int ColourDistance(const Rgba& a, const Rgba& b);

}  // namespace testing_support
