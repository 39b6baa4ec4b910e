#include "foundation/voxels/readers/hdf5/hdf5reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/voxels/conversioncheck.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/volumefixturescripts.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using voxel_fixtures::ExpectedSample;
using voxel_fixtures::PatternValue;
using voxel_fixtures::SampleAt;
using voxel_fixtures::TempFolder;

namespace {

// Ten by seven by five voxels in data sets padded to 12 x 8 x 6, two time
// points, six channels, level 1 of 6 x 4 x 4 voxels.
constexpr const char* kPyramid =
    R"({"dtype": "u2", "size": [10, 7, 5], "levels": [[6, 8, 12], [4, 4, 6]], "frames": 2,
        "channels": 6, "ext_min": [1, 2, 3], "ext_max": [6, 3.75, 13],
        "names": ["DAPI", "GFP", "RFP", "Cy5", "five", "six"]})";

struct Layout {
  glm::ivec3 dims;  // the data set's x, y, z
  int bytes = 2;
  bool isSigned = false;
  bool isFloat = false;
  int level = 0;
};

// Every voxel of `raster`, read at `offset` of `frame` with `channels`,
// holds the stored pattern inside the data set and zero outside it.
void ExpectBlock(const Raster& raster, const glm::ivec3& offset, int frame,
                 const std::vector<int>& channels, const Layout& layout) {
  ASSERT_TRUE(raster.Valid());
  ASSERT_EQ(Raster::GetChannelCount(raster.GetDataType()), static_cast<int>(channels.size()));
  const glm::ivec3 size = raster.GetSize();
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x)
        for (size_t k = 0; k < channels.size(); ++k) {
          const glm::ivec3 p = offset + glm::ivec3(x, y, z);
          const bool inside = p.x < layout.dims.x && p.y < layout.dims.y && p.z < layout.dims.z;
          const double expected =
              inside ? ExpectedSample(PatternValue(frame, channels[k], p.z, p.y, p.x, layout.level),
                                      layout.bytes, layout.isSigned, layout.isFloat)
                     : 0.0;
          ASSERT_EQ(SampleAt(raster, x, y, z, int(k)), expected)
              << "voxel (" << p.x << ", " << p.y << ", " << p.z << ") channel " << channels[k];
        }
}

class HDF5ReaderTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& recipe) {
    const std::string path = folder_.Path(name);
    EXPECT_TRUE(voxel_fixtures::WriteImarisFixture(path, recipe));
    return path;
  }

  TempFolder folder_;
  LogCapture log_;
};

// The warning the open of kPyramid gives for its channels past the first four.
std::string PyramidChannelsWarning(const std::string& path) {
  return path + ": the image has 6 channels; the first four are read and channels 4 to 5 are left out";
}

TEST_F(HDF5ReaderTest, OpensSizeFramesLevelsChannelsAndVoxelSize) {
  HDF5Reader reader;
  const std::string path = Write("pyramid.ims", kPyramid);
  ASSERT_TRUE(reader.OpenFile(path));
  EXPECT_TRUE(log_.Contains("W:") && log_.Contains(PyramidChannelsWarning(path))) << log_.Text();
  EXPECT_EQ(reader.GetSize(), glm::ivec3(10, 7, 5));
  EXPECT_EQ(reader.GetFrameCount(), 2);
  EXPECT_EQ(reader.GetResolutionLayersCount(), 2);
  EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
  EXPECT_EQ(reader.GetFileChannelCount(), 6);
  EXPECT_EQ(reader.GetChannelsCount(), 4);
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.5f, 0.25f, 2.0f));
  EXPECT_EQ(reader.GetOriginShift(), glm::vec3(-1.0f, -2.0f, -3.0f));
  EXPECT_EQ(reader.GetVoxelUnit(), "\xB5m");
  EXPECT_EQ(reader.GetNativeHDF5Reader(), &reader);
  EXPECT_THAT(reader.GetChannelNames(),
              ElementsAre("Channel 1: DAPI", "Channel 2: GFP", "Channel 3: RFP", "Channel 4: Cy5"));
  reader.SetIncludedChannels({4, 1});
  EXPECT_THAT(reader.GetChannelNames(), ElementsAre("Channel 1: five", "Channel 2: GFP"));
}

