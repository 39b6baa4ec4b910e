#pragma once
// The word rules every visualisation voice command shares (direction,
// bound, channel, step and slider label), and how a render slider takes a
// value spoken in the units the user sees (its effective value) rather
// than the stored one. Pure functions over text and slider values, so the
// rules can be checked without a project or a display.
//
// Thread: any (no state).
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/renderschemes/renderslider.h"

namespace VoiceCmd {

// "up" and "increase" raise a setting; any other text lowers it.
bool IsIncreaseWord(const std::string& direction);
// "upper", "max" and "maximum" name the upper bound; any other text the
// lower one.
bool IsUpperBoundWord(const std::string& bound);
// The channel index 0 to 3 when the whole scope is "channel 1" to
// "channel 4"; -1 (the whole volume) for "global", the empty text and
// anything else.
int ScopeChannel(const std::string& scope);

// "Channel 2 " + label: how replies name one channel (index 0 to 3).
std::string ChannelReplyLabel(int channel, const std::string& label);
// " increased" or " decreased".
const char* DirectionReplyWord(bool increase);

// The share of a slider's range an adjust command moves it by, and the
// reply's ending. Without a spoken percentage the step is 5 %. A spoken
// percentage counts by its whole part (12.5 gives 0.12) and must be 1 to
// 99; otherwise `valid` is false and nothing may change.
struct AdjustStep {
  bool valid = false;
  float step = 0.0f;
  std::string suffix;  // " by 5%", " by 12.5%": the percentage as spoken
};
AdjustStep ReadAdjustStep(const std::string& percentage);
// "Invalid Value: " + percentage + "%".
std::string InvalidPercentageReply(const std::string& percentage);

// The slider a threshold or window command works on and the words its
// replies use: "window" gives "Window" with "Maximum Window" or "Minimum
// Window", "threshold" gives "Threshold" with "Maximum Threshold" or
// "Minimum Threshold". Any other kind (the kind token is empty when the
// pattern matched inside a longer word) is invalid.
struct SliderKind {
  bool valid = false;
  std::string slider;
  std::string label;
};
SliderKind ReadSliderKind(const std::string& kind, bool upper);
// The message logged, with its place, for a slider name no rule knows.
void ReportInvalidSliderName();

// A spoken number as a 32-bit float; false when it lies outside the float
// range (the grammar only captures digits with an optional decimal part).
bool ReadSpokenFloat(const std::string& text, float& value);

// Stores `effective` in the slider when every component lies in the
// slider's range, and reports whether it did; a refusal changes nothing.
// A linear slider stores the value as it is. A log-scale slider's range
// is exp(minimum) to exp(maximum) and it stores the natural logarithm; a
// normalised log-scale slider first maps u to lo + (hi - lo) * u.
bool SetFromEffectiveValue(FloatSlider& slider, float effective);
bool SetFromEffectiveValue(Vec2Slider& slider, const glm::vec2& effective);
bool SetFromEffectiveValue(Vec3Slider& slider, const glm::vec3& effective);
bool SetFromEffectiveValue(Vec4Slider& slider, const glm::vec4& effective);

// One stored component moved by `direction` (+1 or -1) times `step` of
// the range [low, high], kept inside it.
float StepWithinRange(float stored, int direction, float step, float low, float high);

}  // namespace VoiceCmd
