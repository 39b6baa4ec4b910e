#include "foundation/voxels/readers/hdf5/tcfreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "foundation/voxels/conversioncheck.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/volumefixturescripts.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "nqframework/nqbase/messagebox.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::ExpectedSample;
using voxel_fixtures::PatternValue;
using voxel_fixtures::SampleAt;
using voxel_fixtures::TempFolder;

namespace {

// Both images: RI of 6 x 5 x 4 16-bit voxels offset by 500, FL of three
// 8-bit channels, two frames each.
constexpr const char* kBoth =
    R"({"3D": {"size": [6, 5, 4], "resolution": [0.5, 0.25, 2], "scalar_type": 0, "frames": [0, 1],
               "offset": 500},
        "3DFL": {"size": [6, 5, 4], "resolution": [1, 1, 3], "scalar_type": 1, "dtype": "u1",
                 "frames": [0, 1], "channels": 3, "groups": [0, 1, 2]}})";

class TCFReaderTest : public testing::Test {
 protected:
  std::string Write(const std::string& recipe, const std::string& name = "cells.tcf") {
    const std::string path = folder_.Path(name);
    EXPECT_TRUE(voxel_fixtures::WriteTCFFixture(path, recipe));
    return path;
  }

  // Every voxel of the box holds the pattern of its channel (or zero
  // outside `image`).
  static void ExpectBox(const Raster& raster, const glm::ivec3& offset, int frame,
                        const std::vector<int>& channels, const glm::ivec3& image, int bytes,
                        bool isFloat, int valueOffset = 0) {
    ASSERT_TRUE(raster.Valid());
    const glm::ivec3 size = raster.GetSize();
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
          for (size_t k = 0; k < channels.size(); ++k) {
            const glm::ivec3 p = offset + glm::ivec3(x, y, z);
            const bool inside = glm::all(glm::lessThan(p, image));
            const double expected =
                inside
                    ? ExpectedSample(PatternValue(frame, channels[k], p.z, p.y, p.x) + valueOffset,
                                     bytes, false, isFloat)
                    : 0.0;
            ASSERT_EQ(SampleAt(raster, x, y, z, int(k)), expected)
                << p.x << ", " << p.y << ", " << p.z;
          }
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(TCFReaderTest, BothImagesAskAndRIReadsThe3DGroup) {
  const std::string path = Write(kBoth);
  boxes_.QueueAnswers({MESSAGEBOX_ANSWER_NO});  // the second option, "RI"
  TCFReader reader;
  ASSERT_TRUE(reader.OpenFile(path));
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text,
            "Which image type would you like to create a Velquor project from?\n");
  EXPECT_THAT(boxes_.Boxes()[0].captions, ElementsAre("Cancel", "RI", "FL"));
  EXPECT_TRUE(reader.ReadsRefractiveIndex());
  EXPECT_EQ(reader.GetSize(), glm::ivec3(6, 5, 4));
  EXPECT_EQ(reader.GetFrameCount(), 2);
  EXPECT_EQ(reader.GetChannelsCount(), 1);
  EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.5f, 0.25f, 2.0f));
  EXPECT_EQ(reader.GetVoxelUnit(), "\xB5m");
  ExpectBox(reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 1), glm::ivec3(0), 1, {0},
            glm::ivec3(6, 5, 4), 2, false, 500);
}

TEST_F(TCFReaderTest, NoAnswerOrTheFLChoiceReadsTheChannelsAndCancelOpensNothing) {
  const std::string path = Write(kBoth);
  {
    TCFReader reader;
    ASSERT_TRUE(reader.OpenFile(path));  // the box closes without an answer
    EXPECT_FALSE(reader.ReadsRefractiveIndex());
    EXPECT_EQ(reader.GetChannelsCount(), 3);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f, 1.0f, 3.0f));
    ExpectBox(reader.ReadBlock(glm::ivec3(1, 2, 0), glm::ivec3(4, 3, 2), 0), glm::ivec3(1, 2, 0), 0,
              {0, 1, 2}, glm::ivec3(6, 5, 4), 1, false);
    reader.SetIncludedChannels({2, 0});
    ExpectBox(reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 1), 1), glm::ivec3(0), 1, {2, 0},
              glm::ivec3(6, 5, 4), 1, false);
  }
  // A caller's choice asks nobody.
  const size_t asked = boxes_.Boxes().size();
  TCFReader chosen;
  ASSERT_TRUE(chosen.OpenFile(path, TCFReader::Image::RI));
  EXPECT_TRUE(chosen.ReadsRefractiveIndex());
  EXPECT_EQ(boxes_.Boxes().size(), asked);

  boxes_.QueueAnswers({MESSAGEBOX_ANSWER_YES});  // "Cancel"
  TCFReader cancelled;
  EXPECT_FALSE(cancelled.OpenFile(path));
  EXPECT_EQ(cancelled.GetSize(), glm::ivec3(0));
}

