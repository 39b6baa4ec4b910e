// The GL-free side of a render: slider values and lookups, the text forms
// of its settings and the channel controls (with the option COLORRGB off;
// the variants that switch it on are in the GL tests).
#include "foundation/voxels/renderschemes/schemerender.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>

#include "foundation/voxels/renderschemes/channeltogglelistener.h"
#include "support/logcapture.h"

namespace {

// The flags are walked together: logScale picks the exponential reading, and unit additionally
// brings the result to the 0 to 1 span of the slider's own range.
TEST(RenderSliderTest, GetValueConvertsLogScaleSliders) {
  struct Case {
    bool logScale;
    bool unit;
    float value;
    float expected;
  };
  // A stored 0 on a plain log slider reads as exp(0) = 1, and -19 reads as about 5.6e-9, which is
  // as good as black but not exactly 0. With unit set, the slider's minimum reads as 0 and its
  // maximum as 1.
  const Case cases[] = {
      {false, false, 0.25f, 0.25f}, {true, false, 0.0f, 1.0f}, {true, false, -19.0f, std::exp(-19.0f)},
      {true, true, 1.0f, 1.0f},     {true, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // The last two arguments are the minimum and maximum. The unit cases depend on them, since
    // their values 0 and 1 are the two ends of this range.
    FloatSlider slider{"s", "u_s", c.value, 0.0f, 1.0f};
    slider.logScale = c.logScale;
    slider.unit = c.unit;
    EXPECT_NEAR(slider.GetValue(), c.expected, 1e-6f) << c.logScale << c.unit << " " << c.value;
  }
  // Vector sliders convert each component on its own: x sits at its minimum and reads 0, y at its
  // maximum and reads 1.
  Vec2Slider vector{"v", "u_v", glm::vec2(0.0f, 1.0f), glm::vec2(0.0f), glm::vec2(1.0f)};
  vector.logScale = true;
  vector.unit = true;
  EXPECT_NEAR(vector.GetValue().x, 0.0f, 1e-6f);
  EXPECT_NEAR(vector.GetValue().y, 1.0f, 1e-6f);
}

// StoredValueOf gives back what GetValue reads; a value a log scale cannot
// reach (0 for brightness, below 0 for a unit slider) stores the minimum
// instead of -inf or NaN, which every later frame would draw.
TEST(RenderSliderTest, StoredValueOfInvertsGetValueAndStoresTheMinimumForWhatALogScaleCannotReach) {
  struct Case {
    bool logScale;
    bool unit;
    float effective;
    float stored;
  };
  const Case cases[] = {
      {false, false, 0.25f, 0.25f}, {true, false, 1.0f, 0.0f},   {true, false, std::exp(-3.0f), -3.0f},
      {true, false, 0.0f, -19.0f},  {true, false, -1.0f, -19.0f}, {true, true, 1.0f, 4.0f},
      {true, true, 0.0f, -19.0f},   {true, true, -0.5f, -19.0f},
  };
  for (const Case& c : cases) {
    // The range -19 to 4 keeps the ends apart from the effective values, so a stored 4 can only
    // mean the maximum and a stored -19 the minimum.
    FloatSlider slider{"s", "u_s", 0.0f, -19.0f, 4.0f};
    slider.logScale = c.logScale;
    slider.unit = c.unit;
    // The result goes into the slider itself so that GetValue below can complete the round trip.
    slider.value = slider.StoredValueOf(c.effective);
    EXPECT_NEAR(slider.value, c.stored, 1e-4f) << c.logScale << c.unit << " " << c.effective;
    // Only values the slider can reach are read back. A negative one was stored as the minimum,
    // and 0 on a plain log slider comes back as exp(-19), whereas a unit slider gives a true 0 at
    // its minimum.
    if (c.effective >= 0.0f && (c.effective > 0.0f || c.unit)) {
      EXPECT_NEAR(slider.GetValue(), c.effective, 1e-5f) << c.logScale << c.unit << " " << c.effective;
    }
  }
}

// Two float sliders share the name "A" and differ in uniform and value, so a test can tell which
// of them a lookup by name returned. "B" exists as a vec2 only.
SchemeRender TwoSliderRender() {
  SchemeRender render("R", "F", "V", "");
  render.GetFloatVect().push_back({"A", "u_a", 0.5f});
  render.GetFloatVect().push_back({"A", "u_second", 0.75f});
  render.GetVect2().push_back({"B", "u_b", glm::vec2(1.0f, 2.0f)});
  return render;
}

TEST(SchemeRenderTest, LookupsFindTheFirstSliderOfAKindAndName) {
  SchemeRender render = TwoSliderRender();
  ASSERT_NE(render.FindFloatSlider("A"), nullptr);
  // The uniform tells the two sliders named "A" apart; the one pushed first must win.
  EXPECT_EQ(render.FindFloatSlider("A")->uniform, "u_a");
  EXPECT_EQ(render.FindFloatSlider("a"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(render.FindFloatSlider("B"), nullptr) << "each kind is searched on its own";
  EXPECT_NE(render.GetVec2Slider("B"), nullptr);
  EXPECT_EQ(render.GetVec3Slider("B"), nullptr);
  EXPECT_EQ(render.GetVec4Slider("B"), nullptr);
}

// The map is keyed by uniform and not by name, so both sliders named "A" get an entry of their
// own.
TEST(SchemeRenderTest, ToMapFormatsStoredValuesWithFiveDecimals) {
  SchemeRender render = TwoSliderRender();
  // With the log scale on, GetValue would give exp(0.75), about 2.117, so the expected "0.75000"
  // proves that the stored value is the one written.
  render.GetFloatVect()[1].logScale = true;
  const auto map = render.ToMap();
  EXPECT_EQ(map.at("u_a"), "0.50000");
  EXPECT_EQ(map.at("u_b"), "1.00000 2.00000");
  EXPECT_EQ(map.at("u_second"), "0.75000") << "stored values, not what the shader gets";
}

// Serialize uses the shortest text for a number, unlike the five fixed decimals of ToMap, which
// would turn 1e-6 into "0.00000" and lose it on the way back.
TEST(SchemeRenderTest, SerializeWritesShortTextsThatDeserializeReadsBack) {
  SchemeRender render("R", "F", "V", "");
  render.GetFloatVect().push_back({"Half", "u_half", 0.5f});
  render.GetFloatVect().push_back({"Off", "u_off", -19.0f});
  render.GetFloatVect().push_back({"Tiny", "u_tiny", 1e-6f});
  render.GetVect3().push_back({"Colour", "u_colour", glm::vec3(0.5f, 0.5f, 1.0f)});
  const Json::Value object = render.Serialize();
  EXPECT_EQ(object["u_half"].asString(), "0.5");
  EXPECT_EQ(object["u_off"].asString(), "-19");
  EXPECT_EQ(object["u_tiny"].asString(), "1e-06");
  EXPECT_EQ(object["u_colour"].asString(), "0.5 0.5 1");

  // The copy has the same uniforms, which are the keys Deserialize matches. Its values are
  // overwritten first, so that what is found afterwards can only have come from the JSON object.
  SchemeRender other = render;
  for (FloatSlider& slider : other.GetFloatVect()) slider.value = 3.0f;
  other.GetVect3()[0].value = glm::vec3(0.0f);
  other.Deserialize(object);
  EXPECT_FLOAT_EQ(other.FindFloatSlider("Off")->value, -19.0f);
  EXPECT_FLOAT_EQ(other.FindFloatSlider("Tiny")->value, 1e-6f);
  EXPECT_EQ(other.GetVec3Slider("Colour")->value, glm::vec3(0.5f, 0.5f, 1.0f));
}

// One bad member must not stop the others: the valid "u_second" is applied although its neighbours
// are skipped.
TEST(SchemeRenderTest, DeserializeSkipsMembersOfTheWrongTypeOrCount) {
  SchemeRender render = TwoSliderRender();
  Json::Value object(Json::objectValue);
  object["u_a"] = 7;                    // a number, not a text
  object["u_second"] = "0.125";         // applied
  // The number of items in the text has to fit a slider kind, from one for a float to four for a
  // vec4. Five fit none, so the vec2 keeps (1, 2).
  object["u_b"] = "1 2 3 4 5";          // five items name no kind
  object["u_unknown"] = "4";            // no such uniform
  // The capture has to exist before Deserialize runs, or the message naming "u_a" would not be
  // caught.
  testing_support::LogCapture log;
  render.Deserialize(object);
  EXPECT_FLOAT_EQ(render.FindFloatSlider("A")->value, 0.5f);
  EXPECT_FLOAT_EQ(render.GetFloatVect()[1].value, 0.125f);
  EXPECT_EQ(render.GetVect2()[0].value, glm::vec2(1.0f, 2.0f));
  EXPECT_TRUE(log.Contains("u_a")) << log.Text();

  // A value that is no object changes nothing: the slider still holds the 0.125 from the call
  // before.
  render.Deserialize(Json::Value("not an object"));
  EXPECT_FLOAT_EQ(render.GetFloatVect()[1].value, 0.125f);
}

// The sliders the channel controls and native thresholds read.
SchemeRender ChannelRender() {
  SchemeRender render("Channels", "F", "V", "");
  render.GetFloatVect().push_back({"Brightness", "u_brightness", 0.0f});
  // The name has two spaces before "Ch. 4". Lookups compare names exactly, so every use below
  // repeats that spelling.
  render.GetFloatVect().push_back({"Brightness  Ch. 4", "u_brightnessCh4", 0.0f});
  render.GetFloatVect().push_back({"Contrast", "u_contrast", 1.0f});
  // "Brightness" is both a float and a vec3 here, and "Contrast" both a float and a vec4. That
  // works because a lookup searches one kind only.
  render.GetVect3().push_back({"Brightness", "u_brightnessRGB", glm::vec3(0.0f)});
  render.GetVect4().push_back({"Contrast", "u_contrastRGBA", glm::vec4(1.0f)});
  render.GetVect2().push_back({"Threshold", "u_threshold", glm::vec2(0.0f, 1.0f)});
  render.GetVect2().push_back({"Window", "u_window", glm::vec2(0.0f, 1.0f)});
  render.GetVect4().push_back({"RGBA Threshold Low", "u_thresholdLow", glm::vec4(0.0f)});
  render.GetVect4().push_back({"RGBA Threshold High", "u_thresholdHigh", glm::vec4(1.0f)});
  render.GetVect4().push_back({"RGBA Window Low", "u_windowLow", glm::vec4(0.0f)});
  render.GetVect4().push_back({"RGBA Window High", "u_windowHigh", glm::vec4(1.0f)});
  // Both float brightness sliders become log scale, so their stored 0 means a factor of exp(0) =
  // 1. Contrast stays linear, where the stored 1 is already the neutral factor.
  for (FloatSlider& slider : render.GetFloatVect()) slider.logScale = slider.name != "Contrast";
  render.GetVect3()[0].logScale = true;
  return render;
}

// Which slider answers depends on the channel: channel 0 the float brightness, channel 1 component
// 1 of the vec3, and channel 3 the separate "Ch. 4" float. Each is switched off by storing -19 in
// its own place.
TEST(ChannelControlsTest, ChannelZeroReadsTheFloatBrightnessWhileColourRgbIsOff) {
  SchemeRender render = ChannelRender();
  EXPECT_TRUE(render.IsChannelEnabled(0));
  render.FindFloatSlider("Brightness")->value = -19.0f;
  EXPECT_FALSE(render.IsChannelEnabled(0));
  // Channel 1 stays on although the float brightness is at -19, so that slider must not be taken
  // as a switch for all channels.
  EXPECT_TRUE(render.IsChannelEnabled(1));
  render.GetVec3Slider("Brightness")->value[1] = -19.0f;
  EXPECT_FALSE(render.IsChannelEnabled(1)) << "channel 1 reads the vec3 brightness";
  render.FindFloatSlider("Brightness  Ch. 4")->value = -19.0f;
  EXPECT_FALSE(render.IsChannelEnabled(3));
  EXPECT_FALSE(render.IsChannelEnabled(4)) << "no channel 4";
  EXPECT_FALSE(SchemeRender("Bare", "F", "V", "").IsChannelEnabled(0)) << "a missing slider answers false";
}

// Keeps each JSON text in the order it was sent, so a test can check both how many toggles were
// reported and what each one said.
class RecordingListener : public ChannelToggleListener {
 public:
  void OnChannelIntensityToggled(const std::string& sliderJson) override { sent.push_back(sliderJson); }
  std::vector<std::string> sent;
};

// Covers the saved value's whole course: saved from the slider, overwritten by the switch-off,
// written back by the switch-on, and set directly through SetSliderValue.
TEST(ChannelControlsTest, ToggledIntensityComesBackToTheSavedValueAndIsSent) {
  SchemeRender render = ChannelRender();
  RecordingListener listener;
  render.GetVec3Slider("Brightness")->value[1] = 1.5f;
  // The save must come before the switch-off, which writes -19 over the slider's 1.5 and leaves no
  // other copy of it.
  render.SaveSliderValue(1);
  render.ToggleIntensityByChannel(1, false, &listener);
  EXPECT_FLOAT_EQ(render.GetVec3Slider("Brightness")->value[1], -19.0f);
  render.ToggleIntensityByChannel(1, true, &listener);
  EXPECT_FLOAT_EQ(render.GetVec3Slider("Brightness")->value[1], 1.5f);
  ASSERT_EQ(listener.sent.size(), 2u);
  // The text carries the whole vec3 and not just the toggled component: channels 0 and 2 appear
  // with their unchanged 0.
  EXPECT_NE(listener.sent[0].find("\"u_brightnessRGB\" : \"0 -19 0\""), std::string::npos) << listener.sent[0];
  EXPECT_NE(listener.sent[0].find("\n\t"), std::string::npos) << "tab indentation";

  // A null listener is allowed: the slider still changes and nothing is sent.
  render.ToggleIntensityByChannel(2, false, nullptr);
  render.ToggleIntensityByChannel(2, true, nullptr);
  EXPECT_FLOAT_EQ(render.GetVec3Slider("Brightness")->value[2], 0.0f) << "without a save: the initial store";
  // Puts 0.25 where the next switch-on looks for the value to restore, with no need for the slider
  // to have held it.
  render.SetSliderValue(2, 0.25f);
  render.ToggleIntensityByChannel(2, true, nullptr);
  EXPECT_FLOAT_EQ(render.GetVec3Slider("Brightness")->value[2], 0.25f);
  // These are the saved values, one per channel: 1.5 from SaveSliderValue(1), 0.25 from
  // SetSliderValue(2), and 0 for the channels never saved.
  EXPECT_EQ(render.GetSliderValues(), glm::vec4(0.0f, 1.5f, 0.25f, 0.0f));
}

TEST(ChannelControlsTest, ToggledThresholdsChangeOnlyTheirChannel) {
  SchemeRender render = ChannelRender();
  // A second slider of the same name with a different value. GetVec4Slider returns only the first,
  // so this one is reached through back().
  render.GetVect4().push_back({"RGBA Threshold High", "u_thresholdHigh2", glm::vec4(0.5f)});
  render.GetVec4Slider("RGBA Threshold Low")->value = glm::vec4(0.1f, 0.2f, 0.3f, 0.4f);
  // Saves channel 2's thresholds, 0.3 low and 0.5 high, before the switch-off replaces both.
  render.SaveSliderValue(2);
  render.ToggleThresholdByChannel(2, false);
  // Switching off writes -4 into component 2 of the low and high sliders alike, and the other
  // three components keep their values.
  EXPECT_EQ(render.GetVec4Slider("RGBA Threshold Low")->value, glm::vec4(0.1f, 0.2f, -4.0f, 0.4f));
  EXPECT_EQ(render.GetVec4Slider("RGBA Threshold High")->value, glm::vec4(1.0f, 1.0f, -4.0f, 1.0f));
  EXPECT_EQ(render.GetVect4().back().value, glm::vec4(0.5f, 0.5f, -4.0f, 0.5f)) << "every slider of the name";
  render.ToggleThresholdByChannel(2, true);
  EXPECT_FLOAT_EQ(render.GetVec4Slider("RGBA Threshold Low")->value[2], 0.3f);
  EXPECT_FLOAT_EQ(render.GetVect4().back().value[2], 0.5f) << "the last slider of the name was saved";
}

// A channel that opens switched off (its look saved so) has no saved
// thresholds: switched on, it shows its whole range, on linear sliders (as
// the scheme file's) and log-scale ones alike.
TEST(ChannelControlsTest, AChannelSwitchedOnWithoutSavedThresholdsShowsItsWholeRange) {
  // Both passes describe the same effective range of 0 to 1: the linear slider stores 0 to 1
  // directly, the log-scale unit slider stores -4 to 0.
  for (const bool logScale : {false, true}) {
    SCOPED_TRACE(logScale ? "log scale" : "linear");
    SchemeRender render = ChannelRender();
    for (const char* name : {"RGBA Threshold Low", "RGBA Threshold High"}) {
      Vec4Slider* slider = render.GetVec4Slider(name);
      slider->logScale = logScale;
      slider->unit = logScale;
      slider->min = glm::vec4(logScale ? -4.0f : 0.0f);
      slider->max = glm::vec4(logScale ? 0.0f : 1.0f);
      // The conversion depends on the flags and limits, so it must follow them. It makes the
      // effective thresholds the same in both passes.
      slider->value = slider->StoredValueOf(glm::vec4(0.2f, 0.5f, 0.3f, 0.4f));
      // Written after the conversion because the off mark is a stored value, not an effective one.
      // It puts channel 1 in the state of a look saved while switched off.
      slider->value[1] = SchemeRender::kThresholdOff;
    }
    // No SaveSliderValue comes before this call, so there is nothing to restore and the slider's
    // own limits must be used: the low one's minimum and the high one's maximum.
    render.ToggleThresholdByChannel(1, true);
    const glm::vec4 low = render.GetVec4Slider("RGBA Threshold Low")->GetValue();
    const glm::vec4 high = render.GetVec4Slider("RGBA Threshold High")->GetValue();
    EXPECT_NEAR(low[1], 0.0f, 1e-6f);
    EXPECT_NEAR(high[1], 1.0f, 1e-6f);
    EXPECT_NEAR(low[2], 0.3f, 1e-6f) << "the other channels keep theirs";
  }
}

// A single channel takes its limits from the vec2 sliders, and the result is repeated in all four
// components.
TEST(NativeThresholdsTest, OneChannelIsBroadcastAndClamped) {
  SchemeRender render = ChannelRender();
  // Brightness and contrast are neutral and the window is 0 to 1, so the native limits equal the
  // thresholds, apart from the clamp of 1.5 to 1.
  render.GetVec2Slider("Threshold")->value = glm::vec2(0.2f, 1.5f);
  const auto [lower, upper] = render.GetNativeThresholds(1);
  EXPECT_EQ(lower, glm::vec4(0.2f));
  EXPECT_EQ(upper, glm::vec4(1.0f)) << "1.5 clamped";

  render.GetVec2Slider("Threshold")->value = glm::vec2(0.0f, 1.0f);
  render.GetVec2Slider("Window")->value = glm::vec2(0.1f, 0.5f);
  const glm::vec2 single = render.GetNativeThreshold(0, false);
  // A threshold of 0 counts as 1/65535, and the window then maps it into 0.1 to 0.5: 0.1 + 0.4 /
  // 65535 is about 0.1000061.
  const float expected = 0.1f + 0.4f * (1.0f / 65535.0f);
  EXPECT_NEAR(single.x, expected, 1e-7f);
  EXPECT_EQ(render.GetNativeThresholds(1).first, glm::vec4(single.x));
}

// Asking for two channels leaves components 2 and 3 at 0, even though their sliders hold 0.5 and
// 0.6 for the low limit.
TEST(NativeThresholdsTest, ChannelsFromTheCountOnAreZero) {
  SchemeRender render = ChannelRender();
  render.GetVec4Slider("RGBA Threshold Low")->value = glm::vec4(0.3f, 0.4f, 0.5f, 0.6f);
  render.GetVec4Slider("RGBA Threshold High")->value = glm::vec4(0.7f, 0.8f, 0.9f, 0.95f);
  const auto [lower, upper] = render.GetNativeThresholds(2);
  EXPECT_FLOAT_EQ(lower[0], 0.3f);
  EXPECT_FLOAT_EQ(lower[1], 0.4f);
  EXPECT_FLOAT_EQ(upper[0], 0.7f);
  EXPECT_FLOAT_EQ(upper[1], 0.8f);
  EXPECT_EQ(lower[2], 0.0f);
  EXPECT_EQ(lower[3], 0.0f);
  EXPECT_EQ(upper[2], 0.0f);
  EXPECT_EQ(upper[3], 0.0f);
}

TEST(NativeThresholdsTest, ABrightChannelShowsItsLowestValues) {
  SchemeRender render = ChannelRender();
  // Brightness exp(4) per channel times exp(0): (k / b)^(1 / c) is tiny.
  render.GetVec3Slider("Brightness")->value = glm::vec3(4.0f);
  // Channel 3 is made black: b is exp(-19), about 5.6e-9, so even the small k = 1/65535 gives k /
  // b of about 2700, far above 1.
  render.FindFloatSlider("Brightness  Ch. 4")->value = -19.0f;
  const auto [lower, upper] = render.GetNativeThresholds(4);
  // With k = 1/65535, b = exp(4), about 54.6, and c = 1, the limit is about 2.8e-7, so nearly
  // everything in a bright channel shows.
  EXPECT_LT(lower[0], 1e-6f);
  EXPECT_EQ(lower[3], 1.0f) << "a black channel shows nothing: its lower limit is clamped to 1";
  EXPECT_EQ(upper, glm::vec4(1.0f));
}

}  // namespace
