// The channel controls of SchemeRender: brightness and RGBA thresholds per
// channel, switched off and back on, and the native thresholds that the
// drawing and analysis passes limit their work to.
#include <json/writer.h>

#include <algorithm>
#include <cmath>

#include "foundation/voxels/renderschemes/channeltogglelistener.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Also the number of components in the glm::vec4 stores and sliders that are indexed by channel
// below, so IsChannel guards those accesses.
constexpr int kChannelCount = 4;
// The smallest step of 16-bit data in normalised units.
constexpr float kSmallestStep = 1.0f / 65535.0f;

bool IsChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

// A render that lacks one of the sliders gets its neutral value: nothing
// is thresholded, windowed, darkened or contrasted by it.
template <typename Slider, typename T>
T ChannelValueOr(const Slider* slider, const T& neutral) {
  // GetValue is what the uniform receives, which can differ from the stored value that
  // ChannelBrightness points at.
  return slider != nullptr ? slider->GetValue() : neutral;
}

}  // namespace

glm::vec2 SchemeRender::GetNativeThreshold(int channel, bool multiChannel) const {
  if (!IsChannel(channel)) {
    Log(1, "No native threshold for channel %d", channel);
    return glm::vec2(0.0f);
  }
  // The two contrasts multiply, and the vec4 one counts even when multiChannel is false.
  const float contrast = ChannelValueOr(FindFloatSlider("Contrast"), 1.0f) *
                         ChannelValueOr(GetVec4Slider("Contrast"), glm::vec4(1.0f))[channel];
  glm::vec2 threshold = ChannelValueOr(GetVec2Slider("Threshold"), glm::vec2(0.0f, 1.0f));
  glm::vec2 window = ChannelValueOr(GetVec2Slider("Window"), glm::vec2(0.0f, 1.0f));
  float brightness = ChannelValueOr(FindFloatSlider("Brightness"), 1.0f);
  if (multiChannel) {
    // The upper bound is narrowed first because the lower one is then capped by it, which keeps
    // the pair ordered. A threshold of 0.3 to 0.8 with channel bounds 0.6 and 0.5 becomes 0.5 to
    // 0.5.
    threshold.y = std::min(threshold.y, ChannelValueOr(GetVec4Slider("RGBA Threshold High"), glm::vec4(1.0f))[channel]);
    threshold.x = std::min(std::max(threshold.x, ChannelValueOr(GetVec4Slider("RGBA Threshold Low"), glm::vec4(0.0f))[channel]),
                           threshold.y);
    window.y = std::min(window.y, ChannelValueOr(GetVec4Slider("RGBA Window High"), glm::vec4(1.0f))[channel]);
    window.x = std::min(std::max(window.x, ChannelValueOr(GetVec4Slider("RGBA Window Low"), glm::vec4(0.0f))[channel]),
                        window.y);
    // The vec3 has no fourth component, so channel 3 has a float slider of its own. Its name is a
    // lookup key and contains two blanks.
    brightness *= channel == 3 ? ChannelValueOr(FindFloatSlider("Brightness  Ch. 4"), 1.0f)
                               : ChannelValueOr(GetVec3Slider("Brightness"), glm::vec3(1.0f))[channel];
  }
  // Inverts brightness * ((v - low) / (high - low))^contrast to find the v whose result is one
  // smallest step. With window 0 to 1, brightness 1 and contrast 2, that is the square root of
  // 1/65535, about 0.0039. A brightness below one step gives a ratio above 1, so v lands past the
  // window's upper end.
  const float visible = window.x + (window.y - window.x) * std::pow(kSmallestStep / brightness, 1.0f / contrast);
  // The lower limit can therefore exceed the upper one, and neither is clamped here;
  // GetNativeThresholds does that.
  return {std::max({visible, threshold.x, window.x}), threshold.y};
}

