// What the HUD's texts read: the recording clock, the capture device's
// name and the scale bar's rounded label.
#include <gtest/gtest.h>

#include "scene/hud.h"
#include "scene/scalebar.h"

namespace {

TEST(HUDTextTest, RecordingClockTurnsAmberAtAMinuteAndBoldRedAtNinetySeconds) {
  EXPECT_EQ(HUD::FormatRecordingTime(59), "<c#EEEEEEFF>0:59</c>");
  EXPECT_EQ(HUD::FormatRecordingTime(60), "<c#E89C38FF>1:00</c>");
  EXPECT_EQ(HUD::FormatRecordingTime(90), "<b><c#780000FF>1:30</c></b>");
  EXPECT_EQ(HUD::FormatRecordingTime(605), "<b><c#780000FF>10:05</c></b>");
}

TEST(HUDTextTest, DeviceNamesShowTheirParenthesisedPartOnly) {
  EXPECT_EQ(HUD::ShortDeviceName("Built-in Microphone"), "Built-in Microphone");
  EXPECT_EQ(HUD::ShortDeviceName("Microphone (USB Audio Device)"), "USB Audio Device");
  // An unclosed part still loses its opening parenthesis.
  EXPECT_EQ(HUD::ShortDeviceName("Headset (Left"), "Left");
  EXPECT_EQ(HUD::ShortDeviceName(""), "");
}

TEST(ScaleBarTest, LabelsRoundToReadableValuesInTheLargestFittingUnit) {
  struct Case {
    float value;
    bool inVoxels;
    const char* text;
    double rounded;
  };
  const Case cases[] = {
      {0.00734f, false, "7 mm", 7},       {0.0156f, false, "2 cm", 2},     {0.0001234f, false, "120 μm", 120},
      {2.5f, false, "3 m", 3},            {14.2f, true, "15 voxels", 15}, {3.2e-7f, false, "320 nm", 320},
      {0.047f, false, "5 cm", 5},         {0.0123f, false, "1 cm", 1},       {150.0f, false, "150 m", 150},
      // Below one of the smallest unit (zoomed far in), one significant
      // digit: the bar read "0 nm" and shrank to nothing.
      {3e-10f, false, "0.3 nm", 0.3},     {0.075f, true, "0.08 voxels", 0.08}, {0.00096f, true, "0.001 voxels", 0.001},
      {0.6f, true, "1 voxels", 1},
      // Beyond an int (zoomed far out), still the nearest ten.
      {5e9f, true, "5000000000 voxels", 5e9}, {4.096e12f, false, "4096000000000 m", 4.096e12},
  };
  for (const Case& c : cases) {
    const ScaleBar::Label label = ScaleBar::MakeLabel(c.value, c.inVoxels);
    EXPECT_EQ(label.text, c.text) << c.value;
    EXPECT_NEAR(label.value, c.rounded, c.rounded * 1e-9) << c.value;
  }
  EXPECT_NEAR(ScaleBar::MakeLabel(0.00734f, false).ratio, 7.0f / 7.34f, 1e-5f);
  // Nothing to measure: the bar keeps its own length.
  EXPECT_EQ(ScaleBar::MakeLabel(0.0f, false).ratio, 1.0f);
}

// Projects keep the unit their source file spelt: a bar over 50 of them
// reads 50 micrometres whichever way the file wrote the unit (a project in
// "microns" read as metres showed "50 m").
TEST(ScaleBarTest, EverySpellingOfAUnitLabelsTheBarInThatUnit) {
  struct Case {
    const char* unit;
    const char* text;
  };
  const Case cases[] = {
      {"μm", "50 μm"},         {"\xC2\xB5m", "50 μm"},   {"\xB5m", "50 μm"},        {"um", "50 μm"},
      {"micron", "50 μm"},     {"microns", "50 μm"},     {"micrometre", "50 μm"},  {"micrometers", "50 μm"},
      {"nm", "50 nm"},         {"nanometers", "50 nm"},  {"mm", "5 cm"},           {"millimetre", "5 cm"},
      {"cm", "50 cm"},         {"centimeters", "50 cm"}, {"m", "50 m"},            {"meters", "50 m"},
      {"\xC3\x85", "5 nm"},     {"furlong", "50 m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleBar::MakeLabel(50.0f * ScaleBar::MetresPerUnit(c.unit), false).text, c.text) << c.unit;
  }
}

TEST(ScaleBarTest, MeasuredLengthFollowsUnitDistanceAndScale) {
  HUD::ScaleBarSource source;
  source.voxelUnit = "μm";
  source.nearClip = 0.09f;
  source.distance = 2.0f;
  source.scale = 4.0f;
  bool inVoxels = true;
  EXPECT_NEAR(HUD::ScaleBarLength(source, inVoxels), 1e-6f / 0.1f * 2.0f / 4.0f, 1e-12f);
  EXPECT_FALSE(inVoxels);
  source.voxelUnit = "";
  EXPECT_NEAR(HUD::ScaleBarLength(source, inVoxels), 1.0f / 0.1f * 2.0f / 4.0f, 1e-5f);
  EXPECT_TRUE(inVoxels);
}

}  // namespace
