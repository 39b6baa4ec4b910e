/*
 * Builds small LIF files from editable descriptions, writes them to a temporary folder and
 * compares what LIFReader reports and reads with numbers worked out by hand. Image gives the
 * shape, Filled gives memory blocks whose samples follow from a seed and an index, and Write puts
 * the file where OpenFile finds it. A test then reads a plane or box and compares a sample with
 * Wrapped(Sample(seed, k)), where k is the position the layout under test must lead to. Damaged
 * and shortened files go the same way, but must leave a refusal text and a size of zero. The last
 * test writes fuzz seeds instead of checking the reader.
 */
#include "foundation/voxels/readers/microscopy/lifreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "foundation/voxels/conversioncheck.h"
#include "foundation/voxels/filecuts.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/liffixture.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "foundation/voxels/volumefixturescripts.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using voxel_fixtures::LifChannel;
using voxel_fixtures::LifDimension;
using voxel_fixtures::LifFixture;
using voxel_fixtures::LifMemoryBlock;
using voxel_fixtures::SampleAt;
using voxel_fixtures::TempFolder;
using voxel_fixtures::TruncationText;

namespace {

// Sample k of a memory block: distinct within the small images here,
// `seed` tells blocks apart.
uint32_t Sample(int seed, uint64_t k) { return uint32_t(k * 7 + seed * 13); }

// A block of `count` samples of `bytes` bytes holding Sample.
LifMemoryBlock Filled(int seed, uint64_t count, int bytes) {
  LifMemoryBlock block;
  // Bytes go in low byte first, so 12 samples of 2 bytes make a block of 24 bytes. A sample too
  // large for its width loses its high bits here, which is why expected values go through Wrapped.
  for (uint64_t k = 0; k < count; ++k)
    for (int b = 0; b < bytes; ++b) block.data.push_back(uint8_t(Sample(seed, k) >> (8 * b)));
  return block;
}

// The value a Sample has after being stored in `bytes` bytes: Sample(1, 4999) is 35006 and reads
// back as 190 from one byte. Four bytes need their own branch because shifting a 32-bit one by 32
// is undefined.
double Wrapped(uint32_t value, int bytes) {
  return bytes == 4 ? value : value % (1u << (8 * bytes));
}

// Axes 1, 2 and 3 are x, y and z with total lengths of 1, 2 and 3 micrometres, so a mixed-up axis
// shows in the voxel size. The -1 leaves "BytesInc" unstated, and the empty string leaves the unit
// unstated. No blocks are added: the caller must supply them to match the shape, channels and
// frames.
LifFixture Image(int w, int h, int d, int channels = 1, int resolution = 8) {
  LifFixture fixture;
  fixture.channels.assign(size_t(channels), LifChannel{resolution});
  fixture.dimensions = {{1, w, "1e-06", -1, ""}, {2, h, "2e-06", -1, ""}, {3, d, "3e-06", -1, ""}};
  return fixture;
}

class LIFReaderTest : public testing::Test {
 protected:
  // Calls without a name overwrite the same image.lif within a test. The hostile header test
  // relies on this when it opens that path a second time through OpenLIF.
  std::string Write(const LifFixture& fixture, const std::string& name = "image.lif") {
    const std::string path = folder_.Path(name);
    voxel_fixtures::WriteBytes(path, fixture.Bytes());
    return path;
  }
  // Reads one whole x-y plane. The extent comes from the reader, so the file must have been opened
  // before.
  static Raster ReadPlane(LIFReader& reader, int z, int frame = 0) {
    const glm::ivec3 size = reader.GetSize();
    return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
  }