TEST_F(TCFReaderTest, ScalarTypesGiveSampleTypes) {
  struct Case {
    const char* recipe;
    ProjectIO::DataType type;
    int bytes;
    bool isFloat;
  };
  for (const Case& c :
       {Case{R"({"3D": {"size": [3, 2, 2], "scalar_type": 0}})", ProjectIO::UINT16, 2, false},
        Case{R"({"3D": {"size": [3, 2, 2], "scalar_type": 1, "dtype": "u1"}})", ProjectIO::UINT8, 1,
             false},
        Case{R"({"3D": {"size": [3, 2, 2], "scalar_type": null, "dtype": "f4"}})", ProjectIO::FLOAT,
             4, true}}) {
    TCFReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(c.recipe))) << c.recipe;
    EXPECT_EQ(reader.GetDataType(), c.type) << c.recipe;
    ExpectBox(reader.ReadBlock(glm::ivec3(0), glm::ivec3(3, 2, 2), 0), glm::ivec3(0), 0, {0},
              glm::ivec3(3, 2, 2), c.bytes, c.isFloat);
  }
  TCFReader reader;
  EXPECT_FALSE(reader.OpenFile(Write(R"({"3D": {"size": [3, 2, 2], "scalar_type": 7}})")));
  EXPECT_EQ(boxes_.Boxes().back().text, "Unrecognized data type: 7\n");
}

TEST_F(TCFReaderTest, FarCornerIsClippedAndAnOffsetPastTheImageReadsZeros) {
  TCFReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(R"({"3D": {"size": [6, 5, 4], "scalar_type": 0}})")));
  ExpectBox(reader.ReadBlock(glm::ivec3(4, 3, 2), glm::ivec3(4, 4, 4), 0), glm::ivec3(4, 3, 2), 0,
            {0}, glm::ivec3(6, 5, 4), 2, false);
  ExpectBox(reader.ReadBlock(glm::ivec3(9, 0, 0), glm::ivec3(2, 2, 2), 0), glm::ivec3(9, 0, 0), 0,
            {0}, glm::ivec3(6, 5, 4), 2, false);
}

TEST_F(TCFReaderTest, FramesAndChannelsAreTheDataSetsFound) {
  TCFReader reader;
  ASSERT_TRUE(
      reader.OpenFile(Write(R"({"3D": {"size": [3, 2, 1], "scalar_type": 0, "frames": [0, 2]}})")));
  EXPECT_EQ(reader.GetFrameCount(), 2);
  EXPECT_TRUE(log_.Contains("2 of the TCF image's 3 frames found"));
  // Frame 1 is the data set "000002", written second (pattern frame 1).
  ExpectBox(reader.ReadBlock(glm::ivec3(0), glm::ivec3(3, 2, 1), 1), glm::ivec3(0), 1, {0},
            glm::ivec3(3, 2, 1), 2, false);
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(3, 2, 1), 2).Valid());

  // Five channel groups claimed, "CH0" and "CH3" present: two channels.
  TCFReader channels;
  ASSERT_TRUE(channels.OpenFile(
      Write(R"({"3DFL": {"size": [3, 2, 1], "scalar_type": 0, "channels": 5, "groups": [0, 3]}})",
            "fl.tcf")));
  EXPECT_EQ(channels.GetFileChannelCount(), 2);
  EXPECT_EQ(channels.GetChannelsCount(), 2);
  const Raster both = channels.ReadBlock(glm::ivec3(0), glm::ivec3(3, 2, 1), 0);
  ASSERT_TRUE(both.Valid());
  EXPECT_EQ(SampleAt(both, 2, 1, 0, 1),
            ExpectedSample(PatternValue(0, 3, 0, 1, 2), 2, false, false));
  channels.SetIncludedChannels({2});
  EXPECT_EQ(channels.GetChannelsCount(), 2);
  EXPECT_TRUE(log_.Contains("Channel selection refused"));

  // Of six channel groups the first four are read, the others named.
  TCFReader six;
  const std::string sixPath = Write(
      R"({"3DFL": {"size": [3, 2, 1], "scalar_type": 0, "channels": 6, "groups": [0, 1, 2, 3, 4, 5]}})", "six.tcf");
  ASSERT_TRUE(six.OpenFile(sixPath));
  EXPECT_EQ(six.GetFileChannelCount(), 6);
  EXPECT_EQ(six.GetChannelsCount(), 4);
  EXPECT_TRUE(log_.Contains("W:") &&
              log_.Contains(sixPath + ": the image has 6 channels; the first four are read and channels 4 to 5 are "
                                      "left out"))
      << log_.Text();
}

