// The settings menu's steppers and list names, as tables of cases.
#include "menustates/configmenurules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

using ConfigRules = ConfigMenuRules;

// Eight skyboxes and "None" form a ring of nine. The green screen (-2) has a name but is not on
// the ring, and an id without a skybox gets an empty name.
TEST(ConfigMenuRulesTest, SkyboxesCycleThroughNoneAndNamesFollowTheirIds) {
  // Next: none, 0, ..., 7, none; previous the other way.
  std::vector<int> forward;
  // The assignment inside the call feeds each result into the next step. Ten steps go once round
  // the ring of nine and one further, which shows the wrap from 7 through -1 to 0.
  for (int id = ConfigRules::kNoSkybox, i = 0; i < 10; ++i) forward.push_back(id = ConfigRules::NextSkybox(id));
  EXPECT_EQ(forward, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, -1, 0}));
  EXPECT_EQ(ConfigRules::PreviousSkybox(ConfigRules::kNoSkybox), 7);
  EXPECT_EQ(ConfigRules::PreviousSkybox(0), ConfigRules::kNoSkybox);
  const std::vector<std::pair<int, std::string>> names{{0, "Nebulae"},   {3, "Airport"}, {7, "Courtroom"},
                                                       {-1, "None"},     {-2, "Green Screen"}, {10, ""}, {-3, ""}};
  for (const auto& [id, name] : names) EXPECT_EQ(ConfigRules::SkyboxName(id), name) << id;
}

// The flag is stored by moving the id 8 away from zero: 3 becomes 11 and -1 becomes -9. The ids
// stay within -2 to 7, so a magnitude of 8 or more means the flag is set, and the sign tells which
// way to undo it.
TEST(ConfigMenuRulesTest, TheSharedSkyboxCarriesTheKeepTVAndFloorFlag) {
  struct Case {
    int id;
    bool keep;
    int32_t shared;
  };
  for (const Case& c : {Case{3, true, 11}, Case{3, false, 3}, Case{-1, true, -9}, Case{-1, false, -1},
                        Case{-2, true, -10}, Case{0, true, 8}, Case{7, true, 15}}) {
    EXPECT_EQ(ConfigRules::EncodeSharedSkybox(c.id, c.keep), c.shared) << c.id << " " << c.keep;
    EXPECT_EQ(ConfigRules::DecodeSkyboxId(c.shared), c.id) << c.shared;
    EXPECT_EQ(ConfigRules::DecodeKeepTVandFloor(c.shared), c.keep) << c.shared;
  }
}

// Table modes run from 0 to 3 and wrap; a negative mode steps to 0. The number of chairs is a wish
// that ChairsAllowed cuts to the table: at most 10 for mode 1 and 12 for mode 2, while mode 0 has
// none.
TEST(ConfigMenuRulesTest, TablesCycleAndLimitTheirChairs) {
  EXPECT_EQ(ConfigRules::NextTableMode(0), 1);
  EXPECT_EQ(ConfigRules::NextTableMode(3), 0);
  EXPECT_EQ(ConfigRules::NextTableMode(-2), 0);
  EXPECT_EQ(ConfigRules::NextTableMode(-1), 0);
  EXPECT_EQ(ConfigRules::PreviousTableMode(0), 3);
  EXPECT_EQ(ConfigRules::PreviousTableMode(2), 1);
  struct Case {
    int mode;
    int wished;
    int allowed;
  };
  for (const Case& c : {Case{1, 11, 10}, Case{1, 4, 4}, Case{2, 255, 12}, Case{2, 7, 7}, Case{3, 9, 2}, Case{0, 5, 0}}) {
    EXPECT_EQ(ConfigRules::ChairsAllowed(c.mode, c.wished), c.allowed) << c.mode << " " << c.wished;
  }
  // A removal from no chairs wishes for the most; an addition past 30
  // starts again.
  EXPECT_EQ(ConfigRules::ChairRemoved(0), 255);
  // Adding does not know the table's limit, so 11 is returned here and cut to 10 later for mode 1.
  // Likewise the 255 wished for by a removal from zero ends as 12 at table mode 2.
  EXPECT_EQ(ConfigRules::ChairAdded(10), 11);
  EXPECT_EQ(ConfigRules::ChairAdded(30), 31);
  EXPECT_EQ(ConfigRules::ChairAdded(31), 0);
  EXPECT_EQ(ConfigRules::ChairAdded(255), 0);
}