  // googletest builds a new fixture object for each test, so neither files nor log lines carry
  // over from one test to the next.
  TempFolder folder_;
  LogCapture log_;
};

// The empty block comes first on purpose: if it counted as a frame, frame 0 would have no samples
// and frame 1 would show the data of seed 1.
TEST_F(LIFReaderTest, EmptyBlocksGetNoIndexAndFramesFollowTheBlocks) {
  for (int version : {1, 2}) {
    // One plane of 50 x 100 one-byte samples is 5000 bytes, exactly the size of the two filled
    // blocks.
    LifFixture fixture = Image(50, 100, 1);
    fixture.version = version;
    fixture.timeStamps = 2;
    fixture.blocks = {LifMemoryBlock{}, Filled(1, 5000, 1), Filled(2, 5000, 1)};
    LIFReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(fixture))) << version;
    EXPECT_EQ(reader.GetFrameCount(), 2);
    for (int frame = 0; frame < 2; ++frame) {
      const Raster plane = ReadPlane(reader, 0, frame);
      // Pixel (7, 3) is sample 3 * 50 + 7 = 157. Frame 0 holds seed 1 and gives 1112, stored as
      // 88; frame 1 holds seed 2 and gives 101, so swapped frames are noticed.
      EXPECT_EQ(SampleAt(plane, 7, 3, 0), Wrapped(Sample(frame + 1, 3 * 50 + 7), 1)) << version;
      EXPECT_EQ(SampleAt(plane, 49, 99, 0), Wrapped(Sample(frame + 1, 4999), 1)) << version;
    }
    // A frame without a block is refused, not read from elsewhere.
    EXPECT_FALSE(ReadPlane(reader, 0, 2).Valid());
  }
}

// Of a file of several images the first is read, from its block, and the
// others are named in a warning; a file of one image warns of nothing.
TEST_F(LIFReaderTest, TheFirstImageIsReadAndTheOthersNamed) {
  // `others` are the images after the first one, and a null `warning` means that the open must log
  // no warning at all.
  const struct {
    std::vector<std::string> others;
    const char* warning;
  } cases[] = {
      {{}, nullptr},
      {{"second"}, "the LIF file holds 2 images; \"image\" is read and \"second\" is left out"},
      {{"b", "c"}, "the LIF file holds 3 images; \"image\" is read and \"b\", \"c\" are left out"},
  };
  for (const auto& imagesCase : cases) {
    SCOPED_TRACE(imagesCase.others.size());
    // A capture for this case alone: the check for no warning at the end must not depend on what
    // other cases logged.
    const LogCapture log;
    LifFixture fixture = Image(4, 3, 1);
    fixture.otherImages = imagesCase.others;
    // The loop includes the upper bound because the first image needs a block too. Seeds start at
    // 1, so the last sample is 90 in the first image's block but 103 in the second's, and reading
    // the wrong block fails the comparison.
    for (size_t image = 0; image <= imagesCase.others.size(); ++image)
      fixture.blocks.push_back(Filled(int(image) + 1, 12, 1));
    const std::string path = Write(fixture);
    LIFReader reader;
    ASSERT_TRUE(reader.OpenFile(path));
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_EQ(SampleAt(ReadPlane(reader, 0), 3, 2, 0), Wrapped(Sample(1, 11), 1));
    if (imagesCase.warning != nullptr)
      EXPECT_TRUE(log.Contains("W:") && log.Contains(path + ": " + imagesCase.warning)) << log.Text();
    else
      EXPECT_FALSE(log.Contains("W:")) << log.Text();
  }
}

// Checks the metadata first, with a length of zero on the z axis, and then how the stated bits per
// sample map to a data type and a width in bytes.
TEST_F(LIFReaderTest, GeometryVoxelSizeAndSampleTypes) {
  LifFixture fixture = Image(1024, 1, 1);
  fixture.dimensions[0].length = "3.6e-04";
  fixture.dimensions[2].length = "0";
  fixture.blocks = {Filled(0, 1024, 1)};
  LIFReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(1024, 1, 1));
  // 3.6e-04 m over 1024 pixels, stated in nm as the smaller of x and y is
  // below a micrometre.
  EXPECT_EQ(reader.GetVoxelUnit(), "nm");
  EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().x, 351.5625f);
  // The y length of 2e-06 m lies on a single pixel, hence 2000 nm. It stays in nanometres although
  // it exceeds a micrometre, because the three axes share one unit.
  EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().y, 2000.0f);
  EXPECT_EQ(reader.GetVoxelDimensions().z, 1.0f);  // a zero length
  EXPECT_EQ(reader.GetFrameCount(), 1);
  EXPECT_FALSE(reader.HasSupportOfArbitraryReads());

  // `resolution` is the bit count stated in the file, `bytes` the width at which the samples are
  // stored.
  struct Case {
    int resolution;
    ProjectIO::DataType type;
    int bytes;
  };
  // Twelve bits have no type of their own: they occupy two bytes and are reported as UINT16, the
  // same as sixteen.
  for (const Case& c : {Case{8, ProjectIO::UINT8, 1}, Case{12, ProjectIO::UINT16, 2},
                        Case{16, ProjectIO::UINT16, 2}, Case{32, ProjectIO::UINT32, 4}}) {
    LifFixture typed = Image(6, 2, 1, 1, c.resolution);
    typed.blocks = {Filled(4, 12, c.bytes)};
    LIFReader typedReader;
    ASSERT_TRUE(typedReader.OpenFile(Write(typed))) << c.resolution;
    EXPECT_EQ(typedReader.GetDataType(), c.type) << c.resolution;
    // Pixel (5, 1) is sample 1 * 6 + 5 = 11, the last one. Its value 77 + 52 = 129 fits any of the
    // widths, so a failure here points to a wrong step in bytes rather than to lost bits.
    EXPECT_EQ(SampleAt(ReadPlane(typedReader, 0), 5, 1, 0), Wrapped(Sample(4, 11), c.bytes))
        << c.resolution;
  }
}

