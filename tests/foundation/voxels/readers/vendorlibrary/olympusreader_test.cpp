#include "foundation/voxels/readers/vendorlibrary/olympusreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <barrier>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <json/writer.h>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/standins/configuredlibrary.h"
#include "support/logcapture.h"

namespace {

using voxel_fixtures::TempFolder;

// (axis code, index) pairs as the stand-in matches them.
using Positions = std::vector<std::pair<int, int>>;

struct Channel {
  std::string id;
  std::string name;
};

// An Olympus fixture for the stand-in: areas of properties and planes.
class OlympusFixture {
 public:
  // A plane's sample of channel `channel`, (x, y) at `positions`.
  using Sample = std::function<uint32_t(const std::string& channel, const Positions& positions, int x, int y)>;

  // Group `group`, level `level`, area `index` (made when missing).
  Json::Value& Area(int group = 0, int level = 0, int index = 0) { return groups_[group][level][index]; }

  static void Property(Json::Value& area, const std::string& name, const Json::Value& values,
                       const std::string& keyName = "", const std::string& keyValue = "") {
    Json::Value property;
    property["name"] = name;
    property["values"] = values;
    if (!keyName.empty()) {
      property["key"].append(keyName);
      property["key"].append(keyValue);
    }
    area["properties"].append(property);
  }

  // An area of width x height pixels of `depth` bytes, the channels (each
  // its own image channel), the axes (name, size) and regions of `rois` types.
  void Describe(Json::Value& area, int width, int height, int depth, const std::vector<Channel>& channels,
                const std::vector<std::pair<std::string, int>>& axes, const std::vector<std::string>& rois = {}) {
    Json::Value size;
    size["size"].append(Json::Value(Json::arrayValue));
    size["size"][0].append(width);
    size["size"][0].append(height);
    Property(area, "ImageSize", size);
    Json::Value names;
    names["axisName"] = Json::arrayValue;
    for (const auto& [name, count] : axes) {
      names["axisName"].append(name);
      Json::Value info;
      info["maxSize"].append(count);
      info["start"].append(0);
      Property(area, "AxisInfo", info, "axisName", name);
    }
    Property(area, "Axes", names);
    Json::Value enabled;
    enabled["id"] = Json::arrayValue;
    for (const Channel& channel : channels) {
      enabled["id"].append(channel.id);
      Json::Value ids;
      ids["id"].append(channel.id);
      Property(area, "ImageChannelIdList", ids, "channelId", channel.id);
      Json::Value info;
      info["name"].append(channel.name);
      info["depth"].append(depth);
      info["bitCount"].append(depth * 8);
      Property(area, "ChannelInfo", info, "channelId", channel.id);
    }
    Property(area, "EnabledChannelIdList", enabled);
    Json::Value roiIds;
    roiIds["id"] = Json::arrayValue;
    for (size_t i = 0; i < rois.size(); ++i) {
      const std::string id = "roi" + std::to_string(i);
      roiIds["id"].append(id);
      Json::Value info;
      info["type"].append(rois[i]);
      info["name"].append(id);
      Property(area, "ImagingROIInfo", info, "roiId", id);
    }
    Property(area, "ImagingROIList", roiIds);
    area["width"] = width;
    area["height"] = height;
    area["depth"] = depth;
  }

  // Adds the plane of `channel` at `positions` to `area`, samples from `sample`.
  void Plane(Json::Value& area, const std::string& channel, const Positions& positions, const Sample& sample) {
    const int width = area["width"].asInt(), height = area["height"].asInt(), depth = area["depth"].asInt();
    Json::Value image;
    image["channel"] = channel;
    for (const auto& [axis, index] : positions) {
      Json::Value position(Json::arrayValue);
      position.append(axis);
      position.append(index);
      image["positions"].append(position);
    }
    if (positions.empty()) image["positions"] = Json::arrayValue;
    image["offset"] = static_cast<Json::UInt64>(planes_.size());
    image["width"] = width;
    image["sample"] = depth;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t value = sample(channel, positions, x, y);
        planes_.append(reinterpret_cast<const char*>(&value), depth);
      }
    }
    area["images"].append(image);
  }

  std::string Write(const TempFolder& folder, const std::string& name) const {
    std::ofstream(folder.Path(name + ".raw"), std::ios::binary) << planes_;
    Json::Value description;
    description["groups"] = groups_;
    description["planes"] = name + ".raw";
    std::ofstream(folder.Path(name)) << Json::writeString(Json::StreamWriterBuilder(), description);
    return folder.Path(name);
  }

 private:
  Json::Value groups_;
  std::string planes_;
};