// The two steppers treat their ends differently. The working set wraps: 1.95 + 0.1 is past 2.0 and
// gives 0.1, and 0.15 - 0.1 is below 0.1 and gives 2.0. The depth stops at 0 and 10.
TEST(ConfigMenuRulesTest, WorkingSetAndDepthStepWithinTheirRanges) {
  EXPECT_NEAR(ConfigRules::StepWorkingSet(1.95f, true), 0.1f, 1e-6f);
  EXPECT_NEAR(ConfigRules::StepWorkingSet(0.15f, false), 2.0f, 1e-6f);
  EXPECT_NEAR(ConfigRules::StepWorkingSet(1.0f, true), 1.1f, 1e-6f);
  EXPECT_NEAR(ConfigRules::StepWorkingSet(1.0f, false), 0.9f, 1e-6f);
  EXPECT_EQ(ConfigRules::StepDepth(10, true), 10);
  EXPECT_EQ(ConfigRules::StepDepth(0, false), 0);
  EXPECT_EQ(ConfigRules::StepDepth(4, true), 5);
  EXPECT_EQ(ConfigRules::DepthLabel(0), "None");
  EXPECT_EQ(ConfigRules::DepthLabel(7), "7");
}

// A settings file edited by hand (or a host's set) can hold any number:
// one step brings it into the stepper's range, without an int overflow
// (the sanitizers stop the test on one) and without keeping a NaN.
TEST(ConfigMenuRulesTest, StoredValuesOutsideTheRangesStepIntoThem) {
  // A value outside the range goes to the end a wrap would give, 0.1 upwards and 2.0 downwards,
  // rather than being stepped first: 2.05 down gives 2.0, not 1.95. NaN needs care because every
  // ordered comparison with it is false.
  const struct {
    float stored;
    bool up;
    float stepped;
  } workingSets[] = {{50.0f, true, 0.1f},  {50.0f, false, 2.0f}, {-3.0f, true, 0.1f}, {-3.0f, false, 2.0f},
                     {NAN, true, 0.1f},    {NAN, false, 2.0f},   {INFINITY, false, 2.0f}, {2.05f, false, 2.0f}};
  for (const auto& c : workingSets) EXPECT_EQ(ConfigRules::StepWorkingSet(c.stored, c.up), c.stepped) << c.stored;
  // A depth is first brought into 0 to 10 and then stepped, so INT_MAX down is 10 - 1 = 9 and
  // INT_MIN up is 0 + 1 = 1. Stepping first would overflow on INT_MAX + 1.
  const struct {
    int stored;
    bool up;
    int stepped;
  } depths[] = {{INT_MAX, true, 10}, {INT_MAX, false, 9}, {INT_MIN, false, 0}, {INT_MIN, true, 1}, {-5, true, 1}};
  for (const auto& c : depths) EXPECT_EQ(ConfigRules::StepDepth(c.stored, c.up), c.stepped) << c.stored;
  // An id no skybox has steps as "None" does.
  for (int stored : {INT_MAX, INT_MIN, 8, -3, -9}) {
    EXPECT_EQ(ConfigRules::NextSkybox(stored), 0) << stored;
    EXPECT_EQ(ConfigRules::PreviousSkybox(stored), 7) << stored;
  }
}

