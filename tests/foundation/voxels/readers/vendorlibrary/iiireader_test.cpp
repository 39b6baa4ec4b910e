#include "foundation/voxels/readers/vendorlibrary/iiireader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <json/writer.h>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/vendorlibrary/slidebooklibrary.h"
#include "foundation/voxels/standins/configuredlibrary.h"
#include "support/logcapture.h"

namespace {

using voxel_fixtures::TempFolder;

// One capture to write. The number of windows decides how many channels it gets.
struct CaptureSpec {
  std::string name;
  glm::ivec3 size;
  int timePoints = 1;
  int planeSets = 1;
  std::vector<std::array<int, 2>> windows;  // one per channel
};

// The sample every plane holds at (x, y): it tells capture, plane set,
// frame, slice and channel apart.
uint16_t Pattern(int capture, int planeSet, int t, int z, int c, int x, int y) {
  // The sum is cut to 16 bits. For capture 1, plane set 0, frame 2, slice 1, channel 1, x 3 and y
  // 2 it is 20000 + 2000 + 100 + 10000 + 14 + 3 = 32117.
  return static_cast<uint16_t>(capture * 20000 + planeSet * 9000 + t * 1000 + z * 100 + c * 10000 + y * 7 + x);
}

std::string WriteSlideBook(const TempFolder& folder, const std::vector<CaptureSpec>& captures,
                           const Json::Value& failing = Json::Value()) {
  std::string planes;
  Json::Value description;
  for (size_t i = 0; i < captures.size(); ++i) {
    const CaptureSpec& spec = captures[i];
    Json::Value capture;
    capture["name"] = spec.name;
    capture["comments"] = "about " + spec.name;
    // The day has two digits only while there are at most nine captures.
    capture["date"] = "2026-12-0" + std::to_string(i + 1);
    for (int axis = 0; axis < 3; ++axis) capture["size"].append(spec.size[axis]);
    capture["timePoints"] = spec.timePoints;
    capture["planeSets"] = spec.planeSets;
    for (double voxel : {0.5, 0.5, 2.0}) capture["voxel"].append(voxel);
    // Taken before this capture's samples are appended, so it is the byte where they begin. After
    // a first capture of 8 x 6 x 5 with 2 frames and 1 channel, the second starts at 240 * 2 * 2 =
    // 960.
    capture["offset"] = static_cast<Json::UInt64>(planes.size());
    for (size_t c = 0; c < spec.windows.size(); ++c) {
      Json::Value channel;
      channel["name"] = "channel " + std::to_string(c);
      channel["window"].append(spec.windows[c][0]);
      channel["window"].append(spec.windows[c][1]);
      channel["contrast"] = 0.5 + c;
      capture["channels"].append(channel);
    }
    description["captures"].append(capture);
    // The nesting fixes the file's order: plane set, frame, channel, slice, row, column. Channels
    // are stored as separate planes here, while the rasters read back interleave them. The offset
    // above marks only a capture's start, so this order must not change on its own.
    for (int p = 0; p < spec.planeSets; ++p)
      for (int t = 0; t < spec.timePoints; ++t)
        for (size_t c = 0; c < spec.windows.size(); ++c)
          for (int z = 0; z < spec.size.z; ++z)
            for (int y = 0; y < spec.size.y; ++y)
              for (int x = 0; x < spec.size.x; ++x) {
                const uint16_t value = Pattern(int(i), p, t, z, int(c), x, y);
                planes.append(reinterpret_cast<const char*>(&value), 2);
              }
  }
  description["planes"] = "file.raw";
  if (!failing.isNull()) description["failing"] = failing;
  // Both streams are temporaries that flush and close at the end of their statement, so the files
  // are complete before the path is returned.
  std::ofstream(folder.Path("file.raw"), std::ios::binary) << planes;
  std::ofstream(folder.Path("file.sld")) << Json::writeString(Json::StreamWriterBuilder(), description);
  return folder.Path("file.sld");
}

// Reads one sample from a 16-bit raster with interleaved channels. With two channels, x 3 and
// channel 1 lie (3 * 2 + 1) * 2 = 14 bytes into the row. z counts from the block's first slice,
// not the capture's.
uint16_t Sample16Of(const Raster& raster, int x, int y, int z, int channel) {
  const int channels = Raster::GetChannelCount(raster.GetDataType());
  uint16_t value = 0;
  std::memcpy(&value, raster.GetScanLinePtr(y, z) + (x * channels + channel) * 2, 2);
  return value;
}

class IIIReaderTest : public testing::Test {
 protected:
  standin::ConfiguredLibrary library_{SlideBookLibrary::kPathSetting, VOXEL_SLIDEBOOK_STANDIN};
  TempFolder folder_;
};

// The three captures differ in size, frame count and channel count, so a value taken from the
// wrong one cannot match.
TEST_F(IIIReaderTest, CapturesAreVolumesAndTheSelectedOneIsRead) {
  IIIReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteSlideBook(
      folder_, {{"first", {8, 6, 5}, 2, 1, {{0, 100}}},
                {"second", {4, 3, 2}, 3, 1, {{0, 1}, {0, 1}}},
                {"third", {10, 2, 7}, 1, 1, {{0, 1}, {0, 1}, {0, 1}}}})));
  EXPECT_EQ(reader.GetVolumeCount(), 3);
  const std::vector<IReader::VolumeInfo> volumes = reader.GetVolumeInfo();
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[2].name, "third");
  EXPECT_EQ(volumes[2].comments, "about third");
  EXPECT_EQ(volumes[2].date, "2026-12-03");
  EXPECT_EQ(volumes[2].channelCount, "3");
  EXPECT_EQ(volumes[2].dimensions, "10 x 2 x 7");
  EXPECT_EQ(reader.GetSize(), glm::ivec3(8, 6, 5)) << "capture 0 before any selection";
  // Size already answers for capture 0, but the window text stays empty until a capture is
  // selected.
  EXPECT_EQ(reader.GetWindowString(), "");
  EXPECT_EQ(reader.GetDefaultOpticalModel(), IReader::MIP);
  reader.SetSelectedVolume(1);
  EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 3, 2));
  EXPECT_EQ(reader.GetFrameCount(), 3);
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));
  EXPECT_THAT(reader.GetChannelNames(), testing::ElementsAre("channel 0", "channel 1"));
  const Raster block = reader.ReadBlock({0, 0, 1}, {4, 3, 1}, 2);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(block.GetDataType(), Raster::RG16);
  // Slice 0 of the block is slice 1 of the capture, because the box starts at z 1.
  EXPECT_EQ(Sample16Of(block, 3, 2, 0, 1), Pattern(1, 0, 2, 1, 1, 3, 2));
  testing_support::LogCapture log;
  // Valid indices are 0 to 2. The refused selection must leave capture 1 in place, which its size
  // confirms.
  reader.SetSelectedVolume(3);
  EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 3, 2)) << "a capture the file lacks is refused";
  EXPECT_TRUE(log.Contains("the file holds 3")) << log.Text();
}

