#pragma once
#include <cstdint>

namespace NQ {

// Sizes of the drawn view, filled by the frame loop each drawn frame:
// framebuffer in pixels, window in screen coordinates.
struct ScreenBufferSizes {
  int32_t m_framebufferWidth = 0;
  int32_t m_framebufferHeight = 0;
  int32_t m_windowWidth = 0;
  int32_t m_windowHeight = 0;
};

}  // namespace NQ