// Foveation goes Auto, Off, On and round again, and unknown text goes to Auto. Quality goes 512,
// 720, 1080; a size not in the list, such as 600, steps back to 720 and forward to 512.
TEST(ConfigMenuRulesTest, FoveationAndItsQualityCycle) {
  EXPECT_EQ(ConfigRules::PreviousFoveation("Auto"), "On");
  EXPECT_EQ(ConfigRules::PreviousFoveation("On"), "Off");
  EXPECT_EQ(ConfigRules::PreviousFoveation("Off"), "Auto");
  EXPECT_EQ(ConfigRules::NextFoveation("Auto"), "Off");
  EXPECT_EQ(ConfigRules::NextFoveation("Off"), "On");
  EXPECT_EQ(ConfigRules::NextFoveation("garbage"), "Auto");
  EXPECT_EQ(ConfigRules::PreviousFoveationQuality(512), 1080);
  EXPECT_EQ(ConfigRules::PreviousFoveationQuality(720), 512);
  EXPECT_EQ(ConfigRules::PreviousFoveationQuality(600), 720);
  EXPECT_EQ(ConfigRules::NextFoveationQuality(600), 512);
  EXPECT_EQ(ConfigRules::NextFoveationQuality(720), 1080);
  // The name goes by size, not by list entry: 512 itself is "Low", 1024 and up is "High", and the
  // rest is "Mid", even 100.
  const std::vector<std::pair<int, std::string>> names{{512, "Low"}, {600, "Mid"}, {720, "Mid"}, {1023, "Mid"},
                                                       {1024, "High"}, {1080, "High"}, {100, "Mid"}};
  for (const auto& [side, name] : names) EXPECT_EQ(ConfigRules::FoveationQualityName(side), name) << side;
}

// Modes, resolutions and frame rates are rings. An unknown mode steps as "Normal" does, and an
// unknown height or rate counts as the first entry of its list.
TEST(ConfigMenuRulesTest, CaptureModesResolutionsAndFrameRatesStep) {
  // Up from "Normal" through every mode, each with its first resolution.
  const std::vector<std::pair<std::string, std::string>> modes{
      {"Stereo 360", "4096 x 4096"}, {"Stereo 180", "3600 x 7200"}, {"Mono 360", "4096 x 2048"},
      {"Anaglyph", "1280 x 720"},   {"Normal", "1280 x 720"}};
  // Carried from one round to the next, so the five steps walk the ring and end back at "Normal".
  std::string mode = "Normal";
  for (const auto& [next, label] : modes) {
    mode = ConfigRules::StepCaptureMode(mode, true);
    EXPECT_EQ(mode, next);
    EXPECT_EQ(ConfigRules::ResolutionsFor(mode).front().label, label);
  }
  EXPECT_EQ(ConfigRules::StepCaptureMode("Normal", false), "Anaglyph");
  EXPECT_EQ(ConfigRules::StepCaptureMode("Cinema", true), "Stereo 360");
  EXPECT_EQ(ConfigRules::StepCaptureMode("Cinema", false), "Anaglyph");
  EXPECT_EQ(ConfigRules::ResolutionsFor("Cinema").size(), 4u);

  const std::vector<CaptureResolution>& flat = ConfigRules::ResolutionsFor("Normal");
  EXPECT_EQ(ConfigRules::StepResolution(flat, 720, false), 2160);
  EXPECT_EQ(ConfigRules::StepResolution(flat, 2160, true), 720);
  // 999 is taken for the first entry, 720, and one step up from there is 1080.
  EXPECT_EQ(ConfigRules::StepResolution(flat, 999, true), 1080) << "an unknown height starts from the first";
  EXPECT_EQ(ConfigRules::ResolutionLabel(flat, 1440), "2560 x 1440");
  EXPECT_EQ(ConfigRules::ResolutionLabel(flat, 999), "1280 x 720");
  const std::vector<CaptureResolution>& stereo180 = ConfigRules::ResolutionsFor("Stereo 180");
  // A list with one entry steps onto itself both ways. Resolutions are identified by their height,
  // here the 7200 of 3600 x 7200.
  EXPECT_EQ(ConfigRules::StepResolution(stereo180, 7200, true), 7200);
  EXPECT_EQ(ConfigRules::StepResolution(stereo180, 7200, false), 7200);

  struct Case {
    int rate;
    bool up;
    int next;
  };
  // The rates go 24, 30, 45, 60 and round. 25 is not among them and counts as 24, so up gives 30
  // and down wraps to 60.
  for (const Case& c : {Case{60, true, 24}, Case{24, false, 60}, Case{25, true, 30}, Case{25, false, 60},
                        Case{30, true, 45}}) {
    EXPECT_EQ(ConfigRules::StepFrameRate(c.rate, c.up), c.next) << c.rate << " " << c.up;
  }
}

