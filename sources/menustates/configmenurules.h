#pragma once
// ConfigMenuRules: the arithmetic of the configuration menu's steppers and
// lists, apart from any window: skybox and table cycling, the skybox value
// shared with a room, chair limits, the working-set and depth steps,
// foveation and its quality, the capture modes with their resolutions and
// frame rates, the names the device lists show, the microphone meter and
// the numeric arguments of the resolution buttons. ConfigMenuState applies
// them to the settings and the room.
//
// Thread: any (pure functions of their arguments).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One output resolution a capture mode offers; `height` is the value the
// setting "videoCaptureResolution" stores (unique within a mode's list).
struct CaptureResolution {
  std::string label;
  int32_t width = 0;
  int32_t height = 0;
};

class ConfigMenuRules {
 public:
  // Skybox ids: 0 to 7 the pictures, -1 none, -2 the green screen.
  static constexpr int kNoSkybox = -1;
  static constexpr int kGreenScreen = -2;
  // Table modes of the room.
  static constexpr int kTableOff = 0;
  static constexpr int kConferenceTable = 1;
  static constexpr int kRoundTable = 2;
  static constexpr int kInterviewTable = 3;

  // Next runs none, 0, 1, ..., 7, none; previous the other way.
  static int NextSkybox(int id);
  static int PreviousSkybox(int id);
  // "Nebulae" to "Courtroom", "None", "Green Screen"; empty for any other id.
  static std::string SkyboxName(int id);
  // The room's shared value: the id, XOR 8 while the TV and floor stay.
  static int32_t EncodeSharedSkybox(int id, bool keepTVandFloor);
  static int DecodeSkyboxId(int32_t shared);
  static bool DecodeKeepTVandFloor(int32_t shared);

  static const char* TableName(int mode);
  static int NextTableMode(int mode);
  static int PreviousTableMode(int mode);
  // The chair count a table of `mode` allows for a wished `count`: up to 10
  // at the conference table, 12 at the round table, always 2 for an
  // interview and 0 without a table.
  static int ChairsAllowed(int mode, int count);
  // The wished counts of "add_chair" and "remove_chair" (a byte wraps, and a
  // count above 30 starts again at 0).
  static uint8_t ChairAdded(uint8_t count);
  static uint8_t ChairRemoved(uint8_t count);

  // 0.1 to 2.0 in steps of 0.1, wrapping at both ends.
  static float StepWorkingSet(float blockStop, bool up);
  // 0 to 10, clamped.
  static int StepDepth(int maxLevel, bool up);
  // "None" for 0, else the number.
  static std::string DepthLabel(int maxLevel);

  // "Auto", "On", "Off" in the order of the stepper.
  static std::string PreviousFoveation(const std::string& mode);
  static std::string NextFoveation(const std::string& mode);
  // Render target sides 512 "Low", 720 "Mid", 1080 "High".
  static int PreviousFoveationQuality(int side);
  static int NextFoveationQuality(int side);
  static const char* FoveationQualityName(int side);

  static const std::array<const char*, 5>& CaptureModes();
  // The choices of a mode; any text other than the three panoramas gets
  // the flat screen's list.
  static const std::vector<CaptureResolution>& ResolutionsFor(const std::string& mode);
  static std::string StepCaptureMode(const std::string& mode, bool up);
  // The height of the entry after (or before) the one of `height`, from the
  // first entry when none has it.
  static int32_t StepResolution(const std::vector<CaptureResolution>& choices, int32_t height, bool up);
  // The label of the entry of `height`, else the first entry's.
  static std::string ResolutionLabel(const std::vector<CaptureResolution>& choices, int32_t height);
  static const std::array<int, 4>& FrameRates();
  static int StepFrameRate(int rate, bool up);

  // What a microphone's list item shows: from the first "(" to the end of
  // the name without the brackets (a missing ")" kept as it is); empty
  // without a "(".
  static std::string MicrophoneListName(const std::string& device);
  // What a playback device's item shows: between the first "(" and the
  // last ")"; empty without both.
  static std::string SpeakerListName(const std::string& device);
  // The General tab's microphone line: the list name, or the whole name
  // without a "(".
  static std::string MicrophoneTitle(const std::string& device);

  // The height in percent of level bar `bar` (0 to 4) for a capture
  // amplitude.
  static float LevelBarPercent(int amplitude, int bar);
  // Whether meter segment `segment` (0 to 4) lights for a capture
  // amplitude.
  static bool MeterSegmentShown(int amplitude, int segment);

  // The decimal integer at the start of `text` (leading blanks and a sign
  // allowed); false for text that does not start with a number or whose
  // number does not fit 32 bits.
  static bool ParseLeadingInt(const std::string& text, int32_t& value);
};
