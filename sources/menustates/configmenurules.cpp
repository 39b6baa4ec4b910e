/*
 * Holds the value rules of the settings menu: stepping a value to its neighbour, naming it,
 * packing it for sharing, and scaling an amplitude for the meters. The functions keep no state
 * between calls; they take the stored value and return the next one or its label. Stored values
 * can be ones the menu does not offer, and the steppers differ in how they bring them back: some
 * clamp, some wrap and some treat them as a fixed entry.
 */
#include "menustates/configmenurules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "misc/textpattern.h"

namespace {

// The picture skyboxes by id, then "None" and "Green Screen": a negative id
// e is entry 7 - e.
constexpr std::array<const char*, 10> kSkyboxNames{"Nebulae", "Sunny",  "Sunset",    "Airport", "Studio",
                                                   "Beach",   "Field",  "Courtroom", "None",    "Green Screen"};
constexpr int kSkyboxPictures = 8;
// The picture ids 0 to 7 fill the three bits below this one, so a ninth picture would collide with
// the flag.
constexpr int kKeepTVandFloorBit = 8;

// A stored id no skybox has (a settings file edited by hand) steps as
// "None" does, so that the next step is a picture and never a sum past the
// int's range.
int KnownSkybox(int id) {
  return id >= ConfigMenuRules::kGreenScreen && id < kSkyboxPictures ? id : ConfigMenuRules::kNoSkybox;
}

constexpr std::array<const char*, 4> kTableNames{"OFF", "Conference", "Round Table", "Interview"};
constexpr int kConferenceChairs = 10;
constexpr int kRoundTableChairs = 12;
constexpr int kInterviewChairs = 2;
// A wished count above this starts again at no chair.
constexpr uint8_t kMostChairsWished = 30;

constexpr float kWorkingSetStep = 0.1f;
constexpr float kWorkingSetMin = 0.1f;
constexpr float kWorkingSetMax = 2.0f;
constexpr int kDeepestLevel = 10;

constexpr int kLowQualitySide = 512;
constexpr int kMidQualitySide = 720;
constexpr int kHighQualitySide = 1080;
// A side below this counts as "Mid"; 512 is "Low".
constexpr int kHighQualityFrom = 1024;

constexpr std::array<const char*, 5> kCaptureModeNames{"Normal", "Stereo 360", "Stereo 180", "Mono 360", "Anaglyph"};
constexpr std::array<int, 4> kCaptureFrameRates{24, 30, 45, 60};

CaptureResolution CaptureChoice(int32_t width, int32_t height) {
  return {std::to_string(width) + " x " + std::to_string(height), width, height};
}

// The weights of the five level bars: the middle one fills first.
constexpr std::array<float, 5> kLevelBarWeights{0.0003f, 0.0006f, 0.0009f, 0.0006f, 0.0003f};
constexpr float kLevelBarFloor = 0.05f;
// Segment k of the General tab's meter lights below (k + 1) x this.
constexpr int kMeterSegmentAmplitude = 200;

float MeterAmplitude(int amplitude) { return static_cast<float>(std::max(amplitude, 1)); }

// The first bracketed part of a device name, found as the audio lists look
// for it.
std::string BracketMatch(const std::string& device, const char* pattern, bool& found) {
  std::vector<std::string> match;
  found = TextPattern(pattern).Search(device, match);
  return found ? match[0] : std::string();
}

std::string WithoutBrackets(std::string text, bool closingOptional) {
  if (!text.empty()) text.erase(0, 1);
  if (!text.empty() && (!closingOptional || text.back() == ')')) text.pop_back();
  return text;
}

}  // namespace

int ConfigMenuRules::NextSkybox(int id) {
  // None takes the ninth place in the cycle: 7 steps to 8, which is returned as None, and None at
  // -1 steps to 0.
  const int next = (KnownSkybox(id) + 1) % (kSkyboxPictures + 1);
  return next == kSkyboxPictures ? kNoSkybox : next;
}

int ConfigMenuRules::PreviousSkybox(int id) {
  const int known = KnownSkybox(id);
  return known == kNoSkybox ? kSkyboxPictures - 1 : known - 1;
}

std::string ConfigMenuRules::SkyboxName(int id) {
  // None at -1 maps to 7 + 1 = 8 and Green Screen at -2 to 9; -3 gives 10, past the table, and so
  // an empty name.
  const int index = id >= 0 ? id : kSkyboxPictures - 1 - id;
  return index >= 0 && index < static_cast<int>(kSkyboxNames.size()) ? kSkyboxNames[static_cast<size_t>(index)] : "";
}

int32_t ConfigMenuRules::EncodeSharedSkybox(int id, bool keepTVandFloor) {
  // XOR also works for the negative ids, where the bit is already set and OR would change nothing:
  // 5 becomes 13, and -1 becomes -9.
  return keepTVandFloor ? (id ^ kKeepTVandFloorBit) : id;
}