// "DataCount" and "Channels" count the frames and channel groups: those
// numbered past the count are left out with a warning naming them, and a
// file without the attribute is read with all it holds.
TEST_F(TCFReaderTest, FramesAndChannelsPastTheirCountAreNamedAndWithoutACountAllAreRead) {
  const struct {
    const char* recipe;
    int frames;
    int channels;
    const char* warning;
  } cases[] = {
      {R"({"3D": {"size": [3, 2, 1], "scalar_type": 0, "frames": [0, 1, 2], "data_count": null}})", 3, 1,
       nullptr},
      {R"({"3D": {"size": [3, 2, 1], "scalar_type": 0, "frames": [0, 1, 2, 3], "data_count": 2}})", 2, 1,
       "the TCF data sets 000002 and 000003 are past the image's DataCount of 2 and left out"},
      {R"({"3DFL": {"size": [3, 2, 1], "scalar_type": 0, "groups": [0, 1, 2], "channels": null}})", 1, 3,
       nullptr},
      {R"({"3DFL": {"size": [3, 2, 1], "scalar_type": 0, "groups": [0, 1, 2], "channels": 2}})", 1, 2,
       "the TCF channel groups CH2 are past the image's Channels of 2 and left out"},
  };
  for (const auto& countCase : cases) {
    SCOPED_TRACE(countCase.recipe);
    const LogCapture log;
    const std::string path = Write(countCase.recipe);
    TCFReader reader;
    ASSERT_TRUE(reader.OpenFile(path));
    EXPECT_EQ(reader.GetFrameCount(), countCase.frames);
    EXPECT_EQ(reader.GetChannelsCount(), countCase.channels);
    if (countCase.warning != nullptr)
      EXPECT_TRUE(log.Contains("W:") && log.Contains(path + ": " + countCase.warning)) << log.Text();
    else
      EXPECT_FALSE(log.Contains("W:")) << log.Text();
    std::vector<int> channels;
    for (int c = 0; c < countCase.channels; ++c) channels.push_back(c);
    const Raster last = reader.ReadBlock(glm::ivec3(0), glm::ivec3(3, 2, 1), countCase.frames - 1);
    ExpectBox(last, glm::ivec3(0), countCase.frames - 1, channels, glm::ivec3(3, 2, 1), 2, false);
  }
}

// A resolution that is not a length (0, below 0) is the source's voxel
// size as the file gives it, not 1 micrometre: the conversion then stores
// 1 x 1 x 1 without a unit, with a warning, as it does for every format.
TEST_F(TCFReaderTest, AResolutionThatIsNotALengthIsGivenAsTheFileHasIt) {
  TCFReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(R"({"3D": {"size": [3, 2, 2], "scalar_type": 0, "resolution": [0, -2, 0.5]}})")));
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.0f, -2.0f, 0.5f));
}

TEST_F(TCFReaderTest, FilesWithoutImagesFailWithANotification) {
  const std::string notHdf5 = folder_.Path("text.tcf");
  voxel_fixtures::WriteBytes(notHdf5, {'n', 'o', 't'});
  TCFReader reader;
  EXPECT_FALSE(reader.OpenFile(notHdf5));
  EXPECT_EQ(boxes_.Boxes().back().text, "Failed to open TCF file\n");
  EXPECT_FALSE(reader.OpenFile(Write("{}")));
  EXPECT_EQ(boxes_.Boxes().back().text, "This TCF file has no 3D data.\n");
  EXPECT_FALSE(
      reader.OpenFile(Write(R"({"3D": {"size": [3, 2, 1], "frames": [4], "data_count": 2}})")));
  EXPECT_EQ(boxes_.Boxes().back().text, "This TCF file has no 3D data.\n");
  EXPECT_FALSE(reader.OpenFile(Write(R"({"3D": {"size": [0, 2, 1]}})")));
  EXPECT_TRUE(log_.Contains("SizeX is missing or not positive"));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
  EXPECT_FALSE(OpenTCF(folder_.Path("cells.tcf")).Valid());
}

