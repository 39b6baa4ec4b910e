// The word rules the visualisation commands share and how a slider takes a
// spoken (effective) value: linear, log-scale and normalised log-scale
// sliders, accepted and refused, and the percentage steps with their
// limits.
#include "sphinxvoicecontroller/voicewordrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/logcapture.h"

namespace {

using VoiceCmd::AdjustStep;
using VoiceCmd::ChannelReplyLabel;
using VoiceCmd::InvalidPercentageReply;
using VoiceCmd::IsIncreaseWord;
using VoiceCmd::IsUpperBoundWord;
using VoiceCmd::ReadAdjustStep;
using VoiceCmd::ReadSliderKind;
using VoiceCmd::ReadSpokenFloat;
using VoiceCmd::ReportInvalidSliderName;
using VoiceCmd::ScopeChannel;
using VoiceCmd::SetFromEffectiveValue;
using VoiceCmd::StepWithinRange;

// Gives the word rules and the sliders fixed words and numbers, without a core or a project. The
// word readers turn a captured token into a flag, a channel index, a step or a slider name;
// SetFromEffectiveValue takes the value a slider shows, converts it to the one it stores, and
// either accepts it or leaves the slider as it was. Words are compared exactly, and one that is
// not known falls to the other side: "raise" is no increase, and an empty bound means the lower
// one.
TEST(VoiceWordRulesTest, DirectionBoundAndScopeWords) {
  for (const char* word : {"up", "increase"}) EXPECT_TRUE(IsIncreaseWord(word)) << word;
  for (const char* word : {"down", "decrease", "", "raise"}) EXPECT_FALSE(IsIncreaseWord(word)) << word;
  for (const char* word : {"upper", "max", "maximum"}) EXPECT_TRUE(IsUpperBoundWord(word)) << word;
  for (const char* word : {"lower", "min", "minimum", ""}) EXPECT_FALSE(IsUpperBoundWord(word)) << word;
  // Spoken channels 1 to 4 become indices 0 to 3, and -1 means no single channel. The whole scope
  // must match, so "channel 22" is not taken for channel 2.
  const struct {
    const char* scope;
    int channel;
  } scopes[] = {{"channel 1", 0}, {"channel 4", 3}, {"global", -1}, {"", -1},
                {"channel 5", -1}, {"channel 22", -1}, {"the channel 2", -1}};
  for (const auto& c : scopes) EXPECT_EQ(ScopeChannel(c.scope), c.channel) << c.scope;
  // Takes the zero-based index and speaks the one-based number, so 1 becomes "Channel 2".
  EXPECT_EQ(ChannelReplyLabel(1, "Maximum Threshold"), "Channel 2 Maximum Threshold");
}

TEST(VoiceWordRulesTest, PercentStepsCountWholePercentsFromOneToNinetyNine) {
  // The step is cut to whole percents while the suffix repeats the spoken text: "12.5" steps by
  // 0.12 and answers " by 12.5%". Silence means 5. "0.5" is cut to 0 and so refused like "0", and
  // the twenty nines, too large for a 64-bit integer, must be refused as well.
  const struct {
    const char* spoken;
    bool valid;
    float step;
    const char* suffix;
  } cases[] = {
      {"", true, 0.05f, " by 5%"},         {"1", true, 0.01f, " by 1%"},
      {"99", true, 0.99f, " by 99%"},      {"12.5", true, 0.12f, " by 12.5%"},
      {"60", true, 0.6f, " by 60%"},       {"0", false, 0.0f, ""},
      {"0.5", false, 0.0f, ""},            {"100", false, 0.0f, ""},
      {"150", false, 0.0f, ""},            {"99999999999999999999", false, 0.0f, ""},
  };
  for (const auto& c : cases) {
    const AdjustStep step = ReadAdjustStep(c.spoken);
    EXPECT_EQ(step.valid, c.valid) << c.spoken;
    // The step and suffix in the refused rows are only placeholders and are not compared.
    if (!c.valid) continue;
    EXPECT_FLOAT_EQ(step.step, c.step) << c.spoken;
    EXPECT_EQ(step.suffix, c.suffix) << c.spoken;
  }
  EXPECT_EQ(InvalidPercentageReply("150"), "Invalid Value: 150%");
}

TEST(VoiceWordRulesTest, SliderKindsNameTheSliderAndTheBound) {
  // The flag picks the bound and changes only the label; the slider's name is the same for both.
  EXPECT_EQ(ReadSliderKind("window", true).slider, "Window");
  EXPECT_EQ(ReadSliderKind("window", true).label, "Maximum Window");
  EXPECT_EQ(ReadSliderKind("threshold", false).slider, "Threshold");
  EXPECT_EQ(ReadSliderKind("threshold", false).label, "Minimum Threshold");
  testing_support::LogCapture log;
  // The kind must match in full, so a plural is refused. Reporting the refusal is a separate call,
  // made below.
  for (const char* kind : {"", "thresholds", "brightness"}) EXPECT_FALSE(ReadSliderKind(kind, true).valid) << kind;
  ReportInvalidSliderName();
  EXPECT_TRUE(log.Contains("Invalid slider name. We should not be here.")) << log.Text();
  EXPECT_TRUE(log.Contains("File:")) << "with the place it was logged";
}

TEST(VoiceWordRulesTest, SpokenNumbersOutsideTheFloatRangeAreRefused) {
  float value = -1.0f;
  EXPECT_TRUE(ReadSpokenFloat("1.5", value));
  EXPECT_FLOAT_EQ(value, 1.5f);
  EXPECT_TRUE(ReadSpokenFloat("45", value));
  EXPECT_FLOAT_EQ(value, 45.0f);
  // A fresh value, to show that the refusals below do not write to it. Sixty nines are about 1e60,
  // far beyond the largest float of about 3.4e38.
  value = 7.0f;
  EXPECT_FALSE(ReadSpokenFloat(std::string(60, '9'), value));
  EXPECT_FALSE(ReadSpokenFloat("", value));
  EXPECT_FLOAT_EQ(value, 7.0f) << "a refused number leaves the value";
}

TEST(VoiceWordRulesTest, LinearSlidersStoreValuesInsideTheirRange) {
  // The numbers are the value, the minimum and the maximum. Both ends are allowed: 1.0 and 0.0 are
  // accepted, 1.01 and -0.01 are not.
  FloatSlider slider{"Opacity", "u_opacity", 0.5f, 0.0f, 1.0f};
  EXPECT_TRUE(SetFromEffectiveValue(slider, 1.0f));
  EXPECT_FLOAT_EQ(slider.value, 1.0f);
  EXPECT_TRUE(SetFromEffectiveValue(slider, 0.0f));
  EXPECT_FALSE(SetFromEffectiveValue(slider, 1.01f));
  EXPECT_FALSE(SetFromEffectiveValue(slider, -0.01f));
  EXPECT_FLOAT_EQ(slider.value, 0.0f) << "refusals change nothing";

  Vec4Slider channels{"Contrast", "u_contrastRGBA", glm::vec4(1.0f), glm::vec4(0.1f), glm::vec4(4.0f)};
  EXPECT_FALSE(SetFromEffectiveValue(channels, glm::vec4(1.0f, 0.8f, 1.0f, 5.0f)))
      << "one component outside refuses all";
  // The 5.0 lies above the maximum of 4.0, so the 0.8, which would be fine by itself, is not
  // stored either.
  EXPECT_EQ(channels.value, glm::vec4(1.0f));
  EXPECT_TRUE(SetFromEffectiveValue(channels, glm::vec4(1.0f, 0.8f, 1.0f, 1.0f)));
  EXPECT_FLOAT_EQ(channels.value.y, 0.8f);
}

TEST(VoiceWordRulesTest, LogScaleSlidersStoreTheLogarithmOfWhatTheyShow) {
  // On a log scale the value and both limits are logarithms: the slider shows exp(-19) to exp(4),
  // about 54.6, and a spoken 1.5 is stored as about 0.405.
  FloatSlider brightness{"Brightness", "u_brightness", 0.0f, -19.0f, 4.0f};
  brightness.logScale = true;
  EXPECT_TRUE(SetFromEffectiveValue(brightness, 1.5f));
  EXPECT_NEAR(brightness.value, std::log(1.5f), 1e-6f);
  EXPECT_NEAR(brightness.GetValue(), 1.5f, 1e-5f) << "what was spoken is what it shows";
  EXPECT_FALSE(SetFromEffectiveValue(brightness, std::exp(4.0f) * 1.01f));
  // Zero has no finite logarithm, so it lies below any minimum such a slider can have.
  EXPECT_FALSE(SetFromEffectiveValue(brightness, 0.0f)) << "below exp(-19)";
  EXPECT_NEAR(brightness.value, std::log(1.5f), 1e-6f);

  // Normalised: 0 and 1 are the ends of [exp(min), exp(max)].
  Vec2Slider threshold{"Threshold", "u_threshold", glm::vec2(-4.0f, 0.0f), glm::vec2(-4.0f), glm::vec2(0.0f)};
  threshold.logScale = true;
  threshold.unit = true;
  EXPECT_TRUE(SetFromEffectiveValue(threshold, glm::vec2(0.0f, 0.25f)));
  EXPECT_NEAR(threshold.value.x, -4.0f, 1e-5f);
  const float lo = std::exp(-4.0f);
  // The spoken fraction is applied to the shown range before the logarithm: lo is about 0.018, a
  // quarter of the way to 1 is about 0.264, and its logarithm is about -1.33. A quarter of the
  // stored range would give -3 instead.
  EXPECT_NEAR(threshold.value.y, std::log(lo + (1.0f - lo) * 0.25f), 1e-5f);
  EXPECT_NEAR(threshold.GetValue().y, 0.25f, 1e-5f);
  // Only the second component is outside 0 to 1, but the pair is refused as a whole.
  EXPECT_FALSE(SetFromEffectiveValue(threshold, glm::vec2(0.2f, 51.0f)));
  EXPECT_NEAR(threshold.GetValue().y, 0.25f, 1e-5f);
}

TEST(VoiceWordRulesTest, StepsStayInsideTheRange) {
  // The step is a share of the range's width, not of the value: 1.0 + 0.05 * 2 = 1.1. The next two
  // would reach -0.7 and 3.88 and stop at the limits.
  EXPECT_FLOAT_EQ(StepWithinRange(1.0f, 1, 0.05f, 0.0f, 2.0f), 1.1f);
  EXPECT_FLOAT_EQ(StepWithinRange(0.5f, -1, 0.6f, 0.0f, 2.0f), 0.0f);
  EXPECT_FLOAT_EQ(StepWithinRange(1.9f, 1, 0.99f, 0.0f, 2.0f), 2.0f);
}

}  // namespace