// Relies on C++ division truncating towards zero: 13 % 8 is 5 and -9 % 8 is -1, so negative ids
// come back too.
int ConfigMenuRules::DecodeSkyboxId(int32_t shared) { return shared % kKeepTVandFloorBit; }

// 13 / 8 is 1 and -9 / 8 is -1, both meaning set, while plain ids such as 5 and -1 divide to 0.
bool ConfigMenuRules::DecodeKeepTVandFloor(int32_t shared) { return shared / kKeepTVandFloorBit != 0; }

const char* ConfigMenuRules::TableName(int mode) {
  return mode >= 0 && mode < static_cast<int>(kTableNames.size()) ? kTableNames[static_cast<size_t>(mode)] : "";
}

int ConfigMenuRules::NextTableMode(int mode) { return mode < -1 || mode > 2 ? kTableOff : mode + 1; }

int ConfigMenuRules::PreviousTableMode(int mode) { return mode == kTableOff ? kInterviewTable : mode - 1; }

// A wish of 15 becomes 10, 12 or 2 depending on the table; the interview table ignores the count,
// and any other mode has no chairs.
int ConfigMenuRules::ChairsAllowed(int mode, int count) {
  switch (mode) {
    case kConferenceTable:
      return std::min(count, kConferenceChairs);
    case kRoundTable:
      return std::min(count, kRoundTableChairs);
    case kInterviewTable:
      return kInterviewChairs;
    default:
      return 0;
  }
}

uint8_t ConfigMenuRules::ChairAdded(uint8_t count) {
  // 30 still steps to 31, and 31 returns to 0. 255 skips that branch, but 256 cast to eight bits
  // is 0 as well.
  return count > kMostChairsWished && count < 255 ? 0 : static_cast<uint8_t>(count + 1);
}

// Taking a chair from 0 wraps to 255, which ChairsAllowed cuts down to a full table and ChairAdded
// turns back into 0.
uint8_t ConfigMenuRules::ChairRemoved(uint8_t count) { return static_cast<uint8_t>(count - 1); }

float ConfigMenuRules::StepWorkingSet(float blockStop, bool up) {
  // A stored size outside the steps' range (or no number) goes to the end a
  // step from the far side would wrap to.
  if (!(blockStop >= kWorkingSetMin && blockStop <= kWorkingSetMax)) return up ? kWorkingSetMin : kWorkingSetMax;
  if (up) {
    const float next = blockStop + kWorkingSetStep;
    return next > kWorkingSetMax ? kWorkingSetMin : next;
  }
  const float next = blockStop - kWorkingSetStep;
  return next >= kWorkingSetMin ? next : kWorkingSetMax;
}

// Unlike the working set, depth stops at its ends: 10 stays 10 going up, and a stored 50 going
// down is clamped to 10 and becomes 9.
int ConfigMenuRules::StepDepth(int maxLevel, bool up) {
  // Clamped first, so that a stored depth far outside never sums past the
  // int's range.
  return std::clamp(std::clamp(maxLevel, 0, kDeepestLevel) + (up ? 1 : -1), 0, kDeepestLevel);
}

std::string ConfigMenuRules::DepthLabel(int maxLevel) {
  const std::string text = std::to_string(maxLevel);
  return text == "0" ? "None" : text;
}

std::string ConfigMenuRules::PreviousFoveation(const std::string& mode) {
  if (mode == "Auto") return "On";
  if (mode == "On") return "Off";
  return "Auto";
}

std::string ConfigMenuRules::NextFoveation(const std::string& mode) {
  if (mode == "Auto") return "Off";
  if (mode == "Off") return "On";
  return "Auto";
}

int ConfigMenuRules::PreviousFoveationQuality(int side) {
  if (side == kLowQualitySide) return kHighQualitySide;
  if (side == kMidQualitySide) return kLowQualitySide;
  // A side not listed steps like 1080, here and in NextFoveationQuality, even one that
  // FoveationQualityName calls Mid, such as 600.
  return kMidQualitySide;
}

int ConfigMenuRules::NextFoveationQuality(int side) {
  if (side == kLowQualitySide) return kMidQualitySide;
  if (side == kMidQualitySide) return kHighQualitySide;
  return kLowQualitySide;
}

const char* ConfigMenuRules::FoveationQualityName(int side) {
  if (side == kLowQualitySide) return "Low";
  return side < kHighQualityFrom ? "Mid" : "High";
}

const std::array<const char*, 5>& ConfigMenuRules::CaptureModes() { return kCaptureModeNames; }

