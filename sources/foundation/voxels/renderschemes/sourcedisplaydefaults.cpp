/*
 * Carries a project's stored window, contrast and optical model over to the sliders and options of
 * its renders. The constructor copies the three settings, and ApplyTo parses and writes them in
 * turn, so the project is not needed afterwards. Each step stands alone: one that finds no
 * setting, or text it rejects, returns without holding up the others. Window and contrast reach
 * every render that has the matching slider, while the optical model goes to the volume render
 * only.
 */
#include "foundation/voxels/renderschemes/sourcedisplaydefaults.h"

#include <algorithm>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr int kVolumeRender = 0;
constexpr int kSliderChannels = 4;

// The value for `channel` of a list naming one per channel or fewer.
template <typename T>
const T& ForChannel(const std::vector<T>& values, int channel) {
  // The list must not be empty, as front() is the fallback. With two values, channel 1 gets the
  // second and channels 2 and 3 get the first.
  return static_cast<size_t>(channel) < values.size() ? values[channel] : values.front();
}

// The range holding every one of `ranges`.
glm::vec2 Spanning(const std::vector<glm::vec2>& ranges) {
  // Starting from the first range rather than 0 to 1 keeps the span tight: 0.1 to 0.4 and 0.3 to
  // 0.9 give 0.1 to 0.9.
  glm::vec2 span = ranges.front();
  for (const glm::vec2& range : ranges) span = glm::vec2(std::min(span.x, range.x), std::max(span.y, range.y));
  return span;
}

}  // namespace

SourceDisplayDefaults::SourceDisplayDefaults(const ProjectIO::Project& project)
    : m_window(project.GetWindowDefaults()),
      m_contrast(project.GetContrastDefaults()),
      m_model(project.GetOpticalModel()) {}

void SourceDisplayDefaults::ApplyTo(RenderSchemes& schemes, int channels) const {
  ApplyWindow(schemes);
  ApplyContrast(schemes, channels);
  ApplyOpticalModel(schemes);
}

void SourceDisplayDefaults::ApplyWindow(RenderSchemes& schemes) const {
  if (m_window.empty()) return;
  std::vector<glm::vec2> windows;
  if (!DisplayWindow::ParseFractions(m_window, windows)) {
    LOG_WARNING("The project's stored display window \"%s\" is not rising pairs of numbers; it is not applied.",
                m_window.c_str());
    return;
  }
  // The colour shaders narrow the whole volume's window by each channel's:
  // it spans every channel's range, so that none is cut to another's.
  const glm::vec2 common = Spanning(windows);
  glm::vec4 lows(0.0f), highs(0.0f);
  // All four components are filled whatever the channel count. The ranges 0.1 to 0.4 and 0.3 to
  // 0.9 give lows 0.1, 0.3, 0.1, 0.1 and highs 0.4, 0.9, 0.4, 0.4.
  for (int channel = 0; channel < kSliderChannels; ++channel) {
    lows[channel] = ForChannel(windows, channel).x;
    highs[channel] = ForChannel(windows, channel).y;
  }
  // The ranges are shares of the value range, what the shaders receive.
  for (int index = 0; index < schemes.GetRenderCount(); ++index) {
    RenderSchemes::Render& render = *schemes.GetRender(index);
    // A slider's value is kept in its own scale, so StoredValueOf converts the share before it is
    // assigned.
    if (Vec2Slider* const window = render.GetVec2Slider("Window")) window->value = window->StoredValueOf(common);
    if (Vec4Slider* const low = render.GetVec4Slider("RGBA Window Low")) low->value = low->StoredValueOf(lows);
    if (Vec4Slider* const high = render.GetVec4Slider("RGBA Window High")) high->value = high->StoredValueOf(highs);
  }
}

void SourceDisplayDefaults::ApplyContrast(RenderSchemes& schemes, int channels) const {
  if (m_contrast.empty()) return;
  std::vector<double> contrasts;
  const bool parsed = DisplayWindow::ParseNumbers(m_contrast, contrasts);
  // Written as !(c > 0.0) so that NaN is refused too, which c <= 0.0 would let through. One bad
  // number rejects the whole list, before any render is touched.
  if (!parsed || std::any_of(contrasts.begin(), contrasts.end(), [](double c) { return !(c > 0.0); })) {
    LOG_WARNING("The project's stored contrast \"%s\" is not numbers above 0; it is not applied.", m_contrast.c_str());
    return;
  }
  for (int index = 0; index < schemes.GetRenderCount(); ++index) {
    RenderSchemes::Render& render = *schemes.GetRender(index);
    // Only one of the two contrast sliders is set, since their product counts: 2 in both would act
    // as 4.
    if (channels <= 1) {
      if (FloatSlider* const contrast = render.FindFloatSlider("Contrast"))
        contrast->value = std::clamp(static_cast<float>(contrasts.front()), contrast->min, contrast->max);
      continue;
    }
    Vec4Slider* const contrast = render.GetVec4Slider("Contrast");
    if (contrast == nullptr) continue;
    for (int channel = 0; channel < kSliderChannels; ++channel) {
      // Each component is held to its own bounds, so a 5 on a component whose max is 3 is stored
      // as 3.
      contrast->value[channel] = std::clamp(static_cast<float>(ForChannel(contrasts, channel)), contrast->min[channel],
                                            contrast->max[channel]);
    }
  }
}

void SourceDisplayDefaults::ApplyOpticalModel(RenderSchemes& schemes) const {
  const char* option = nullptr;
  switch (m_model) {
    case ProjectIO::OpticalModel::kAbsorption: option = "EMISSION"; break;
    case ProjectIO::OpticalModel::kMaximumProjection: option = "MAXPROJECTION"; break;
    // Any other model leaves the volume render's options as they are.
    default: return;
  }
  // The last argument allows the option's rule to switch off conflicting options when no variant
  // holds the wanted combination, as when the other projection mode is on.
  if (RenderSchemes::Render* const volume = schemes.GetRender(kVolumeRender)) volume->EnableOption(option, true, true);
}