// A sample that tells channel, lambda, z, frame and pixel apart.
uint32_t OlympusPattern(const std::string& channel, const Positions& positions, int x, int y) {
  uint32_t value = static_cast<uint32_t>(channel.back() - '0') * 10000 + y * 10 + x;
  for (const auto& [axis, index] : positions) value += (axis == 0 ? 1000 : axis == 1 ? 100 : 3000) * index;
  return value;
}

uint32_t SampleOf(const Raster& raster, int x, int y, int z, int channel) {
  const int bytes = Raster::GetSampleSize(raster.GetDataType());
  const int channels = Raster::GetChannelCount(raster.GetDataType());
  uint32_t value = 0;
  std::memcpy(&value, raster.GetScanLinePtr(y, z) + (x * channels + channel) * bytes, bytes);
  return value;
}

int StandInCount(const char* name) {
  void* library = dlopen(VOXEL_OLYMPUS_STANDIN, RTLD_NOW);
  const int count = reinterpret_cast<int (*)()>(dlsym(library, name))();
  dlclose(library);
  return count;
}

class OlympusReaderTest : public testing::Test {
 protected:
  // Three 16-bit channels of 6 x 4 pixels, ZSTACK 3, TIMELAPSE 2.
  std::string WriteStack(int depth = 2) {
    OlympusFixture fixture;
    Json::Value& area = fixture.Area();
    fixture.Describe(area, 6, 4, depth, {{"CH1", "GFP"}, {"CH2", "\xC2\xB5-RFP"}, {"CH3", "Cy5"}},
                     {{"ZSTACK", 3}, {"TIMELAPSE", 2}});
    for (const char* channel : {"CH1", "CH2", "CH3"}) {
      for (int t = 0; t < 2; ++t) {
        for (int z = 0; z < 3; ++z) fixture.Plane(area, channel, {{1, z}, {0, t}}, OlympusPattern);
      }
    }
    return fixture.Write(folder_, "stack.oir");
  }

  standin::ConfiguredLibrary library_{IdalLibrary::kPathSetting, VOXEL_OLYMPUS_STANDIN};
  TempFolder folder_;
};

TEST_F(OlympusReaderTest, DescribesTheFirstAreaAndReadsEveryChannelVoxelForVoxel) {
  OlympusReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteStack()));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(6, 4, 3));
  EXPECT_EQ(reader.GetFrameCount(), 2);
  EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
  EXPECT_THAT(reader.GetChannelNames(), testing::ElementsAre("GFP", "\xC2\xB5-RFP", "Cy5"));
  const Raster block = reader.ReadBlock({0, 0, 0}, {6, 4, 3}, 1);
  ASSERT_TRUE(block.Valid());
  for (int z = 0; z < 3; ++z) {
    for (int c = 0; c < 3; ++c) {
      const std::string id = "CH" + std::to_string(c + 1);
      EXPECT_EQ(SampleOf(block, 5, 3, z, c), OlympusPattern(id, {{1, z}, {0, 1}}, 5, 3)) << z << " " << c;
    }
  }
}

TEST_F(OlympusReaderTest, TheSelectionPicksChannelsIntoSlotsInItsOrder) {
  OlympusReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteStack()));
  reader.SetIncludedChannels({1});
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
  Raster block = reader.ReadBlock({0, 0, 0}, {6, 4, 1}, 0);
  EXPECT_EQ(block.GetDataType(), Raster::R16);
  EXPECT_EQ(SampleOf(block, 2, 1, 0, 0), OlympusPattern("CH2", {{1, 0}, {0, 0}}, 2, 1));
  reader.SetIncludedChannels({2, 0});
  block = reader.ReadBlock({0, 0, 0}, {6, 4, 1}, 0);
  EXPECT_EQ(SampleOf(block, 2, 1, 0, 0), OlympusPattern("CH3", {{1, 0}, {0, 0}}, 2, 1));
  EXPECT_EQ(SampleOf(block, 2, 1, 0, 1), OlympusPattern("CH1", {{1, 0}, {0, 0}}, 2, 1));
  testing_support::LogCapture log;
  for (const std::vector<int>& refused : {std::vector<int>{3}, {-1}, {0, 1, 2, 0, 1}}) {
    reader.SetIncludedChannels(refused);
    EXPECT_EQ(reader.GetIncludedChannels(), (std::vector<int>{2, 0}));
  }
  EXPECT_TRUE(log.Contains("a selection of 1 to 4")) << log.Text();
}

