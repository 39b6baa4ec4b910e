/*
 * Turns captured words into settings values and reply texts, and writes spoken values into render
 * sliders. The readers report bad input through a valid flag, a false result or -1, and leave the
 * caller to reply. An absolute value goes through ReadSpokenFloat and then SetFromEffectiveValue,
 * whose four overloads share the template StoreSpokenValue. A relative change takes its step from
 * ReadAdjustStep and applies it with StepWithinRange, which works on the stored number and so
 * knows nothing of logarithms.
 */
#include "sphinxvoicecontroller/voicewordrules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "nqframework/nqbase/nqlog.h"

namespace VoiceCmd {

namespace {

constexpr float kDefaultSpokenStep = 0.05f;
constexpr int kLowestPercent = 1;
constexpr int kHighestPercent = 99;
constexpr int kMaxPercentDigits = 9;  // more can overflow a 32-bit integer

// Component access shared by the scalar and vector sliders.
template <typename T>
constexpr int SpokenComponentCount() {
  return T::length();
}
template <>
constexpr int SpokenComponentCount<float>() {
  return 1;
}
template <typename T>
float* SpokenComponents(T& value) {
  return glm::value_ptr(value);
}
template <>
float* SpokenComponents<float>(float& value) {
  return &value;
}

// `effective` is a copy that is converted in place; the slider is written only after each
// component has passed. Example: a normalised log slider with stored range 0 to ln 100 has lo 1
// and hi 100, so 0.5 becomes 50.5 and about 3.92 is stored.
template <typename T>
bool StoreSpokenValue(RenderSlider<T>& slider, T effective) {
  float* const wanted = SpokenComponents(effective);
  const float* const low = SpokenComponents(slider.min);
  const float* const high = SpokenComponents(slider.max);
  for (int i = 0; i < SpokenComponentCount<T>(); ++i) {
    float lo = low[i];
    float hi = high[i];
    if (slider.logScale) {
      lo = std::exp(lo);
      hi = std::exp(hi);
      if (slider.unit) wanted[i] = lo + (hi - lo) * wanted[i];
    }
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (!(wanted[i] >= lo && wanted[i] <= hi)) return false;
  }
  if (slider.logScale) {
    // The logarithm is defined here, since a value that passed is at least exp(minimum), which is
    // above zero for ordinary ranges.
    for (int i = 0; i < SpokenComponentCount<T>(); ++i) wanted[i] = std::log(wanted[i]);
  }
  slider.value = effective;
  return true;
}

}  // namespace

bool IsIncreaseWord(const std::string& direction) { return direction == "up" || direction == "increase"; }

bool IsUpperBoundWord(const std::string& bound) { return bound == "upper" || bound == "max" || bound == "maximum"; }

int ScopeChannel(const std::string& scope) {
  // The exact length keeps out longer numbers: "channel 3" gives 2, while "channel 12" has ten
  // characters and gives -1.
  if (scope.size() != 9 || scope.compare(0, 8, "channel ") != 0) return -1;
  const char digit = scope[8];
  return digit >= '1' && digit <= '4' ? digit - '1' : -1;
}

std::string ChannelReplyLabel(int channel, const std::string& label) {
  return "Channel " + std::to_string(channel + 1) + " " + label;
}

const char* DirectionReplyWord(bool increase) { return increase ? " increased" : " decreased"; }

AdjustStep ReadAdjustStep(const std::string& percentage) {
  AdjustStep result;
  if (percentage.empty()) {
    result.valid = true;
    result.step = kDefaultSpokenStep;
    result.suffix = " by 5%";
    return result;
  }
  // Without a point, find returns npos and substr takes the whole text. ".5" leaves nothing before
  // the point and is refused; "0.5" gives 0 and fails the range test.
  const std::string whole = percentage.substr(0, percentage.find('.'));
  // Must come before atoi, whose result is undefined for a number that does not fit an int.
  if (whole.empty() || whole.size() > kMaxPercentDigits) return result;
  const int percent = std::atoi(whole.c_str());
  if (percent < kLowestPercent || percent > kHighestPercent) return result;
  result.valid = true;
  result.step = static_cast<float>(percent) * 0.01f;
  result.suffix = " by " + percentage + "%";
  return result;
}

std::string InvalidPercentageReply(const std::string& percentage) { return "Invalid Value: " + percentage + "%"; }

SliderKind ReadSliderKind(const std::string& kind, bool upper) {
  SliderKind result;
  if (kind == "window") {
    result.slider = "Window";
  } else if (kind == "threshold") {
    result.slider = "Threshold";
  } else {
    return result;
  }
  result.valid = true;
  result.label = (upper ? "Maximum " : "Minimum ") + result.slider;
  return result;
}

void ReportInvalidSliderName() { LOG_ERROR("Invalid slider name. We should not be here."); }

bool ReadSpokenFloat(const std::string& text, float& value) {
  if (text.empty()) return false;
  // strtof sets errno on a range error but does not clear it, so an older ERANGE would refuse a
  // good number.
  errno = 0;
  char* end = nullptr;
  const float read = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || errno == ERANGE || !std::isfinite(read)) return false;
  value = read;
  return true;
}

bool SetFromEffectiveValue(FloatSlider& slider, float effective) { return StoreSpokenValue(slider, effective); }
bool SetFromEffectiveValue(Vec2Slider& slider, const glm::vec2& effective) {
  return StoreSpokenValue(slider, effective);
}
bool SetFromEffectiveValue(Vec3Slider& slider, const glm::vec3& effective) {
  return StoreSpokenValue(slider, effective);
}
bool SetFromEffectiveValue(Vec4Slider& slider, const glm::vec4& effective) {
  return StoreSpokenValue(slider, effective);
}

float StepWithinRange(float stored, int direction, float step, float low, float high) {
  // Example: 195 in the range 0 to 200, moved up by 0.05, would reach 205 and is held at 200.
  return std::min(std::max(stored + static_cast<float>(direction) * step * (high - low), low), high);
}

}  // namespace VoiceCmd