// Leica states lengths in metres ("Unit" "m", or no unit): the sizes a
// project shows and measures with must carry their unit, not be metres
// read as a unitless number (a 0.35 um pixel as 3.5e-07 "voxels").
TEST_F(LIFReaderTest, VoxelSizesCarryTheirUnit) {
  // `x`, `y` and `z` are total lengths as the file states them, `unit` goes with them, and `size`
  // and `stated` are the voxel size and unit expected back.
  struct Case {
    const char* what;
    std::string x, y, z, unit;
    glm::vec3 size;
    std::string stated;
  };
  // The image is 4 x 4 x 2, so lengths are divided by 4, 4 and 2: 1.4e-06 m over 4 pixels is 350
  // nm and 2e-06 m over 2 planes is 1000 nm. With a unit that is no length, the quotients stay
  // unscaled and the unit is empty. A depth of zero gives a z size of 1 in the chosen unit.
  const Case cases[] = {
      {"confocal pixels in metres", "1.4e-06", "1.4e-06", "2e-06", "m", {350.0f, 350.0f, 1000.0f}, "nm"},
      {"no unit attribute is metres", "1.4e-06", "1.4e-06", "2e-06", "", {350.0f, 350.0f, 1000.0f}, "nm"},
      {"micrometre pixels", "8e-06", "1.2e-05", "8e-06", "m", {2.0f, 3.0f, 4.0f}, "\xB5m"},
      {"a unit of the file's own", "8", "12", "8", "um", {2.0f, 3.0f, 4.0f}, "\xB5m"},
      {"millimetre pixels", "0.008", "0.008", "0.01", "m", {2.0f, 2.0f, 5.0f}, "mm"},
      {"one plane without a depth", "8e-06", "8e-06", "0", "m", {2.0f, 2.0f, 1.0f}, "\xB5m"},
      {"a unit that is no length", "8", "12", "8", "s", {2.0f, 3.0f, 4.0f}, ""},
  };
  for (const Case& c : cases) {
    LifFixture fixture = Image(4, 4, 2);
    // Pointers let the loop treat the three separately named strings as one indexed list.
    const std::string* lengths[] = {&c.x, &c.y, &c.z};
    for (int axis = 0; axis < 3; ++axis) {
      fixture.dimensions[size_t(axis)].length = *lengths[axis];
      fixture.dimensions[size_t(axis)].unit = c.unit;
    }
    fixture.blocks = {Filled(0, 4 * 4 * 2, 1)};
    LIFReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(fixture))) << c.what;
    EXPECT_EQ(reader.GetVoxelUnit(), c.stated) << c.what;
    // The tolerance is relative, one part in ten thousand, since the lengths pass through decimal
    // text and a change of unit before they become floats.
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(reader.GetVoxelDimensions()[axis], c.size[axis], 1e-4f * c.size[axis]) << c.what << " " << axis;
  }
}

