// A stand-in for the SlideBook reading library over the tests' fixture
// format:
//   {"captures": [{"name": "...", "comments": "...", "date": "...",
//                  "size": [X, Y, Z], "timePoints": T, "planeSets": P,
//                  "voxel": [x, y, z], "offset": byte offset in the raw file,
//                  "channels": [{"name": "...", "window": [a, b], "contrast": c}]}],
//    "planes": "planes.raw", "failing": [[capture, planeSet, timePoint, z, channel]]}
// A capture's planes lie one after the other from its offset, 16-bit, in
// the order plane set, time point, channel, z (z fastest).
#include <cstring>

#include "foundation/voxels/readers/vendorlibrary/slidebooklibrary.h"
#include "foundation/voxels/standins/standinfixture.h"

namespace {

// Answers each query from the description and planes it was built with, so no call after the open
// reads the disk.
class StandInFile : public SlideBookFile {
 public:
  StandInFile(Json::Value description, std::string planes)
      : m_description(std::move(description)), m_planes(std::move(planes)) {}

  // Only the flag changes: the description and planes live as long as the object, and the other
  // calls still answer after it.
  void Close() override { m_open = false; }
  bool IsOpen() override { return m_open; }
  int32_t CaptureCount() override { return static_cast<int32_t>(Captures().size()); }
  int32_t PlaneSetCount(int32_t capture) override { return Capture(capture)["planeSets"].asInt(); }
  int32_t XSize(int32_t capture) override { return Capture(capture)["size"][0].asInt(); }
  int32_t YSize(int32_t capture) override { return Capture(capture)["size"][1].asInt(); }
  int32_t ZSize(int32_t capture) override { return Capture(capture)["size"][2].asInt(); }
  int32_t TimePointCount(int32_t capture) override { return Capture(capture)["timePoints"].asInt(); }
  int32_t ChannelCount(int32_t capture) override {
    return static_cast<int32_t>(Capture(capture)["channels"].size());
  }
  void VoxelSize(int32_t capture, float& x, float& y, float& z) override {
    const Json::Value& voxel = Capture(capture)["voxel"];
    // Without exactly three numbers the caller's x, y and z keep the values they came with.
    if (voxel.size() != 3) return;
    x = voxel[0].asFloat(), y = voxel[1].asFloat(), z = voxel[2].asFloat();
  }
  int32_t ChannelName(char* buffer, int32_t capture, int32_t channel) override {
    return Text(buffer, Channel(capture, channel)["name"]);
  }
  // The window goes out in fixture order and is not sorted: [900, 100] gives 900 here and 100 from
  // SecondWindowValue.
  uint16_t FirstWindowValue(int32_t capture, int32_t channel) override {
    return static_cast<uint16_t>(Channel(capture, channel)["window"][0].asUInt());
  }
  uint16_t SecondWindowValue(int32_t capture, int32_t channel) override {
    return static_cast<uint16_t>(Channel(capture, channel)["window"][1].asUInt());
  }
  float ChannelContrast(int32_t capture, int32_t channel) override {
    return Channel(capture, channel)["contrast"].asFloat();
  }
  int32_t CaptureName(char* buffer, int32_t capture) override { return Text(buffer, Capture(capture)["name"]); }
  int32_t CaptureComments(char* buffer, int32_t capture) override {
    return Text(buffer, Capture(capture)["comments"]);
  }
  int32_t CaptureDate(char* buffer, int32_t capture) override { return Text(buffer, Capture(capture)["date"]); }

  // The buffer must hold XSize * YSize samples of 16 bits. On false nothing has been written to
  // it.
  bool ReadImagePlaneBuf(uint16_t* buffer, int32_t capture, int32_t planeSet, int32_t timePoint, uint16_t z,
                         int32_t channel) override {
    // All five numbers must match, so one entry fails a single plane; a fixture without the list
    // fails none this way.
    for (const Json::Value& failing : m_description["failing"]) {
      if (failing[0].asInt() == capture && failing[1].asInt() == planeSet && failing[2].asInt() == timePoint &&
          failing[3].asInt() == z && failing[4].asInt() == channel) {
        return false;
      }
    }
    // Widened before multiplying, so that a large plane does not overflow 32 bits.
    const uint64_t planeBytes = uint64_t(XSize(capture)) * uint64_t(YSize(capture)) * 2;
    // Counts the planes before this one, z fastest. With 3 time points, 2 channels and 5 slices,
    // plane set 1, time point 2, channel 1, z 4 gives ((1 * 3 + 2) * 2 + 1) * 5 + 4 = 59, the last
    // of the 60 planes in two plane sets.
    const uint64_t index = ((uint64_t(planeSet) * uint64_t(TimePointCount(capture)) + uint64_t(timePoint)) *
                                uint64_t(ChannelCount(capture)) +
                            uint64_t(channel)) *
                               uint64_t(ZSize(capture)) +
                           z;
    const uint64_t start = Capture(capture)["offset"].asUInt64() + index * planeBytes;
    // Also the way a missing raw file shows: m_planes is empty then, and the read fails although
    // the open succeeded.
    if (start + planeBytes > m_planes.size()) return false;
    std::memcpy(buffer, m_planes.data() + start, planeBytes);
    return true;
  }

 private:
  const Json::Value& Captures() const { return m_description["captures"]; }
  // The lookups are const, so an index past the end gives JSON null instead of adding an entry,
  // and the counts then read 0 and the texts empty.
  const Json::Value& Capture(int32_t capture) const { return Captures()[capture]; }
  const Json::Value& Channel(int32_t capture, int32_t channel) const { return Capture(capture)["channels"][channel]; }
  // Returns the length without the terminating zero but writes it too: "abc" answers 3 and takes 4
  // bytes. A null buffer asks for the length alone, so a caller can size its buffer first and add
  // one.
  static int32_t Text(char* buffer, const Json::Value& value) {
    const std::string text = value.asString();
    if (buffer != nullptr) std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int32_t>(text.size());
  }

  Json::Value m_description;
  std::string m_planes;
  // True from the start, because III_NewSBReadFile makes the object only once the JSON has been
  // read.
  bool m_open = true;
};

}  // namespace

// Gives null when the JSON does not read as an object. Otherwise the new object passes to the
// caller; no pointer to it is kept here.
extern "C" __attribute__((visibility("default"))) SlideBookFile* III_NewSBReadFile(const char* path, int32_t) {
  Json::Value description = standin::ReadJson(path);
  if (!description.isObject()) return nullptr;
  return new StandInFile(description, standin::ReadPlanes(path, description["planes"].asString()));
}