TEST_F(IIIReaderTest, WindowAndContrastTextsOfTheSelectedCapture) {
  IIIReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteSlideBook(folder_, {{"c", {2, 2, 1}, 1, 1, {{100, 4000}, {0, 65535}}}})));
  reader.SetSelectedVolume(0);
  // Two numbers per channel, lower then upper. The full 16-bit window of the second channel runs
  // from -4 to 0.
  EXPECT_EQ(reader.GetWindowString(), "-3.921387 -2.548054 -4.000000 0.000000");
  EXPECT_EQ(reader.GetContrastString(), "0.500000 1.500000");
}

// Whole planes of the asked slices, whatever the box's x and y; the last
// plane set read stays.
TEST_F(IIIReaderTest, ABlockIsTheWholePlanesOfItsSlices) {
  IIIReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteSlideBook(folder_, {{"c", {80, 90, 6}, 1, 2, {{0, 1}}}})));
  const Raster block = reader.ReadBlock({10, 10, 3}, {64, 64, 2}, 0);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(block.GetSize(), glm::ivec3(80, 90, 2));
  // Plane set 1 gives 9000 + 300 + 623 + 79 = 10002 here; plane set 0 would have given 1002.
  EXPECT_EQ(Sample16Of(block, 79, 89, 0, 0), Pattern(0, 1, 0, 3, 0, 79, 89));
  EXPECT_EQ(Sample16Of(block, 0, 0, 1, 0), Pattern(0, 1, 0, 4, 0, 0, 0));
}