// File rows are packed at 1023 bytes while raster rows take 1024, so the reader has to place rows
// one by one. A single copy of the plane would shift row 1 by one byte and row 2 by two.
TEST_F(LIFReaderTest, RowsOfAnOddWidthLandInThePaddedRows) {
  LifFixture fixture = Image(1023, 3, 2);
  fixture.blocks = {Filled(5, 1023 * 3 * 2, 1)};
  LIFReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  const Raster plane = ReadPlane(reader, 1);
  // Stops the test if the raster has no padding, as the comparisons below would then prove nothing
  // about it.
  ASSERT_EQ(plane.GetScanLineSizeAligned(), 1024u);
  // Plane 1 starts at sample 1023 * 3 = 3069. The columns are the first two and the last, where a
  // shifted row or a lost end shows.
  for (int y = 0; y < 3; ++y)
    for (int x : {0, 1, 1022})
      EXPECT_EQ(SampleAt(plane, x, y, 0), Wrapped(Sample(5, 1023 * 3 + y * 1023 + x), 1));
}

TEST_F(LIFReaderTest, ChannelLayouts) {
  // Channel-major without "BytesInc": channel i after i whole stacks.
  LifFixture major = Image(4, 3, 2, 2, 16);
  // Two channels of 4 x 3 x 2 samples make 48, stored at two bytes each.
  major.blocks = {Filled(6, 4 * 3 * 2 * 2, 2)};
  LIFReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(major)));
  EXPECT_EQ(reader.GetChannelsCount(), 2);
  const Raster plane = ReadPlane(reader, 1);
  ASSERT_EQ(plane.GetDataType(), Raster::RG16);
  // In plane 1, pixel (3, 2) is sample 12 + 8 + 3 = 23 of its channel, and the second channel
  // starts 24 samples later, giving 47. The latter's value is 407, so the high byte matters too.
  EXPECT_EQ(SampleAt(plane, 3, 2, 0, 0), Wrapped(Sample(6, 12 + 2 * 4 + 3), 2));
  EXPECT_EQ(SampleAt(plane, 3, 2, 0, 1), Wrapped(Sample(6, 24 + 12 + 2 * 4 + 3), 2));

  // Interleaved samples through "BytesInc": x steps over both channels.
  LifFixture interleaved = Image(4, 3, 1, 2, 8);
  // The steps describe pairs: the channels lie at bytes 0 and 1, the next pixel is 2 bytes on, and
  // the next row 4 * 2 = 8 bytes on.
  interleaved.channels[0].bytesInc = 0;
  interleaved.channels[1].bytesInc = 1;
  interleaved.dimensions[0].bytesInc = 2;
  interleaved.dimensions[1].bytesInc = 8;
  interleaved.blocks = {Filled(7, 24, 1)};
  // The same reader opens a second file here and a third below, so OpenFile must replace the whole
  // state of the file before.
  ASSERT_TRUE(reader.OpenFile(Write(interleaved)));
  const Raster mixed = ReadPlane(reader, 0);
  // Pixel (3, 1) starts at byte 8 + 3 * 2 = 14, so the two channels are bytes 14 and 15.
  EXPECT_EQ(SampleAt(mixed, 3, 1, 0, 0), Wrapped(Sample(7, 8 + 6), 1));
  EXPECT_EQ(SampleAt(mixed, 3, 1, 0, 1), Wrapped(Sample(7, 8 + 7), 1));

  // Six channels: four read, in selection order when chosen.
  LifFixture six = Image(2, 2, 1, 6);
  // Six channels of 2 x 2 one-byte samples fill the 24 bytes, 4 to a channel.
  six.blocks = {Filled(8, 24, 1)};
  const std::string sixPath = Write(six, "six.lif");
  ASSERT_TRUE(reader.OpenFile(sixPath));
  EXPECT_EQ(reader.GetFileChannelCount(), 6);
  EXPECT_EQ(reader.GetChannelsCount(), 4);
  EXPECT_TRUE(log_.Contains("W:") &&
              log_.Contains(sixPath + ": the image has 6 channels; the first four are read and channels 4 to 5 are "
                                      "left out"))
      << log_.Text();
  // Channel 5 is among those left out by default but can still be chosen. Its samples start at 5 *
  // 4 = 20, so the last pixel is sample 23.
  reader.SetIncludedChannels({5});
  EXPECT_EQ(SampleAt(ReadPlane(reader, 0), 1, 1, 0), Wrapped(Sample(8, 5 * 4 + 3), 1));
}