TEST_F(HDF5ReaderTest, TenLevelsGiveEightLayersAndUnitsStayAsWrittenButUm) {
  const struct {
    const char* unit;
    const char* expected;
  } cases[] = {{"um", "\xB5m"}, {"nm", "nm"}, {"UM", "UM"}};
  for (const auto& unitCase : cases) {
    const std::string recipe = std::string(R"({"size": [2, 2, 2], "unit": ")") + unitCase.unit +
                             R"(", "levels": [[2,2,2],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],
                             [1,1,1],[1,1,1],[1,1,1],[1,1,1]]})";
    HDF5Reader reader;
    ASSERT_TRUE(reader.OpenFile(Write(std::string(unitCase.unit) + ".ims", recipe)));
    EXPECT_EQ(reader.GetResolutionLayersCount(), 8);
    EXPECT_EQ(reader.GetVoxelUnit(), unitCase.expected);
  }
}

TEST_F(HDF5ReaderTest, ReadsTheFirstFourChannelsOrTheSelectionVoxelForVoxel) {
  HDF5Reader reader;
  ASSERT_TRUE(reader.OpenFile(Write("pyramid.ims", kPyramid)));
  const Layout level0{glm::ivec3(12, 8, 6)};
  ExpectBlock(reader.ReadBlock(glm::ivec3(0), glm::ivec3(10, 7, 5), 1), glm::ivec3(0), 1,
              {0, 1, 2, 3}, level0);
  // Past the data set's padding on every axis: zeros there.
  ExpectBlock(reader.ReadBlock(glm::ivec3(9, 5, 3), glm::ivec3(5, 6, 4), 0), glm::ivec3(9, 5, 3), 0,
              {0, 1, 2, 3}, level0);
  reader.SetIncludedChannels({2});
  EXPECT_EQ(reader.GetChannelsCount(), 1);
  ExpectBlock(reader.ReadBlock(glm::ivec3(1, 2, 3), glm::ivec3(7, 4, 2), 1), glm::ivec3(1, 2, 3), 1,
              {2}, level0);
  reader.SetIncludedChannels({5, 0, 3});
  ExpectBlock(reader.ReadBlock(glm::ivec3(0), glm::ivec3(10, 7, 5), 0), glm::ivec3(0), 0, {5, 0, 3},
              level0);
  // Refused: the selection stays.
  reader.SetIncludedChannels({6});
  EXPECT_EQ(reader.GetChannelsCount(), 3);
  EXPECT_TRUE(log_.Contains("Channel selection refused"));
}

TEST_F(HDF5ReaderTest, AFramePastTheEndReadsZerosAndCoarseLevelsRepeatSlices) {
  HDF5Reader reader;
  ASSERT_TRUE(reader.OpenFile(Write("pyramid.ims", kPyramid)));
  reader.SetIncludedChannels({1});
  const Raster none = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 2), 2);
  ASSERT_TRUE(none.Valid());
  EXPECT_EQ(none.GetSize(), glm::ivec3(4, 3, 2));
  ExpectBlock(none, glm::ivec3(0), 0, {1}, Layout{glm::ivec3(0)});
  // Level 1 holds 4 slices; a block 8 deep takes slice k for slices 2k and
  // 2k + 1.
  const Raster deep = reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 4, 8), 1, 1);
  ASSERT_TRUE(deep.Valid());
  for (int z = 0; z < 8; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        ASSERT_EQ(SampleAt(deep, x, y, z),
                  ExpectedSample(PatternValue(1, 1, z / 2, y, x, 1), 2, false, false))
            << x << " " << y << " " << z;
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0, 2).Valid());
  EXPECT_TRUE(log_.Contains("Wrong resolution layer"));
}