TEST_F(OlympusReaderTest, PartsOfTheBoxPastTheImageStayZero) {
  OlympusReader reader;
  ASSERT_TRUE(reader.OpenFile(WriteStack()));
  const Raster right = reader.ReadBlock({4, 2, 1}, {4, 4, 4}, 0);
  ASSERT_TRUE(right.Valid());
  EXPECT_EQ(SampleOf(right, 1, 1, 0, 0), OlympusPattern("CH1", {{1, 1}, {0, 0}}, 5, 3));
  EXPECT_EQ(SampleOf(right, 2, 1, 0, 0), 0u) << "past the right edge";
  EXPECT_EQ(SampleOf(right, 1, 2, 0, 0), 0u) << "past the bottom edge";
  EXPECT_EQ(SampleOf(right, 1, 1, 2, 0), 0u) << "past the last slice";
  const Raster beyond = reader.ReadBlock({0, 0, 3}, {6, 4, 2}, 0);
  ASSERT_TRUE(beyond.Valid());
  EXPECT_EQ(SampleOf(beyond, 5, 3, 1, 2), 0u);
}

// Every lambda position writes the same voxels: the last one stays.
TEST_F(OlympusReaderTest, OfALambdaAxisThePlaneOfTheLastLambdaStays) {
  OlympusFixture fixture;
  Json::Value& area = fixture.Area();
  fixture.Describe(area, 4, 2, 1, {{"CH1", "one"}}, {{"LAMBDA", 3}, {"ZSTACK", 2}});
  for (int lambda = 0; lambda < 3; ++lambda) {
    for (int z = 0; z < 2; ++z) {
      fixture.Plane(area, "CH1", {{2, lambda}, {1, z}}, [lambda, z](const std::string&, const Positions&, int x, int) {
        return static_cast<uint32_t>(50 * lambda + 10 * z + x);
      });
    }
  }
  OlympusReader reader;
  ASSERT_TRUE(reader.OpenFile(fixture.Write(folder_, "lambda.oir")));
  const Raster block = reader.ReadBlock({0, 0, 0}, {4, 2, 2}, 0);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(SampleOf(block, 3, 1, 0, 0), 103u);
  EXPECT_EQ(SampleOf(block, 3, 1, 1, 0), 113u);
}

TEST(OlympusAxisPositionsTest, RegionsAndAxesChooseThePositions) {
  using Layout = OlympusReader::AreaLayout;
  const auto layout = [](int lambda, int time, int z, bool line = false) {
    Layout made;
    made.lambdaSize = lambda, made.timeSize = time, made.zSize = z;
    made.hasLambda = lambda > 0, made.hasTime = time > 0, made.hasZ = z > 0;
    made.lineRegion = line;
    return made;
  };
  Layout point = layout(3, 2, 4);
  point.pointRegion = true;
  Layout mapping = layout(3, 2, 4);
  mapping.mappingRegion = true;
  Layout mappingFlat = layout(0, 2, 0);
  mappingFlat.mappingRegion = true;
  const Positions previous = {{1, 9}};
  struct Case {
    Layout layout;
    Positions expected;  // for lambda 1, z 2, frame 3
  };
  const Case cases[] = {
      {point, {{0, 3}}},
      {mapping, {{1, 2}, {0, 3}}},
      {mappingFlat, {{0, 3}}},
      {layout(3, 0, 4), {{2, 1}, {1, 2}}},
      {layout(3, 0, 0), {{2, 1}}},
      {layout(3, 2, 4), {{2, 1}, {1, 2}, {0, 3}}},
      {layout(3, 2, 0), {{2, 1}, {0, 3}}},
      {layout(0, 0, 4), {{1, 2}}},
      {layout(0, 0, 0), {{0, 3}}},
      {layout(0, 2, 4), {{1, 2}, {0, 3}}},
      {layout(0, 2, 0), {{0, 3}}},
      {layout(0, 2, 0, true), {{0, 3}}},
      {layout(0, 0, 4, true), {{1, 2}}},
      {layout(0, 2, 4, true), {{1, 2}, {0, 3}}},
      {layout(0, 0, 0, true), previous},
      {layout(3, 2, 4, true), previous},
  };
  std::vector<IdalAxisPosition> last;
  for (const auto& [axis, index] : previous) last.push_back({axis, 0, index});
  for (size_t i = 0; i < std::size(cases); ++i) {
    Positions chosen;
    for (const IdalAxisPosition& position : OlympusReader::SelectAxisPositions(cases[i].layout, 1, 2, 3, last)) {
      chosen.emplace_back(position.axis, static_cast<int>(position.index));
    }
    EXPECT_EQ(chosen, cases[i].expected) << "case " << i;
  }
  EXPECT_TRUE(OlympusReader::SelectAxisPositions(layout(0, 0, 0, true), 0, 0, 0, {}).empty());
}