TEST_F(LIFReaderTest, ATimeDimensionGivesTheFramesOfOneBlock) {
  LifFixture fixture;
  // Axis 4 is time, with a step of 6 bytes, the size of one 3 x 2 plane. No z axis is given, which
  // must read as a depth of 1.
  fixture.dimensions = {{1, 3, "1e-06", 1, ""}, {2, 2, "1e-06", 3, ""}, {4, 5, "10", 6, ""}};
  fixture.blocks = {Filled(9, 30, 1)};
  LIFReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(3, 2, 1));
  EXPECT_EQ(reader.GetFrameCount(), 5);
  // Frame 4 starts at byte 4 * 6 = 24 and pixel (2, 1) is 5 further, the last of the 30 bytes.
  EXPECT_EQ(SampleAt(ReadPlane(reader, 0, 4), 2, 1, 0), Wrapped(Sample(9, 24 + 5), 1));
}

TEST_F(LIFReaderTest, BoxesOtherThanAPlaneReadWithinTheImage) {
  LifFixture fixture = Image(5, 4, 3);
  fixture.blocks = {Filled(3, 60, 1)};
  LIFReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  // The box starts inside the 5 x 4 x 3 image and reaches past it on all three axes. Such a read
  // is valid: voxels inside are filled and the rest are zero.
  const Raster box = reader.ReadBlock(glm::ivec3(3, 2, 1), glm::ivec3(4, 4, 4), 0);
  ASSERT_TRUE(box.Valid());
  // Box voxel (1, 1, 1) is image voxel (4, 3, 2), the last of 60. It reads as 196, which cannot be
  // confused with the zero fill.
  EXPECT_EQ(SampleAt(box, 1, 1, 1), Wrapped(Sample(3, 2 * 20 + 3 * 5 + 4), 1));
  EXPECT_EQ(SampleAt(box, 2, 1, 1), 0.0);  // x 5 is outside
  EXPECT_EQ(SampleAt(box, 0, 0, 3), 0.0);  // z 4 is outside
}

TEST_F(LIFReaderTest, HostileHeadersFailTheOpenWithOneClearError) {
  // `apply` changes one thing in a fixture that is otherwise valid, and `message` is a part of the
  // refusal that this change must cause.
  struct Damage {
    const char* name;
    std::function<void(LifFixture&)> apply;
    const char* message;
  };
  const std::vector<Damage> damages = {
      {"negative block size", [](LifFixture& f) { f.blocks[0].sizeOverride = -5000; },
       "claims a negative size"},
      {"block size past the end", [](LifFixture& f) { f.blocks[0].sizeOverride = 1 << 30; },
       "truncated: it ends at byte"},
      {"negative description", [](LifFixture& f) { f.blocks[0].descriptionChars = -4; },
       "claims a negative size"},
      {"header length", [](LifFixture& f) { f.headerLengthOverride = 1 << 30; },
       "truncated: it ends at byte"},
      {"short header length", [](LifFixture& f) { f.headerLengthOverride = 4; },
       "the LIF header claims 4 bytes, fewer than its own fields"},
      {"version", [](LifFixture& f) { f.version = 3; },
       "LIF version 3 is not supported (1 and 2 are)"},
      {"mosaic tiles",
       [](LifFixture& f) { f.dimensions.push_back({10, 4, "1e-06", -1, ""}); },
       "LIF images along dimension 10 are not supported (x, y, z and time are)"},
      {"no channels", [](LifFixture& f) { f.channels.clear(); }, "has no channels"},
      {"8- and 16-bit channels",
       [](LifFixture& f) { f.channels = {LifChannel{8}, LifChannel{12}}; },
       "LIF channels of different sample sizes are not supported"},
      {"no elements", [](LifFixture& f) { f.dimensions[1].elements = 0; }, "0 elements on axis 1"},
      // Three frames, two blocks: a file cut where a block ends.
      {"more frames than blocks", [](LifFixture& f) { f.timeStamps = 3; },
       "truncated: it ends at byte"},
      {"block too small", [](LifFixture& f) { f.dimensions[0].elements = 50; },
       "its memory block holds 24"},
      {"huge step", [](LifFixture& f) { f.dimensions[2].bytesInc = int64_t(1) << 62; },
       "more than the file holds"},
      {"far channel", [](LifFixture& f) { f.channels[0].bytesInc = int64_t(1) << 40; },
       "its memory block holds"},
  };
  // A fixture is built anew for each damage, with two frames of 4 x 3 x 2 = 24 bytes in two
  // blocks. Thus 50 elements along x would need 300 bytes from a block of 24.
  for (const Damage& damage : damages) {
    LifFixture fixture = Image(4, 3, 2);
    fixture.timeStamps = 2;
    fixture.blocks = {Filled(1, 24, 1), Filled(2, 24, 1)};
    damage.apply(fixture);
    LogCapture log;
    LIFReader reader;
    EXPECT_FALSE(reader.OpenFile(Write(fixture))) << damage.name;
    EXPECT_THAT(reader.GetRefusal(), HasSubstr(damage.message)) << damage.name;
    EXPECT_TRUE(log.Contains(damage.message)) << damage.name << ": " << log.Text();
    // A refused open must leave no geometry behind, or a caller could start reading from it.
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << damage.name;
    // The opener keeps the reader, and with it the cause.
    const DataProvider opened = OpenLIF(folder_.Path("image.lif"));
    EXPECT_EQ(opened.GetSize(), glm::ivec3(0)) << damage.name;
    // The cause is reached through the OpenRefusal interface, without naming the concrete reader
    // type.
    const auto* refusal = dynamic_cast<const OpenRefusal*>(opened.GetReader().get());
    ASSERT_NE(refusal, nullptr);
    EXPECT_THAT(refusal->GetRefusal(), HasSubstr(damage.message)) << damage.name;
  }
  // A dimension of one element along another axis changes nothing.
  LifFixture single = Image(4, 3, 1);
  // The same axis 10 is refused above with 4 elements. With one element it adds no samples, so the
  // image opens without a warning.
  single.dimensions.push_back({10, 1, "0", -1, ""});
  single.blocks = {Filled(1, 12, 1)};
  LIFReader singleReader;
  EXPECT_TRUE(singleReader.OpenFile(Write(single)));
  // This check has to come before the next open, which puts a warning into the same log.
  EXPECT_FALSE(log_.Contains("W: ")) << log_.Text();
  // A wrong test value is only a warning, given once.
  LifFixture fixture = Image(4, 3, 1);
  fixture.testValue = 0x71;
  fixture.blocks = {Filled(1, 12, 1)};
  LIFReader reader;
  EXPECT_TRUE(reader.OpenFile(Write(fixture)));
  EXPECT_TRUE(log_.Contains("W: Incorrect test byte read before header of LIF file."))
      << log_.Text();
  // The refusal stays empty after a successful open, even one that warned.
  EXPECT_EQ(reader.GetRefusal(), "");
}