TEST_F(HDF5ReaderTest, SignedAndFloatSamples) {
  HDF5Reader signedReader;
  ASSERT_TRUE(signedReader.OpenFile(
      Write("signed.ims", R"({"dtype": "i2", "size": [6, 5, 4], "set": [[0, 0, 0, 0, 0, 0, -32768],
                               [0, 0, 0, 0, 0, 1, -1], [0, 0, 0, 0, 0, 2, 32767]]})")));
  const Raster block = signedReader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 0);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(SampleAt(block, 0, 0, 0), 0.0);
  EXPECT_EQ(SampleAt(block, 1, 0, 0), 32767.0);
  EXPECT_EQ(SampleAt(block, 2, 0, 0), 65535.0);
  EXPECT_EQ(SampleAt(block, 3, 4, 3), ExpectedSample(PatternValue(0, 0, 3, 4, 3), 2, true, false));
  // The reader's process tells the shift, so a project of it reports the file's values.
  const ProjectIO::SampleMapping mapping = signedReader.GetStoredSampleMapping();
  EXPECT_EQ(mapping.ToSource(SampleAt(block, 0, 0, 0), 0), -32768.0);
  EXPECT_EQ(mapping.ToSource(SampleAt(block, 1, 0, 0), 0), -1.0);
  EXPECT_EQ(mapping.ToSource(SampleAt(block, 2, 0, 0), 0), 32767.0);

  HDF5Reader floatReader;
  ASSERT_TRUE(floatReader.OpenFile(Write("float.ims", R"({"dtype": "<f4", "size": [6, 5, 4]})")));
  EXPECT_EQ(floatReader.GetDataType(), ProjectIO::FLOAT);
  EXPECT_TRUE(floatReader.GetStoredSampleMapping().IsIdentity());
  ExpectBlock(floatReader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 0), glm::ivec3(0), 0, {0},
              Layout{glm::ivec3(6, 5, 4), 4, false, true});

  HDF5Reader bytesReader;
  ASSERT_TRUE(bytesReader.OpenFile(
      Write("rgb.ims", R"({"dtype": "u1", "size": [6, 5, 4], "channels": 3})")));
  const Raster rgb = bytesReader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 0);
  EXPECT_EQ(rgb.GetDataType(), Raster::RGB8);
  ExpectBlock(rgb, glm::ivec3(0), 0, {0, 1, 2}, Layout{glm::ivec3(6, 5, 4), 1});
}

TEST_F(HDF5ReaderTest, DamagedFilesFailTheOpenNamingTheFile) {
  const struct {
    const char* name;
    const char* recipe;
    const char* message;
  } cases[] = {
      {"no-x.ims", R"({"drop": ["DataSetInfo/Image/X"]})", "image size X"},
      {"bad-x.ims", R"({"attributes": {"DataSetInfo/Image/X": "ten"}})", "image size X"},
      {"huge-x.ims", R"({"attributes": {"DataSetInfo/Image/X": "99999999999"}})", "image size X"},
      {"no-time.ims", R"({"drop": ["DataSetInfo/TimeInfo/FileTimePoints"]})", "FileTimePoints"},
      {"no-unit.ims", R"({"drop": ["DataSetInfo/Image/Unit"]})", "unit"},
      {"bad-extent.ims", R"({"attributes": {"DataSetInfo/Image/ExtMax1": "wide"}})", "extent"},
      {"int64.ims", R"({"dtype": "i8"})", "Data type is not supported"},
  };
  for (const auto& damaged : cases) {
    const std::string path = Write(damaged.name, damaged.recipe);
    HDF5Reader reader;
    EXPECT_FALSE(reader.OpenFile(path)) << damaged.name;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << damaged.name;
    EXPECT_TRUE(log_.Contains(path)) << damaged.name;
    EXPECT_TRUE(log_.Contains(damaged.message)) << damaged.name;
  }
  voxel_fixtures::WriteBytes(folder_.Path("text.ims"), {'n', 'o', 't', ' ', 'H', 'D', 'F'});
  HDF5Reader text;
  EXPECT_FALSE(text.OpenFile(folder_.Path("text.ims")));
  HDF5Reader missing;
  EXPECT_FALSE(missing.OpenFile(folder_.Path("missing.ims")));
  EXPECT_FALSE(OpenHDF5(folder_.Path("missing.ims")).GetSize().x > 0);
}