// Opens the RI image of a file that holds both.
std::string RefusalOfTCFOpen(const std::string& path) {
  TCFReader reader;
  EXPECT_FALSE(reader.OpenFile(path, TCFReader::Image::RI));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
  return reader.GetRefusal();
}

// A ScalarType the samples are not of is refused naming both: read as the
// type it names, samples of another would be clipped or wrapped.
TEST_F(TCFReaderTest, AScalarTypeTheSamplesAreNotOfIsRefused) {
  const struct {
    const char* recipe;
    const char* cause;
  } cases[] = {
      {R"({"3D": {"size": [3, 2, 2], "scalar_type": 1, "dtype": "u2"}})",
       "/Data/3D/000000 holds 16-bit unsigned integer samples, not the 8-bit unsigned integer ones its "
       "ScalarType 1 names"},
      {R"({"3D": {"size": [3, 2, 2], "scalar_type": 0, "dtype": "f4"}})",
       "/Data/3D/000000 holds 32-bit float samples, not the 16-bit unsigned integer ones its ScalarType 0 names"},
      {R"({"3D": {"size": [3, 2, 2], "scalar_type": 0, "dtype": "i2"}})",
       "/Data/3D/000000 holds 16-bit signed integer samples, not the 16-bit unsigned integer ones its "
       "ScalarType 0 names"},
  };
  for (const auto& typeCase : cases) {
    SCOPED_TRACE(typeCase.recipe);
    voxel_fixtures::ExpectRefused(Write(typeCase.recipe), typeCase.cause, RefusalOfTCFOpen);
  }
}

// A file cut short anywhere is refused before a volume is reported, with
// the bytes it holds and the bytes its superblock promises, whichever image
// is chosen; the conversion's input gives the user that cause, naming the
// file. The whole file opens without a warning.
TEST_F(TCFReaderTest, FilesCutShortAreRefusedWithBothByteCounts) {
  const std::string whole = Write(kBoth);
  voxel_fixtures::ExpectCutCopiesRefused(whole, folder_.Path("cut.tcf"), RefusalOfTCFOpen,
                                         int(TCFReader::Image::FL));
  const LogCapture wholeLog;
  VolumeInput input;
  input.SetTCFImage(int(TCFReader::Image::FL));
  ASSERT_TRUE(input.Open(whole, false, false)) << input.GetError();
  EXPECT_EQ(input.GetProvider().GetChannelsCount(), 3);
  EXPECT_FALSE(wholeLog.Contains("W:") || wholeLog.Contains("E:")) << wholeLog.Text();
}

// The samples a frame's data set claims are checked against the file at
// the open: contiguous samples that reach past the end of a file whose
// superblock agrees with its length are refused as truncated, a data set
// whose chunks need a filter the HDF5 library lacks as not supported, and
// one smaller than the image by its size.
TEST_F(TCFReaderTest, DataSetsThatCannotBeReadWholeAreRefusedByCause) {
  const std::string cutLast = Write(
      R"({"3D": {"size": [40, 30, 20], "frames": [0, 1], "scalar_type": 0}, "cut_last": true})",
      "past-the-end.tcf");
  // Half of frame 1's 40 x 30 x 20 16-bit samples is cut.
  voxel_fixtures::ExpectRefusedAsShort(cutLast, 24000, RefusalOfTCFOpen);
  voxel_fixtures::ExpectRefused(
      Write(R"({"3D": {"size": [6, 5, 4], "scalar_type": 0}, "missing_filter": true})", "lz4.tcf"),
      "/Data/3D/000000: HDF5 filter 32004 is not supported", RefusalOfTCFOpen);
  // Data sets smaller than the size the group states would leave voxels of
  // the image without samples.
  voxel_fixtures::ExpectRefused(
      Write(R"({"3D": {"size": [6, 5, 4], "dims": [2, 5, 6], "scalar_type": 0}})", "small.tcf"),
      "/Data/3D/000000 holds 6 x 5 x 2 voxels (x, y, z), fewer than the 6 x 5 x 4 of the image",
      RefusalOfTCFOpen);
}