TEST_F(IIIReaderTest, OverFourChannelsTheFirstFourOrTheSelectionAreRead) {
  IIIReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteSlideBook(folder_, {{"c", {3, 2, 1}, 1, 1, {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}}})));
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::FourChannels);
  Raster block = reader.ReadBlock({0, 0, 0}, {3, 2, 1}, 0);
  EXPECT_EQ(block.GetDataType(), Raster::RGBA16);
  EXPECT_EQ(Sample16Of(block, 2, 1, 0, 3), Pattern(0, 0, 0, 0, 3, 2, 1));
  // The order of the selection is kept: channel 4 lands first with 40009 at this pixel, and
  // channel 1 second with 10009.
  reader.SetIncludedChannels({4, 1});
  block = reader.ReadBlock({0, 0, 0}, {3, 2, 1}, 0);
  EXPECT_EQ(block.GetDataType(), Raster::RG16);
  EXPECT_EQ(Sample16Of(block, 2, 1, 0, 0), Pattern(0, 0, 0, 0, 4, 2, 1));
  EXPECT_EQ(Sample16Of(block, 2, 1, 0, 1), Pattern(0, 0, 0, 0, 1, 2, 1));
  // Only the length is compared: four numbers, so two windows rather than one for each of the five
  // channels.
  EXPECT_EQ(reader.GetWindowString().size(), std::string("-4.000000 -3.999852 -4.000000 -3.999852").size());
}

TEST_F(IIIReaderTest, AFailedPlaneOrSlicesOutsideTheCaptureFailTheRead) {
  Json::Value failing;
  Json::Value plane(Json::arrayValue);
  // The 2 is the slice, as the capture has a single channel. The first case below reads slices 1
  // and 2 of frame 0 and so meets this plane.
  for (int value : {0, 0, 0, 2, 0}) plane.append(value);
  failing.append(plane);
  IIIReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteSlideBook(folder_, {{"c", {4, 4, 4}, 2, 1, {{0, 1}}}}, failing)));
  struct Case {
    glm::ivec3 offset, size;
    int frame;
    const char* message;
  };
  // After the failing plane come a box ending at slice 5 of 4, a negative slice, and frame 2 where
  // only 0 and 1 exist.
  const Case cases[] = {
      {{0, 0, 1}, {4, 4, 2}, 0, "ReadImagePlaneBuf unexpectedly failed."},
      {{0, 0, 3}, {4, 4, 2}, 1, "are not in capture 0"},
      {{0, 0, -1}, {4, 4, 1}, 1, "are not in capture 0"},
      {{0, 0, 0}, {4, 4, 1}, 2, "are not in capture 0"},
  };
  for (const Case& test : cases) {
    // A fresh capture for each case, since three of them expect the same message.
    testing_support::LogCapture log;
    EXPECT_FALSE(reader.ReadBlock(test.offset, test.size, test.frame).Valid()) << test.message;
    EXPECT_TRUE(log.Contains(test.message)) << log.Text();
  }
  EXPECT_TRUE(reader.ReadBlock({0, 0, 1}, {4, 4, 2}, 1).Valid()) << "the other frame reads";
}

// Leaves out the fixture, so no library is configured. After the failed open the size is zero and
// reads are refused.
TEST(IIIReaderLibraryTest, WithoutTheLibraryTheOpenFailsNamingIt) {
  testing_support::LogCapture log;
  IIIReader reader;
  EXPECT_FALSE(reader.OpenFile("/nonexistent/a.sld"));
  EXPECT_TRUE(log.Contains("slideBookLibraryPath")) << log.Text();
  EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
  EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {1, 1, 1}, 0).Valid());
}

}  // namespace
