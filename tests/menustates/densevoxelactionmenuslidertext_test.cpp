/*
 * Checks how slider values and intensity bounds become the short texts beside the menu's sliders.
 * The tests call the formatting functions directly on slider structs and plain numbers, with no
 * engine or GL context. They go from plain numbers through log-scale sliders to bounds scaled to
 * the volume's integer range, and then to bounds shifted back to the source's values.
 */
#include "menustates/densevoxelactionmenuslidertext.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

struct SliderTextCase {
  float value;
  const char* text;
};

TEST(DenseVoxelActionMenuSliderText, ASliderValueIsPrintedToThreeDecimalsAndCutToFiveCharacters) {
  // The text is cut, not rounded, at five characters, sign and point included: 12.3456 prints as
  // 12.346 and becomes 12.34, and -0.500 becomes -0.50.
  const SliderTextCase cases[] = {
      {0.25f, "0.250"}, {12.3456f, "12.34"}, {0.0f, "0.000"}, {-0.5f, "-0.50"}, {123.0f, "123.0"},
  };
  for (const SliderTextCase& c : cases) {
    FloatSlider slider;
    slider.value = c.value;
    EXPECT_EQ(FormatSliderValue(slider), c.text) << c.value;
    EXPECT_EQ(FormatSliderNumber(c.value), c.text) << c.value;
  }
  // The whole form skips the cut and ends in a blank.
  EXPECT_EQ(FormatSliderNumberWhole(0.8f), "0.800 ");
}

// The text follows what the shader receives, not the stored exponent.
TEST(DenseVoxelActionMenuSliderText, VectorComponentsAndLogScaleSlidersShowTheirEffectiveValue) {
  Vec2Slider window;
  window.value = {0.125f, 0.75f};
  EXPECT_EQ(FormatVec2SliderValue(window, 0), "0.125");
  EXPECT_EQ(FormatVec2SliderValue(window, 1), "0.750");

  Vec3Slider brightness;
  brightness.logScale = true;
  // The exponentials of these are 1, 2 and about 0.0000000056, and the last one prints as 0.000.
  brightness.value = {0.0f, std::log(2.0f), -19.0f};
  EXPECT_EQ(FormatVec3SliderValue(brightness, 0), "1.000");
  EXPECT_EQ(FormatVec3SliderValue(brightness, 1), "2.000");
  EXPECT_EQ(FormatVec3SliderValue(brightness, 2), "0.000");

  FloatSlider unit;
  unit.logScale = true;
  unit.unit = true;
  unit.min = 0.0f;
  unit.max = 1.0f;
  // The plain exponential of 1 would print as 2.718, so this shows that a unit slider is scaled
  // differently.
  unit.value = 1.0f;
  EXPECT_EQ(FormatSliderValue(unit), "1.000");
}

struct NativeBoundCase {
  float value;
  int dataType;
  bool shortForm;
  const char* text;
};

TEST(DenseVoxelActionMenuSliderText, DoubleSliderBoundsReadInTheVolumesOwnIntensities) {
  // Type 1 scales by 65535 and type 0 by 255 with rounding, so 0.5 gives 32767.5, shown as 32768,
  // and 127.5, shown as 128. Types 2 and 4 keep three decimals, and the short form drops their
  // trailing blank.
  const NativeBoundCase cases[] = {
      {0.5f, 1, false, "32768"}, {1.0f, 1, false, "65535"}, {0.0f, 1, true, "0"},
      {0.5f, 0, false, "128"},   {1.0f, 0, true, "255"},    {0.5f, 2, false, "0.500 "},
      {1.0f, 4, false, "1.000 "}, {0.5f, 2, true, "0.500"},
  };
  for (const NativeBoundCase& c : cases) {
    EXPECT_EQ(FormatNativeBound(c.value, c.dataType, {}, 0, c.shortForm), c.text)
        << c.value << " type " << c.dataType << " short " << c.shortForm;
  }
}

struct MappedBoundCase {
  float value;
  int dataType;
  ProjectIO::SampleMapping mapping;
  int channel;
  const char* text;
};

// Signed samples are stored shifted onto the unsigned range, a CT's before
// its rescaling: the bounds read in the source's values.
TEST(DenseVoxelActionMenuSliderText, DoubleSliderBoundsOfShiftedSamplesReadInTheSourcesValues) {
  const ProjectIO::SampleMapping int16(-32768.0, 1.0);
  const ProjectIO::SampleMapping int8(-128.0, 1.0);
  // 2147483647 does not fit a float exactly, so this bound comes out right only when it is
  // computed in a wider type.
  const ProjectIO::SampleMapping int32(-2147483648.0, 1.0);
  // One step of 1/65535 is the stored sample 1, which reads as 1 * 0.5 - 1024 = -1023.5.
  const ProjectIO::SampleMapping halves(-1024.0, 0.5);
  const MappedBoundCase cases[] = {
      {0.0f, 1, int16, 0, "-32768"}, {1.0f, 1, int16, 0, "32767"},  {32768.0f / 65535.0f, 1, int16, 2, "0"},
      {0.0f, 0, int8, 0, "-128"},    {1.0f, 0, int8, 0, "127"},     {0.0f, 2, int32, 0, "-2147483648"},
      {1.0f, 2, int32, 0, "2147483647"}, {1.0f / 65535.0f, 1, halves, 0, "-1023.500 "},
      {0.0f, 1, int16, 5, "0"},
  };
  for (const MappedBoundCase& c : cases) {
    EXPECT_EQ(FormatNativeBound(c.value, c.dataType, c.mapping, c.channel, false), c.text)
        << c.value << " type " << c.dataType << " channel " << c.channel;
  }
}

}  // namespace
