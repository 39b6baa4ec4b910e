/*
 * Turns a render's sliders into one vec4 per shading quantity, reading them through GetValue so
 * that log-scale sliders count as the shader receives them. Common values are spread over the four
 * channels first; with perChannel, brightness and contrast are then multiplied by the channel
 * sliders, and ranges are intersected with them.
 */
#include "foundation/voxels/renderschemes/rendershading.h"

#include <glm/common.hpp>

#include "foundation/voxels/renderschemes/schemerender.h"

namespace {

template <typename Slider, typename Value>
Value ValueOr(const Slider* slider, const Value& fallback) {
  return slider != nullptr ? slider->GetValue() : fallback;
}

}  // namespace

RenderShading RenderShading::Of(const SchemeRender* render, bool perChannel) {
  RenderShading shading;
  if (render == nullptr) return shading;
  const glm::vec2 threshold = ValueOr(render->GetVec2Slider("Threshold"), glm::vec2(0.0f, 1.0f));
  const glm::vec2 window = ValueOr(render->GetVec2Slider("Window"), glm::vec2(0.0f, 1.0f));
  const float brightness = ValueOr(render->FindFloatSlider("Brightness"), 1.0f);
  shading.intensity = glm::vec4(brightness, 0.0f, 0.0f, 0.0f);
  shading.contrast = glm::vec4(ValueOr(render->FindFloatSlider("Contrast"), 1.0f));
  shading.thresholdLow = glm::vec4(threshold.x);
  shading.thresholdHigh = glm::vec4(threshold.y);
  shading.windowLow = glm::vec4(window.x);
  shading.windowHigh = glm::vec4(window.y);
  if (!perChannel) return shading;
  const glm::vec3 rgb = ValueOr(render->GetVec3Slider("Brightness"), glm::vec3(1.0f));
  // Brightness 2 with rgb (1, 0.5, 0) and a fourth channel of 1 gives (2, 1, 0, 2). The slider
  // name contains two blanks and must match exactly.
  shading.intensity = brightness * glm::vec4(rgb, ValueOr(render->FindFloatSlider("Brightness  Ch. 4"), 1.0f));
  shading.contrast *= ValueOr(render->GetVec4Slider("Contrast"), glm::vec4(1.0f));
  shading.thresholdLow =
      glm::max(shading.thresholdLow, ValueOr(render->GetVec4Slider("RGBA Threshold Low"), glm::vec4(0.0f)));
  shading.thresholdHigh =
      glm::min(shading.thresholdHigh, ValueOr(render->GetVec4Slider("RGBA Threshold High"), glm::vec4(1.0f)));
  // Ranges that do not overlap would leave low above high: common 0.6 to 1 with channel 0 to 0.4
  // gives low 0.6 and high 0.4. Low is then pulled down to 0.4.
  shading.thresholdLow = glm::min(shading.thresholdLow, shading.thresholdHigh);
  shading.windowLow = glm::max(shading.windowLow, ValueOr(render->GetVec4Slider("RGBA Window Low"), glm::vec4(0.0f)));
  shading.windowHigh =
      glm::min(shading.windowHigh, ValueOr(render->GetVec4Slider("RGBA Window High"), glm::vec4(1.0f)));
  shading.windowLow = glm::min(shading.windowLow, shading.windowHigh);
  return shading;
}
