/*
 * Reads a readout's framebuffer back to memory and counts the pixels near a given colour.
 */
#include "support/readoutpixels.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

#include "nqframework/nqrender/nqfbo.h"
#include "toolchain/components/tabletreadout.h"

namespace testing_support {

int CountReadoutPixels(const TabletReadout& readout, const glm::ivec3& colour) {
  NQ::FBO* const framebuffer = readout.GetFramebuffer();
  if (framebuffer == nullptr) return -1;
  // Four bytes per pixel, matching GL_RGBA with GL_UNSIGNED_BYTE below.
  std::vector<unsigned char> pixels(TabletReadout::kWidth * TabletReadout::kHeight * 4);
  framebuffer->BindRead();
  glReadPixels(0, 0, TabletReadout::kWidth, TabletReadout::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  framebuffer->Unbind();
  int count = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // The bytes are promoted to int before subtracting, so differences may be negative. A wanted
    // 100 accepts 97 to 103; alpha must be at least 201.
    if (std::abs(pixels[i] - colour.r) <= 3 && std::abs(pixels[i + 1] - colour.g) <= 3 &&
        std::abs(pixels[i + 2] - colour.b) <= 3 && pixels[i + 3] > 200)
      ++count;
  }
  return count;
}

}  // namespace testing_support