std::string RefusalOfImarisOpen(const std::string& path) {
  HDF5Reader reader;
  EXPECT_FALSE(reader.OpenFile(path));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
  return reader.GetRefusal();
}

// A file cut short anywhere is refused before a volume is reported, with
// the bytes it holds and the bytes its superblock promises; the conversion's
// input gives the user that cause, naming the file. The whole file opens
// with no other warning than the one of its channels past the first four.
TEST_F(HDF5ReaderTest, FilesCutShortAreRefusedWithBothByteCounts) {
  const std::string whole = Write("pyramid.ims", kPyramid);
  voxel_fixtures::ExpectCutCopiesRefused(whole, folder_.Path("cut.ims"), RefusalOfImarisOpen);
  const LogCapture wholeLog;
  HDF5Reader reader;
  ASSERT_TRUE(reader.OpenFile(whole));
  EXPECT_EQ(reader.GetRefusal(), "");
  const std::string text = wholeLog.Text();
  const size_t warning = text.find("W:");
  EXPECT_TRUE(warning != std::string::npos && text.find("W:", warning + 1) == std::string::npos &&
              text.find(PyramidChannelsWarning(whole)) != std::string::npos && !wholeLog.Contains("E:"))
      << text;
}

// The samples the file claims are checked against the file at the open:
// contiguous samples that reach past the end of a file whose superblock
// agrees with its length are refused as truncated, a data set whose chunks
// need a filter the HDF5 library lacks (required or optional) as not
// supported, one of another sample type than the first by both, and a
// missing or
// undersized full-resolution data set by name.
TEST_F(HDF5ReaderTest, DataSetsThatCannotBeReadWholeAreRefusedByCause) {
  const std::string cutLast =
      Write("past-the-end.ims",
            R"({"size": [40, 30, 20], "frames": 2, "channels": 2, "cut_last": true})");
  // Half of the last data set's 40 x 30 x 20 16-bit samples is cut.
  voxel_fixtures::ExpectRefusedAsShort(cutLast, 24000, RefusalOfImarisOpen);
  voxel_fixtures::ExpectRefused(
      Write("lz4.ims", R"({"missing_filter": true})"),
      "DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data: HDF5 filter 32004 is not supported",
      RefusalOfImarisOpen);
  // An optional filter is skipped only where it could not be applied: the
  // chunks h5py's LZF filter packed need it.
  voxel_fixtures::ExpectRefused(
      Write("lzf.ims", R"({"lzf": true})"),
      "DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data: HDF5 filter 32000 (lzf) is not supported",
      RefusalOfImarisOpen);
  // A frame missing, and a full-resolution data set smaller than the image
  // (padding beyond it is how the format stores partial chunks).
  voxel_fixtures::ExpectRefused(
      Write("one-frame.ims", R"({"attributes": {"DataSetInfo/TimeInfo/FileTimePoints": "2"}})"),
      "DataSet/ResolutionLevel 0/TimePoint 1/Channel 0/Data is missing", RefusalOfImarisOpen);
  // Read as the first data set's type, others' samples would be clipped.
  voxel_fixtures::ExpectRefused(
      Write("mixed.ims", R"({"dtype": "u1", "channels": 3, "channel_dtypes": {"2": "u2"}})"),
      "DataSet/ResolutionLevel 0/TimePoint 0/Channel 2/Data holds 16-bit unsigned integer samples, not the "
      "8-bit unsigned integer ones of the first data set",
      RefusalOfImarisOpen);
  voxel_fixtures::ExpectRefused(
      Write("small.ims", R"({"size": [10, 7, 5], "levels": [[4, 8, 12]]})"),
      "DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data holds 12 x 8 x 4 voxels (x, y, z), "
      "fewer than the 10 x 7 x 5 of the image",
      RefusalOfImarisOpen);
}

