#pragma once
// RenderShading: how a render shades each channel (brightness, contrast,
// threshold and window), as the volume shaders apply its sliders. The
// statistics passes and the surface extraction hand these values to their
// programs so that they count or extract what the render shows.
//
// A slider the render lacks keeps its neutral value (1 for brightness and
// contrast, 0 to 1 for threshold and window).
#include <glm/vec4.hpp>

class SchemeRender;

struct RenderShading {
  glm::vec4 intensity{1.0f};
  glm::vec4 contrast{1.0f};
  glm::vec4 thresholdLow{0.0f};
  glm::vec4 thresholdHigh{1.0f};
  glm::vec4 windowLow{0.0f};
  glm::vec4 windowHigh{1.0f};

  // Neutral values for a null render. `perChannel`: the render's per-channel
  // sliders ("RGBA ..." and the channel brightness and contrast) narrow the
  // common ones; otherwise the common ones apply to every channel, with the
  // brightness on the first channel only.
  static RenderShading Of(const SchemeRender* render, bool perChannel);
};