// Every prefix of a valid file is refused as cut short at its own length,
// in the header, the XML, a block's fields, its description, its data or
// where a block ends.
TEST_F(LIFReaderTest, TruncatedAtEveryOffsetIsRefusedAsTruncated) {
  // Each frame needs 4 * 3 * 2 * 2 = 48 bytes, the exact block size, so no byte at the end of the
  // file is spare.
  LifFixture fixture = Image(4, 3, 2, 2);
  fixture.timeStamps = 2;
  fixture.blocks = {Filled(1, 48, 1), Filled(2, 48, 1)};
  const std::vector<uint8_t> bytes = fixture.Bytes();
  const std::string path = folder_.Path("cut.lif");
  // Runs from an empty file to one missing a single byte; the complete file is left out because it
  // would open.
  for (size_t length = 0; length < bytes.size(); ++length) {
    voxel_fixtures::WritePrefix(path, bytes, length);
    LogCapture log;
    LIFReader reader;
    EXPECT_FALSE(reader.OpenFile(path)) << length;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << length;
    EXPECT_THAT(reader.GetRefusal(),
                testing::StartsWith("the file is truncated: it ends at byte " +
                                    std::to_string(length) + "; the header promises "))
        << length;
  }
}

// Where a file ends says what its header promised beyond that end.
TEST_F(LIFReaderTest, ACutNamesTheBytesTheHeaderPromises) {
  LifFixture fixture = Image(4, 3, 2);
  fixture.timeStamps = 2;
  fixture.blocks = {Filled(1, 24, 1), Filled(2, 24, 1)};
  const std::vector<uint8_t> bytes = fixture.Bytes();
  // The XML follows 13 bytes of fixed fields and is stored as UTF-16, two bytes a character.
  const size_t xmlEnd = 13 + 2 * fixture.Xml().size();
  // Test value, length, test byte, 8-byte size, test byte, description
  // length; then 3 UTF-16 characters of description.
  const size_t head = 22, description = 6, block = head + description + 24;
  // Guards the arithmetic below: with blocks of 22 + 6 + 24 = 52 bytes the file must be 104 bytes
  // longer than its XML end. If the writer's layout changes, this fails before the offsets
  // mislead.
  ASSERT_EQ(bytes.size(), xmlEnd + 2 * block);
  // Each entry gives a name, the length the file is cut to and the byte count the header promises.
  // The promise reaches as far as the fields already read allow, so a block whose fields are cut
  // off counts 22 + 24 = 46 bytes, without its description.
  const std::vector<voxel_fixtures::FileCut> cuts = {
      {"in the first fields", 7, 13},
      {"in the XML", 13 + 40, xmlEnd},
      {"in a block's fields", xmlEnd + 10, xmlEnd + head},
      {"in a description", xmlEnd + head + 2, xmlEnd + block},
      {"in a block's data", xmlEnd + block + head + description + 5, xmlEnd + 2 * block},
      // Where the first block ends: the second frame's block is missing,
      // at least its fields and its frame.
      {"between blocks", xmlEnd + block, xmlEnd + block + head + 24},
      {"after the XML", xmlEnd, xmlEnd + 2 * (head + 24)},
  };
  const std::string path = folder_.Path("cut.lif");
  voxel_fixtures::ExpectCutsRefused<LIFReader>(path, bytes, cuts);
}