std::pair<glm::vec4, glm::vec4> SchemeRender::GetNativeThresholds(int channelCount) const {
  glm::vec4 lower(0.0f);
  glm::vec4 upper(0.0f);
  // A single channel fills all four components with the same limits. Otherwise components past
  // channelCount keep 0 for both bounds.
  if (channelCount == 1) {
    const glm::vec2 single = GetNativeThreshold(0, false);
    lower = glm::vec4(single.x);
    upper = glm::vec4(single.y);
  } else {
    for (int i = 0; i < kChannelCount && i < channelCount; ++i) {
      const glm::vec2 limits = GetNativeThreshold(i, true);
      lower[i] = limits.x;
      upper[i] = limits.y;
    }
  }
  return {glm::clamp(lower, 0.0f, 1.0f), glm::clamp(upper, 0.0f, 1.0f)};
}

// The pointer leads into the slider lists, so use it before anything changes them. Channel 0 uses
// the float slider unless COLORRGB is on; channels 1 and 2 always use the vec3.
float* SchemeRender::ChannelBrightness(int channel) {
  if (!IsChannel(channel)) return nullptr;
  if (channel == 0 && !IsOptionEnabled("COLORRGB")) {
    FloatSlider* slider = FindFloatSlider("Brightness");
    return slider != nullptr ? &slider->value : nullptr;
  }
  if (channel > 2) {
    FloatSlider* slider = FindFloatSlider("Brightness  Ch. 4");
    return slider != nullptr ? &slider->value : nullptr;
  }
  Vec3Slider* slider = GetVec3Slider("Brightness");
  return slider != nullptr ? &slider->value[channel] : nullptr;
}

// The exact float comparison works because ToggleIntensityByChannel writes this same constant. A
// render without the brightness slider counts as disabled. The const_cast only serves to share the
// lookup; nothing is written.
bool SchemeRender::IsChannelEnabled(int channel) const {
  const float* brightness = const_cast<SchemeRender*>(this)->ChannelBrightness(channel);
  return brightness != nullptr && *brightness != kChannelOff;
}

// Call this while the channel is still on: switching off overwrites the sliders, and saving after
// that would keep the off values as the ones to restore.
void SchemeRender::SaveSliderValue(int channel) {
  if (!IsChannel(channel)) return;
  if (const float* brightness = ChannelBrightness(channel)) m_sliderValues[channel] = *brightness;
  for (const Vec4Slider& slider : m_vec4Sliders) {
    if (slider.name == "RGBA Threshold High") m_thresholdHighValues[channel] = slider.value[channel];
    if (slider.name == "RGBA Threshold Low") m_thresholdLowValues[channel] = slider.value[channel];
  }
  m_thresholdSaved[channel] = true;
}

void SchemeRender::ToggleIntensityByChannel(int channel, bool on, ChannelToggleListener* listener) {
  if (!IsChannel(channel)) return;
  // Switching on restores what SaveSliderValue or SetSliderValue last stored, or the initial 0 if
  // neither ran for this channel.
  if (float* brightness = ChannelBrightness(channel)) *brightness = on ? m_sliderValues[channel] : kChannelOff;
  if (listener == nullptr) return;
  const Json::StreamWriterBuilder writer;
  // Serialized after the write, so the listener's text carries the new brightness.
  listener->OnChannelIntensityToggled(Json::writeString(writer, Serialize()));
}

void SchemeRender::ToggleThresholdByChannel(int channel, bool on) {
  if (!IsChannel(channel)) return;
  // Never saved (a channel that opened switched off): the slider's whole
  // range, in whatever scale it has.
  const bool saved = m_thresholdSaved[channel];
  for (Vec4Slider& slider : m_vec4Sliders) {
    if (slider.name == "RGBA Threshold High") {
      // Off puts both bounds at the same off value. On, a channel never saved takes max here and
      // min below; the zeros initially in the stores would not be a usable range.
      slider.value[channel] = !on ? kThresholdOff : saved ? m_thresholdHighValues[channel] : slider.max[channel];
    }
    if (slider.name == "RGBA Threshold Low") {
      slider.value[channel] = !on ? kThresholdOff : saved ? m_thresholdLowValues[channel] : slider.min[channel];
    }
  }
}

void SchemeRender::SetSliderValue(int index, float value) {
  if (IsChannel(index)) m_sliderValues[index] = value;
}