// A plane the library fails to deliver fails the read: zeros never stand
// in for it.
TEST_F(OlympusReaderTest, AFailedPlaneOrAFrameOutsideTheFileFailsTheRead) {
  OlympusFixture fixture;
  Json::Value& area = fixture.Area();
  fixture.Describe(area, 4, 2, 2, {{"CH1", "one"}}, {{"ZSTACK", 1}});
  fixture.Plane(area, "CH1", {{1, 0}}, OlympusPattern);
  area["bodyError"] = 5;
  OlympusReader reader;
  ASSERT_TRUE(reader.OpenFile(fixture.Write(folder_, "failing.oir")));
  testing_support::LogCapture log;
  EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0).Valid());
  EXPECT_TRUE(log.Contains("Error:GetImageBody: error code: 5")) << log.Text();
  EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 1).Valid());
  EXPECT_FALSE(reader.ReadBlock({-1, 0, 0}, {4, 2, 1}, 0).Valid());
}

TEST_F(OlympusReaderTest, FilesOfOtherDepthsOrWithoutChannelsAreRefused) {
  OlympusFixture fixture;
  fixture.Describe(fixture.Area(), 4, 2, 3, {{"CH1", "one"}}, {});
  OlympusFixture empty;
  empty.Describe(empty.Area(), 4, 2, 2, {}, {});
  for (const std::string& path : {fixture.Write(folder_, "depth3.oir"), empty.Write(folder_, "none.oir")}) {
    testing_support::LogCapture log;
    OlympusReader reader;
    EXPECT_FALSE(reader.OpenFile(path));
    EXPECT_EQ(reader.GetSize().x, 0);
    EXPECT_TRUE(log.Contains("are not read")) << log.Text();
  }
}

TEST_F(OlympusReaderTest, OverFourChannelsTheFirstFourAreRead) {
  OlympusFixture fixture;
  std::vector<Channel> channels;
  for (int c = 1; c <= 6; ++c) channels.push_back({"CH" + std::to_string(c), "c" + std::to_string(c)});
  Json::Value& area = fixture.Area();
  fixture.Describe(area, 2, 2, 1, channels, {});
  for (const Channel& channel : channels) fixture.Plane(area, channel.id, {{0, 0}}, OlympusPattern);
  OlympusReader reader;
  ASSERT_TRUE(reader.OpenFile(fixture.Write(folder_, "six.oir")));
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::FourChannels);
  EXPECT_EQ(reader.GetChannelNames().size(), 4u);
  const Raster block = reader.ReadBlock({0, 0, 0}, {2, 2, 1}, 0);
  EXPECT_EQ(SampleOf(block, 1, 0, 0, 3), OlympusPattern("CH4", {}, 1, 0) & 0xFF);
  reader.SetIncludedChannels({5});
  EXPECT_EQ(SampleOf(reader.ReadBlock({0, 0, 0}, {2, 2, 1}, 0), 1, 1, 0, 0), OlympusPattern("CH6", {}, 1, 1) & 0xFF);
}

// Readers made, used and destroyed on eight threads at once initialise the
// library once and terminate it once, and release everything they got.
TEST_F(OlympusReaderTest, ReadersOnEightThreadsInitialiseAndTerminateTheLibraryOnce) {
  const std::string path = WriteStack();
  ASSERT_EQ(OlympusReader::InstanceCount(), 0);
  const int initialized = StandInCount("StandIn_Initialized");
  const int terminated = StandInCount("StandIn_Terminated");
  std::barrier allMade(8);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      OlympusReader reader;
      allMade.arrive_and_wait();
      if (!reader.OpenFile(path)) ++wrong;
      const Raster block = reader.ReadBlock({0, 0, i % 3}, {6, 4, 1}, i % 2);
      if (!block.Valid() || SampleOf(block, 3, 2, 0, 1) != OlympusPattern("CH2", {{1, i % 3}, {0, i % 2}}, 3, 2)) ++wrong;
      allMade.arrive_and_wait();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(StandInCount("StandIn_Initialized") - initialized, 1);
  EXPECT_EQ(StandInCount("StandIn_Terminated") - terminated, 1);
  EXPECT_EQ(OlympusReader::InstanceCount(), 0);
  EXPECT_EQ(StandInCount("StandIn_Live"), 0);
}

TEST(OlympusReaderLibraryTest, WithoutTheLibraryTheOpenFailsNamingIt) {
  testing_support::LogCapture log;
  OlympusReader reader;
  EXPECT_FALSE(reader.OpenFile("/nonexistent/a.oir"));
  EXPECT_TRUE(log.Contains("olympusLibraryPath")) << log.Text();
  EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {1, 1, 1}, 0).Valid());
}

}  // namespace
