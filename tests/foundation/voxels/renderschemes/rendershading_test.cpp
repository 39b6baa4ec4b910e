// A render's shading per channel, as the statistics passes and the surface
// extraction hand it to their programs.
#include "foundation/voxels/renderschemes/rendershading.h"

#include <gtest/gtest.h>

#include "foundation/voxels/renderschemes/schemerender.h"

namespace {

// Common and per-channel sliders; channel 2's threshold and channel 1's
// window cross over, channel 3's brightness is its own slider.
SchemeRender ShadedRender() {
  // Sliders are told apart by name and by the list they sit in: "Brightness" appears both as a
  // float and as a vec3, "Contrast" as a float and as a vec4. The values are picked so that each
  // expected number below can be traced to the pair it comes from.
  SchemeRender render("Shaded", "F", "V", "");
  render.GetFloatVect().push_back({"Brightness", "u_brightness", 2.0f});
  render.GetFloatVect().push_back({"Contrast", "u_contrast", 3.0f});
  // Channel 3 has no component in the vec3 brightness, so its factor comes from this float slider:
  // common 2 times 4 gives the 8 expected per channel.
  render.GetFloatVect().push_back({"Brightness  Ch. 4", "u_brightness4", 4.0f});
  render.GetVect2().push_back({"Threshold", "u_threshold", glm::vec2(0.2f, 0.9f)});
  render.GetVect2().push_back({"Window", "u_window", glm::vec2(0.1f, 0.8f)});
  render.GetVect3().push_back({"Brightness", "u_rgbBrightness", glm::vec3(0.5f, 0.25f, 1.0f)});
  render.GetVect4().push_back({"Contrast", "u_rgbContrast", glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)});
  // Against the common 0.2 to 0.9, channel 2's low of 0.95 lies above the common high. That is the
  // crossing the test needs.
  render.GetVect4().push_back({"RGBA Threshold Low", "u_thresholdLow", glm::vec4(0.3f, 0.0f, 0.95f, 0.0f)});
  render.GetVect4().push_back({"RGBA Threshold High", "u_thresholdHigh", glm::vec4(1.0f, 0.5f, 1.0f, 1.0f)});
  // Channel 1's low of 0.9 lies above the common window's high of 0.8, while channel 2's high of
  // 0.3 narrows the window without crossing.
  render.GetVect4().push_back({"RGBA Window Low", "u_windowLow", glm::vec4(0.0f, 0.9f, 0.0f, 0.0f)});
  render.GetVect4().push_back({"RGBA Window High", "u_windowHigh", glm::vec4(1.0f, 1.0f, 0.3f, 1.0f)});
  return render;
}

// The checks are non-fatal, so one run reports each channel and field that differs. The text in
// what tells which call failed.
void ExpectShading(const RenderShading& actual, const RenderShading& expected, const char* what) {
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(actual.intensity[c], expected.intensity[c]) << what << " channel " << c;
    EXPECT_FLOAT_EQ(actual.contrast[c], expected.contrast[c]) << what << " channel " << c;
    EXPECT_FLOAT_EQ(actual.thresholdLow[c], expected.thresholdLow[c]) << what << " channel " << c;
    EXPECT_FLOAT_EQ(actual.thresholdHigh[c], expected.thresholdHigh[c]) << what << " channel " << c;
    EXPECT_FLOAT_EQ(actual.windowLow[c], expected.windowLow[c]) << what << " channel " << c;
    EXPECT_FLOAT_EQ(actual.windowHigh[c], expected.windowHigh[c]) << what << " channel " << c;
  }
}

TEST(RenderShadingTest, PerChannelSlidersNarrowTheCommonOnes) {
  const SchemeRender render = ShadedRender();
  RenderShading common;
  // Without per-channel shading the common brightness lands in channel 0 alone and the others stay
  // 0, whereas contrast, threshold and window fill all four channels.
  common.intensity = glm::vec4(2.0f, 0.0f, 0.0f, 0.0f);
  common.contrast = glm::vec4(3.0f);
  common.thresholdLow = glm::vec4(0.2f);
  common.thresholdHigh = glm::vec4(0.9f);
  common.windowLow = glm::vec4(0.1f);
  common.windowHigh = glm::vec4(0.8f);
  ExpectShading(RenderShading::Of(&render, false), common, "common");

  RenderShading perChannel;
  // Intensity and contrast multiply: 2 * (0.5, 0.25, 1, 4) and 3 * (1, 2, 3, 4).
  perChannel.intensity = glm::vec4(1.0f, 0.5f, 2.0f, 8.0f);
  perChannel.contrast = glm::vec4(3.0f, 6.0f, 9.0f, 12.0f);
  // The high end is the smaller of common and channel value, so channel 1 gets min(0.9, 0.5) =
  // 0.5. The low end is the larger of the two, so channel 0 gets max(0.2, 0.3) = 0.3.
  perChannel.thresholdHigh = glm::vec4(0.9f, 0.5f, 0.9f, 0.9f);
  perChannel.thresholdLow = glm::vec4(0.3f, 0.2f, 0.9f, 0.2f);  // a low above the high is cut to it
  perChannel.windowHigh = glm::vec4(0.8f, 0.8f, 0.3f, 0.8f);
  // Channel 1 first gets max(0.1, 0.9) = 0.9, then is cut to its high of 0.8, leaving an empty
  // window rather than an inverted one.
  perChannel.windowLow = glm::vec4(0.1f, 0.8f, 0.1f, 0.1f);
  ExpectShading(RenderShading::Of(&render, true), perChannel, "per channel");
}

TEST(RenderShadingTest, MissingSlidersAndNoRenderShadeNeutrally) {
  const SchemeRender bare("Bare", "F", "V", "");
  // Fields not set here keep their defaults, so the comparison also checks that missing contrast,
  // threshold and window sliders leave those defaults in place.
  RenderShading firstChannelBright;
  firstChannelBright.intensity = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
  ExpectShading(RenderShading::Of(&bare, false), firstChannelBright, "bare");
  ExpectShading(RenderShading::Of(&bare, true), RenderShading(), "bare per channel");
  // A null render is accepted and gives the same result as a render without sliders in per-channel
  // mode.
  ExpectShading(RenderShading::Of(nullptr, true), RenderShading(), "null");
}

}  // namespace