const std::vector<CaptureResolution>& ConfigMenuRules::ResolutionsFor(const std::string& mode) {
  // Static lists, so the returned reference stays valid after the call; Normal, Anaglyph and
  // unknown modes share the flat list.
  static const std::vector<CaptureResolution> kStereo360{CaptureChoice(4096, 4096), CaptureChoice(5120, 5120), CaptureChoice(5760, 5760)};
  static const std::vector<CaptureResolution> kStereo180{CaptureChoice(3600, 7200)};
  static const std::vector<CaptureResolution> kMono360{CaptureChoice(4096, 2048), CaptureChoice(5120, 2560), CaptureChoice(5760, 2880)};
  static const std::vector<CaptureResolution> kFlat{CaptureChoice(1280, 720), CaptureChoice(1920, 1080), CaptureChoice(2560, 1440),
                                                    CaptureChoice(3840, 2160)};
  if (mode == "Stereo 360") return kStereo360;
  if (mode == "Stereo 180") return kStereo180;
  if (mode == "Mono 360") return kMono360;
  return kFlat;
}

std::string ConfigMenuRules::StepCaptureMode(const std::string& mode, bool up) {
  const int count = static_cast<int>(kCaptureModeNames.size());
  // An unknown mode starts one past the end: up gives (5 + 1) % 5 = 1, Stereo 360, and down gives
  // 4, Anaglyph.
  int index = count;
  for (int i = 0; i < count; ++i) {
    if (mode == kCaptureModeNames[static_cast<size_t>(i)]) index = i;
  }
  const int picked = up ? (index + 1) % count : (index + count - 1) % count;
  return kCaptureModeNames[static_cast<size_t>(picked)];
}

int32_t ConfigMenuRules::StepResolution(const std::vector<CaptureResolution>& choices, int32_t height, bool up) {
  const int count = static_cast<int>(choices.size());
  if (count == 0) return height;
  // An unlisted height counts as the first entry, the one ResolutionLabel shows for it: 1000 in
  // the flat list reads 1280 x 720 and steps up to 1080.
  int index = 0;
  for (int i = count - 1; i >= 0; --i) {
    if (choices[static_cast<size_t>(i)].height == height) index = i;
  }
  const int picked = up ? (index + 1) % count : (index + count - 1) % count;
  return choices[static_cast<size_t>(picked)].height;
}

std::string ConfigMenuRules::ResolutionLabel(const std::vector<CaptureResolution>& choices, int32_t height) {
  for (const CaptureResolution& choice : choices) {
    if (choice.height == height) return choice.label;
  }
  return choices.empty() ? std::string() : choices.front().label;
}

const std::array<int, 4>& ConfigMenuRules::FrameRates() { return kCaptureFrameRates; }

int ConfigMenuRules::StepFrameRate(int rate, bool up) {
  const int count = static_cast<int>(kCaptureFrameRates.size());
  int index = count;
  for (int i = 0; i < count; ++i) {
    if (rate == kCaptureFrameRates[static_cast<size_t>(i)]) index = i;
  }
  const int picked = up ? (index + 1) % count : (count + index - 1) % count;
  return kCaptureFrameRates[static_cast<size_t>(picked)];
}

std::string ConfigMenuRules::MicrophoneListName(const std::string& device) {
  bool found = false;
  // The closing bracket is optional, so a name cut short such as "Mic (USB Aud" still gives "USB
  // Aud"; no bracket at all gives an empty name, where MicrophoneTitle falls back to the whole
  // device name.
  return WithoutBrackets(BracketMatch(device, "\\(.*\\)?", found), true);
}

std::string ConfigMenuRules::SpeakerListName(const std::string& device) {
  bool found = false;
  return WithoutBrackets(BracketMatch(device, "\\(.*\\)", found), false);
}

std::string ConfigMenuRules::MicrophoneTitle(const std::string& device) {
  bool found = false;
  const std::string match = BracketMatch(device, "\\(.*\\)?", found);
  return found ? WithoutBrackets(match, true) : device;
}

float ConfigMenuRules::LevelBarPercent(int amplitude, int bar) {
  // At amplitude 1000 the middle bar is at 95 percent and the outermost ones at 35; 0 and below
  // count as 1, so a bar never falls under 5 percent. bar must be 0 to 4.
  return 100.0f * std::min(MeterAmplitude(amplitude) * kLevelBarWeights[static_cast<size_t>(bar)] + kLevelBarFloor, 1.0f);
}

bool ConfigMenuRules::MeterSegmentShown(int amplitude, int segment) {
  return MeterAmplitude(amplitude) < static_cast<float>((segment + 1) * kMeterSegmentAmplitude);
}

bool ConfigMenuRules::ParseLeadingInt(const std::string& text, int32_t& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
  // good number.
  errno = 0;
  const long long parsed = std::strtoll(begin, &end, 10);
  // "1920 x 1080" yields 1920, since text after the number is ignored; "abc" fails, and so does
  // 3000000000, which fits long long but not 32 bits. On failure value is left as it was.
  if (end == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}