// An attribute the image is read by holds one number: one holding several
// (read whole, it would overrun the one value it is read into) is refused
// by name.
TEST_F(TCFReaderTest, AttributesOfSeveralValuesAreRefusedByName) {
  const struct {
    const char* arrays;
    const char* cause;
  } cases[] = {
      {R"(["SizeY"])", "the TCF attribute SizeY holds 16 values, not one"},
      {R"(["ResolutionZ"])", "the TCF attribute ResolutionZ holds 16 values, not one"},
      {R"(["DataCount"])", "the TCF attribute DataCount holds 16 values, not one"},
      {R"(["ScalarType"])", "the TCF attribute ScalarType holds 16 values, not one"},
  };
  for (const auto& attributeCase : cases) {
    SCOPED_TRACE(attributeCase.arrays);
    voxel_fixtures::ExpectRefused(
        Write(std::string(R"({"3D": {"size": [6, 5, 4], "scalar_type": 0, "arrays": )") + attributeCase.arrays +
              "}}"),
        attributeCase.cause, RefusalOfTCFOpen);
  }
  voxel_fixtures::ExpectRefused(
      Write(R"({"3DFL": {"size": [6, 5, 4], "scalar_type": 0, "channels": 2, "groups": [0, 1],
                         "arrays": ["Channels"]}})"),
      "the TCF attribute Channels holds 16 values, not one", RefusalOfTCFOpen);
}

// Damaged files that crash the HDF5 library, or make it allocate what a
// damaged header claims, fail the open or the read (and every read after
// it); the reader then opens a sound file.
TEST_F(TCFReaderTest, FilesThatBreakTheHDF5LibraryAreRefusedAndTheEngineGoesOn) {
  struct Case {
    const char* input;
    bool opens;
    const char* cause;
  };
  const Case cases[] = {
      {"c744318be85b4cb0ae22394140f47a848ff8c5dc", false, "stopped by signal"},
      {"b96b6526c33253c6865218a31677256fcd033408", true,
       "ended asking for more memory than the request allows"},
  };
  TCFReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string path = folder_.Path("damaged.tcf");
    boost::filesystem::copy_file(std::string(VELQUOR_FUZZ_REGRESSIONS) + "/tcf/" + c.input, path,
                                 boost::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(reader.OpenFile(path), c.opens);
    const glm::ivec3 plane(reader.GetSize().x, reader.GetSize().y, 1);
    const glm::ivec3 last(0, 0, reader.GetSize().z - 1);
    if (c.opens) {
      EXPECT_FALSE(reader.ReadBlock(last, plane, reader.GetFrameCount() - 1).Valid());
    } else {
      EXPECT_EQ(boxes_.Boxes().back().text, "Failed to open TCF file\n");
      EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
    }
    EXPECT_TRUE(log_.Contains("The TCF reader for " + path)) << log_.Text();
    EXPECT_TRUE(log_.Contains(c.cause)) << log_.Text();
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), plane, 0).Valid());
  }
  boxes_.QueueAnswers({MESSAGEBOX_ANSWER_NO});  // "RI"
  ASSERT_TRUE(reader.OpenFile(Write(kBoth)));
  ExpectBox(reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 1), glm::ivec3(0), 1, {0},
            glm::ivec3(6, 5, 4), 2, false, 500);
}

TEST_F(TCFReaderTest, ConvertTakesTCFFilesWithTheImageChosen) {
  const std::string path = Write(kBoth);
  VolumeInput input;
  input.SetTCFImage(int(TCFReader::Image::RI));
  ASSERT_TRUE(input.Open(path, false, false)) << input.GetError();
  EXPECT_EQ(DescribeVolumeInput(path, input.GetProvider()),
            "TCF, 16-bit integer samples, 1 channel, 2 frames, voxel 0.5 x 0.25 x 2 \u00B5m");
  voxel_fixtures::ExpectConversionMatchesSource(input.GetProvider(), folder_.Path("projects"),
                                                "\u03BCm");
  input.SetTCFImage(int(TCFReader::Image::FL));
  ASSERT_TRUE(input.Open(path, false, false)) << input.GetError();
  EXPECT_EQ(input.GetProvider().GetChannelsCount(), 3);
}

}  // namespace