// The microphone list takes what follows the first opening bracket and drops a closing one at the
// very end, hence "B) C". The speaker list stops at the closing bracket and gives nothing without
// one. The title is the microphone's list name, or the whole device name where there is no
// bracket.
TEST(ConfigMenuRulesTest, DeviceNamesShowTheirBracketedPart) {
  struct Case {
    const char* device;
    const char* microphone;
    const char* speaker;
    const char* title;
  };
  for (const Case& c : {Case{"Microphone (USB Audio)", "USB Audio", "USB Audio", "USB Audio"},
                        Case{"Speakers (High Definition Audio)", "High Definition Audio", "High Definition Audio",
                             "High Definition Audio"},
                        Case{"A (B) C", "B) C", "B", "B) C"},
                        Case{"Open (unclosed", "unclosed", "", "unclosed"},
                        Case{"Plain device", "", "", "Plain device"},
                        Case{"", "", "", ""}}) {
    EXPECT_EQ(ConfigRules::MicrophoneListName(c.device), c.microphone) << c.device;
    EXPECT_EQ(ConfigRules::SpeakerListName(c.device), c.speaker) << c.device;
    EXPECT_EQ(ConfigRules::MicrophoneTitle(c.device), c.title) << c.device;
  }
}

TEST(ConfigMenuRulesTest, LevelBarsAndTheMeterFollowTheAmplitude) {
  // The figures fit 5 + 0.03 x amplitude x (bar + 1), capped at 100: an amplitude of 1000 gives 5
  // + 90 = 95 on bar 2 and 5 + 30 = 35 on bar 0.
  EXPECT_NEAR(ConfigRules::LevelBarPercent(1000, 2), 95.0f, 1e-3f);
  EXPECT_NEAR(ConfigRules::LevelBarPercent(1000, 0), 35.0f, 1e-3f);
  EXPECT_NEAR(ConfigRules::LevelBarPercent(5000, 2), 100.0f, 1e-3f);
  // Silence (raised to 1) shows just over 5 on every bar.
  EXPECT_NEAR(ConfigRules::LevelBarPercent(0, 0), 5.03f, 1e-3f);
  EXPECT_NEAR(ConfigRules::LevelBarPercent(-20, 2), 5.09f, 1e-3f);
  std::vector<bool> lit;
  // Segments are hidden from index 0 upwards as the sound grows louder: at 0 the first is still
  // shown, at 500 the first two are gone, and at 1000 even the last one is.
  for (int segment = 0; segment < 5; ++segment) lit.push_back(ConfigRules::MeterSegmentShown(500, segment));
  EXPECT_EQ(lit, (std::vector<bool>{false, false, true, true, true}));
  EXPECT_FALSE(ConfigRules::MeterSegmentShown(1000, 4));
  EXPECT_TRUE(ConfigRules::MeterSegmentShown(0, 0));
}

// Leading blanks and a sign are accepted and text after the digits is ignored, but a blank between
// sign and digits is refused. The limits are those of a 32-bit integer, so 2147483647 passes and
// 2147483648 does not.
TEST(ConfigMenuRulesTest, ResolutionArgumentsMustStartWithANumberThatFits) {
  struct Case {
    const char* text;
    bool accepted;
    int32_t value;
  };
  for (const Case& c : {Case{"4096", true, 4096}, Case{"  -12px", true, -12}, Case{"+7", true, 7},
                        Case{"2147483647", true, 2147483647}, Case{"2147483648", false, 0},
                        Case{"-2147483649", false, 0}, Case{"99999999999999999999", false, 0}, Case{"abc", false, 0},
                        Case{"", false, 0}, Case{"- 5", false, 0}}) {
    int32_t value = 0;
    EXPECT_EQ(ConfigRules::ParseLeadingInt(c.text, value), c.accepted) << c.text;
    // The value is compared after success alone; what a refused text leaves in it is not laid down
    // here.
    if (c.accepted) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