// FileTimePoints counts the frames read: time points past it are left out
// with a warning naming them.
TEST_F(HDF5ReaderTest, TimePointsPastFileTimePointsAreNamed) {
  const struct {
    int frames;
    const char* warning;
  } cases[] = {
      {3, "time point 2 is past the file's FileTimePoints of 2 and left out"},
      {5, "time points 2 to 4 are past the file's FileTimePoints of 2 and left out"},
  };
  for (const auto& timeCase : cases) {
    SCOPED_TRACE(timeCase.frames);
    const LogCapture log;
    const std::string path =
        Write("frames.ims", R"({"size": [4, 3, 2], "frames": )" + std::to_string(timeCase.frames) +
                                R"(, "attributes": {"DataSetInfo/TimeInfo/FileTimePoints": "2"}})");
    HDF5Reader reader;
    ASSERT_TRUE(reader.OpenFile(path));
    EXPECT_EQ(reader.GetFrameCount(), 2);
    EXPECT_TRUE(log.Contains("W:") && log.Contains(path + ": " + timeCase.warning)) << log.Text();
  }
}

TEST_F(HDF5ReaderTest, AChunkHDF5CannotDecodeFailsTheRead) {
  HDF5Reader reader;
  ASSERT_TRUE(reader.OpenFile(Write("damaged.ims", R"({"size": [40, 30, 20], "damage_chunk": true})")));
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(40, 30, 20), 0).Valid());
  EXPECT_TRUE(log_.Contains("the block at (0, 0, 0) cannot be read"));
}

TEST_F(HDF5ReaderTest, EightThreadsReadWhatOneThreadReads) {
  HDF5Reader reader;
  ASSERT_TRUE(reader.OpenFile(Write("pyramid.ims", kPyramid)));
  std::vector<glm::ivec3> offsets;
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 7; y += 3) offsets.push_back(glm::ivec3(z % 3, y, z));
  std::vector<Raster> expected;
  for (const glm::ivec3& offset : offsets)
    expected.push_back(reader.ReadBlock(offset, glm::ivec3(7, 3, 2), offset.z % 2));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round)
        for (size_t i = (t + round) % offsets.size(), n = 0; n < offsets.size();
             ++n, i = (i + 1) % offsets.size()) {
          const Raster block = reader.ReadBlock(offsets[i], glm::ivec3(7, 3, 2), offsets[i].z % 2);
          if (!block.Valid() || block.GetLength() != expected[i].GetLength() ||
              std::memcmp(block.GetData(), expected[i].GetData(), block.GetLength()) != 0)
            ++mismatches;
        }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(HDF5ReaderTest, ConvertInputTakesImarisFiles) {
  const std::string path = Write("pyramid.ims", kPyramid);
  VolumeInput input;
  ASSERT_TRUE(input.Open(path, false, false)) << input.GetError();
  EXPECT_EQ(input.GetProvider().GetSize(), glm::ivec3(10, 7, 5));
  EXPECT_EQ(DescribeVolumeInput(path, input.GetProvider()),
            "Imaris, 16-bit integer samples, 4 channels, 2 frames, voxel 0.5 x 0.25 x 2 \u00B5m");
  EXPECT_EQ(input.DescribeSources(), "frames 0-1, planes 0-4: " + path + "\n");
}

TEST_F(HDF5ReaderTest, TheConvertedProjectMatchesTheFile) {
  const std::string path = Write("pyramid.ims", kPyramid);
  voxel_fixtures::ExpectConversionMatchesSource(OpenHDF5(path), folder_.Path("projects"),
                                                "\u03BCm");
}

}  // namespace