TEST_F(LIFReaderTest, ConvertTakesLIFFiles) {
  // The voxel size in the text below comes from these counts: 1000 / 7 = 142.857 nm, 2000 / 5 =
  // 400 nm and 3000 / 3 = 1000 nm.
  LifFixture fixture = Image(7, 5, 3, 2, 16);
  fixture.timeStamps = 2;
  fixture.blocks = {Filled(1, 7 * 5 * 3 * 2, 2), Filled(2, 7 * 5 * 3 * 2, 2)};
  const std::string path = Write(fixture);
  VolumeInput input;
  ASSERT_TRUE(input.Open(path, false, false)) << input.GetError();
  EXPECT_EQ(
      DescribeVolumeInput(path, input.GetProvider()),
      "Leica LIF, 16-bit integer samples, 2 channels, 2 frames, voxel 142.857 x 400 x 1000 nm");
  // Goes beyond the description and runs a conversion, comparing its result with the source in
  // nanometres.
  voxel_fixtures::ExpectConversionMatchesSource(input.GetProvider(), folder_.Path("projects"), "nm");
}

// fuzz/make-corpus runs this with VELQUOR_FUZZ_SEEDS set to the corpus
// folder: the seeds of the LIF fuzz target come from this writer.
TEST(LIFFuzzSeeds, WritesTheSeedsWhenAsked) {
  const char* corpus = std::getenv("VELQUOR_FUZZ_SEEDS");
  // An ordinary test run leaves the variable unset and must write nothing outside its own folders.
  if (corpus == nullptr) GTEST_SKIP() << "set VELQUOR_FUZZ_SEEDS to the corpus folder";
  const std::filesystem::path folder = std::filesystem::path(corpus) / "lif";
  // Creates missing parents as well and accepts a folder that already exists, so the seeds can be
  // written again.
  std::filesystem::create_directories(folder);
  LifFixture stack = Image(6, 5, 3, 2, 16);
  stack.timeStamps = 2;
  // 6 * 5 * 3 * 2 = 180 samples fill one frame. The empty block in front gives the fuzzer a file
  // in which blocks and frames do not pair up one to one.
  stack.blocks = {LifMemoryBlock{}, Filled(1, 180, 2), Filled(2, 180, 2)};
  voxel_fixtures::WriteBytes((folder / "frames16.lif").string(), stack.Bytes());
  LifFixture interleaved = Image(4, 3, 1, 2, 8);
  // Version 1 and explicit byte steps lead this seed through other header fields than the first
  // one.
  interleaved.version = 1;
  interleaved.channels[0].bytesInc = 0;
  interleaved.channels[1].bytesInc = 1;
  interleaved.dimensions[0].bytesInc = 2;
  interleaved.dimensions[1].bytesInc = 8;
  interleaved.blocks = {Filled(7, 24, 1)};
  voxel_fixtures::WriteBytes((folder / "interleaved.lif").string(), interleaved.Bytes());
}

}  // namespace
