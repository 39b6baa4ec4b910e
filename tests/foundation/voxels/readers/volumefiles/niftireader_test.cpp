/*
 * Builds NIfTI images byte by byte in a temporary folder, opens them with the reader and compares
 * what it reports: size, sample type, display window, voxel values or the text of its refusal. A
 * test fills in a fixture of header fields and raw samples, turns it into a file, opens that file
 * and fetches planes back as typed samples. The header is laid out in the chosen version and byte
 * order, but the samples go in untouched, so a big-endian test has to swap its own. Message boxes
 * and log lines are captured for the length of a test, which lets tests check that an error was
 * shown once or not at all.
 */
#include "foundation/voxels/readers/volumefiles/niftireader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/readers/openers.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::Counting;
using voxel_fixtures::TempFolder;

namespace {

// These are the datatype codes stored in the header, not widths: kInt16 is 4 while its bitpix is
// 16. Nothing derives one from the other, so a test that changes the datatype must set bitpix to
// match.
constexpr int kBinary = 1, kUInt8 = 2, kInt16 = 4, kInt32 = 8, kFloat32 = 16, kComplex64 = 32, kFloat64 = 64,
              kRGB24 = 128, kInt8 = 256, kUInt16 = 512, kInt64 = 1024;

// A single-file NIfTI image written by hand: the NIfTI-1 header (348 bytes)
// or the NIfTI-2 one (540 bytes), four bytes of extension flags, then the
// samples exactly as given (in the file's byte order).
struct NiftiFixture {
  // 1 selects the 348-byte layout; any other value is written as the 540-byte one.
  int version = 1;
  // The first dimension varies fastest in the samples. Up to seven extents are written, and slots
  // past the end of this list are stored as 1. The default image has 4 x 3 x 2 = 24 one-byte
  // samples, which is why tests that keep it supply 24 bytes.
  std::vector<int64_t> dims{4, 3, 2};
  // Kept apart from dims so that a header can claim a count its extents do not bear out.
  std::optional<int64_t> dimCount;  // the stored dimension count, else the number of dims
  int datatype = kUInt8;
  int bitpix = 8;
  glm::vec3 pixdim{1.0f};
  int units = 2;  // mm
  // A slope of 0 means no scaling at all, whatever the intercept, so the defaults leave samples as
  // they are.
  double slope = 0.0, intercept = 0.0;
  // Two equal values, such as these zeros, count as no calibration range.
  double calMin = 0.0, calMax = 0.0;
  // Affects the header's numbers alone; data must already be in the same order.
  bool bigEndian = false;
  std::vector<uint8_t> data;

  // The samples begin right after the four zero extension bytes, at 352 or 544. Their length is
  // not checked against the dimensions, so a fixture can promise more samples than it holds, as
  // the damaged-header cases do.
  std::vector<uint8_t> Bytes() const {
    const size_t header = version == 1 ? 348 : 540;
    std::vector<uint8_t> bytes(header + 4, 0);
    // Writes as many bytes as the argument's type has, so the casts at the calls fix each field's
    // width; a wider type would run into the next field. The reversal assumes a little-endian
    // machine: int16_t 300 (0x012C) goes out as 2C 01, or as 01 2C when bigEndian is set.
    const auto put = [&](size_t at, auto value) {
      uint8_t raw[sizeof(value)];
      std::memcpy(raw, &value, sizeof(value));
      for (size_t b = 0; b < sizeof(value); ++b) {
        bytes[at + (bigEndian ? sizeof(value) - 1 - b : b)] = raw[b];
      }
    };
    // The spacings start in the second slot, so x lands at 76 + 4 = 80 in NIfTI-1 and at 104 + 8 =
    // 112 in NIfTI-2.
    const double pix[4] = {1.0, pixdim.x, pixdim.y, pixdim.z};
    if (version == 1) {
      put(0, int32_t(348));
      // The count has 16 bits here, so a larger one loses its upper part: 0xFF0004 would be stored
      // as 4. Counts that big need version 2.
      put(40, int16_t(dimCount.value_or(int64_t(dims.size()))));
      for (size_t i = 0; i < 7; ++i) put(42 + 2 * i, int16_t(i < dims.size() ? dims[i] : 1));
      put(70, int16_t(datatype));
      put(72, int16_t(bitpix));
      for (int i = 0; i < 8; ++i) put(76 + 4 * i, float(i < 4 ? pix[i] : 1.0));
      // 348 bytes of header plus 4 of extension flags; this version stores the offset of the
      // samples as a float.
      put(108, float(352));
      put(112, float(slope));
      put(116, float(intercept));
      // The maximum comes before the minimum in both layouts.
      put(124, float(calMax));
      put(128, float(calMin));
      // A single byte has no byte order, so it bypasses put.
      bytes[123] = uint8_t(units);
      // The fourth byte copied is the literal's terminating zero, which belongs to the magic.
      std::memcpy(bytes.data() + 344, "n+1", 4);
    } else {
      put(0, int32_t(540));
      // The length is given because the literal holds a zero in its middle, where a string copy
      // would stop. The magic is a run of bytes and stays the same in either byte order.
      std::memcpy(bytes.data() + 4, "n+2\0\r\n\032\n", 8);
      put(12, int16_t(datatype));
      put(14, int16_t(bitpix));
      // The count and extents are 64-bit in this version, so dimCount is stored whole, and each
      // extent takes 8 bytes from offset 24 on.
      put(16, dimCount.value_or(int64_t(dims.size())));
      for (size_t i = 0; i < 7; ++i) put(24 + 8 * i, int64_t(i < dims.size() ? dims[i] : 1));
      for (int i = 0; i < 8; ++i) put(104 + 8 * i, i < 4 ? pix[i] : 1.0);
      // 540 + 4, here as a 64-bit integer.
      put(168, int64_t(544));
      put(176, slope);
      put(184, intercept);
      put(192, calMax);
      put(200, calMin);
      // The units take four bytes in this layout, against one in NIfTI-1.
      put(500, int32_t(units));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  }
};

// GoogleTest constructs a new instance for each test, so files, log lines and boxes do not carry
// over from one test to the next, though they do add up across the loop passes inside one.
class NIFTIReaderTest : public testing::Test {
 protected:
  // Calls without a name share one path, so each pass of a loop replaces the previous file. A test
  // that compares several files must name them.
  std::string Write(const NiftiFixture& fixture, const std::string& name = "image.nii") {
    const std::string path = folder_.Path(name);
    voxel_fixtures::WriteBytes(path, fixture.Bytes());
    return path;
  }
  // Asks for the full width and height at depth 1, the shape the reader accepts. Neither z nor
  // frame is checked here, so tests can use it to ask for planes that do not exist.
  static Raster ReadPlane(IReader& reader, int z, int frame = 0) {
    const glm::ivec3 size = reader.GetSize();
    return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
  }
  // Copies count values from the start of the plane, so count must not exceed what the plane
  // holds. An invalid plane gives zeros, which lets the caller's comparison fail rather than read
  // through a bad pointer.
  template <typename T>
  static std::vector<T> Samples(const Raster& plane, size_t count) {
    std::vector<T> samples(count);
    if (plane.Valid()) std::memcpy(samples.data(), plane.GetData(), count * sizeof(T));
    return samples;
  }
  // Matches part of a box's text, so callers need not know the whole message.
  bool NotificationShown(const std::string& text) const {
    for (const auto& box : boxes_.Boxes()) {
      if (box.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Returns void because ASSERT_EQ leaves the function with a bare return. A failure ends this
  // helper but not the calling test, which goes on to open a file that may not be there.
  static void RunNiftiTool(const std::string& arguments) {
    const std::string command = std::string(VOXEL_NIFTI_TOOL) + " " + arguments + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(NIFTIReaderTest, HeaderGivesSizeTypeAndVoxelSizeThroughTheProvider) {
  for (int version : {1, 2}) {
    NiftiFixture fixture;
    fixture.version = version;
    fixture.dims = {16, 8, 5};
    fixture.pixdim = glm::vec3(0.5f, 0.5f, 2.0f);
    fixture.data = Counting(16 * 8 * 5);
    DataProvider provider = OpenNIFTI(Write(fixture));
    EXPECT_EQ(provider.GetSize(), glm::ivec3(16, 8, 5)) << version;
    EXPECT_EQ(provider.GetFrameCount(), 1) << version;
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT8) << version;
    EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::SingleChannel) << version;
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f)) << version;
    EXPECT_EQ(provider.GetVoxelUnit(), "mm") << version;
    // With 16 x 8 = 128 bytes a plane, the sample at x 2, y 1, z 3 has index 3 * 128 + 16 + 2 =
    // 402, which as a byte is 146. Three different extents make a mix-up of axes show.
    EXPECT_EQ(ReadPlane(provider, 3).GetScanLinePtr(1)[2], uint8_t(3 * 128 + 16 + 2)) << version;
  }
  // Opening a good file must not notify the user.
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(NIFTIReaderTest, TimeSeriesFramesFollowEachOtherAndSignedSamplesAreShifted) {
  for (int version : {1, 2}) {
    NiftiFixture fixture;
    fixture.version = version;
    fixture.dims = {2, 2, 3, 10};
    fixture.datatype = kInt16, fixture.bitpix = 16;
    for (int i = 0; i < 2 * 2 * 3 * 10; ++i) {
      // Each sample holds its own index, so a value read back tells where it came from; the first
      // one is negative to exercise the shift.
      const int16_t value = int16_t(i == 0 ? -2 : i);
      fixture.data.push_back(uint8_t(value)), fixture.data.push_back(uint8_t(value >> 8));
    }
    NIFTIReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(fixture))) << version;
    EXPECT_EQ(reader.GetFrameCount(), 10) << version;
    // Signed samples come out unsigned with 32768 added, which keeps their order. So 28 is
    // expected as 0x8000 + 28 and -2 as 32766, or 0x7FFE.
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16) << version;
    // Plane 1 of frame 2 starts at element (2 x 3 + 1) x 4 = 28.
    EXPECT_EQ(Samples<uint16_t>(ReadPlane(reader, 1, 2), 1)[0], 0x8000 + 28) << version;
    EXPECT_EQ(Samples<uint16_t>(ReadPlane(reader, 0, 0), 1)[0], 0x7FFE) << version;
  }
}

// Signed samples sit about the middle of their shifted range: a CT's -1000
// to 1000 at 16 bits is 31768 to 33768 of 65535, a flat grey box under the
// full window. The header's calibration range, or else the samples' own
// range, is the window the project opens with.
TEST_F(NIFTIReaderTest, TheWindowIsTheCalibrationRangeOrTheSignedSamplesRange) {
  struct Case {
    const char* name;
    int datatype, bitpix;
    double calMin, calMax;
    std::vector<int> values;
    // Without a value, the reader is expected to give an empty window string.
    std::optional<std::pair<double, double>> window;  // in stored (shifted) samples
  };
  // The shift is 32768 at 16 bits and 128 at 8: a calibration of -200 to 1200 becomes 32568 to
  // 33968, and bytes from -100 to 20 become 28 to 148. A calibration of 50 to 50 does not rise, so
  // the samples' -7 to 9 is used instead. Signed samples of a single value give no range, nor do
  // unsigned ones without calibration. Limits outside the type are clamped to 0 and 65535.
  const Case cases[] = {
      {"signed, no calibration", kInt16, 16, 0, 0, {-1000, 40, 1000}, std::pair{31768.0, 33768.0}},
      {"signed, calibrated", kInt16, 16, -200, 1200, {-1000, 40, 1000}, std::pair{32568.0, 33968.0}},
      {"signed bytes, no calibration", kInt8, 8, 0, 0, {-100, 5, 20}, std::pair{28.0, 148.0}},
      {"unsigned, calibrated", kUInt16, 16, 100, 900, {0, 500, 1000}, std::pair{100.0, 900.0}},
      {"unsigned, no calibration", kUInt16, 16, 0, 0, {0, 500, 1000}, std::nullopt},
      {"signed, calibration not rising", kInt16, 16, 50, 50, {-7, 9}, std::pair{32761.0, 32777.0}},
      {"signed, one value", kInt16, 16, 0, 0, {-3, -3}, std::nullopt},
      {"calibration past the type's range", kUInt16, 16, -500, 70000, {0, 1}, std::pair{0.0, 65535.0}},
  };
  for (const Case& c : cases) {
    NiftiFixture fixture;
    fixture.dims = {int64_t(c.values.size()), 1, 1};
    fixture.datatype = c.datatype, fixture.bitpix = c.bitpix;
    fixture.calMin = c.calMin, fixture.calMax = c.calMax;
    for (int value : c.values) {
      // Emits the low byte first, to match a little-endian header: -1000 (0xFC18) becomes 18 FC.
      for (int b = 0; b < c.bitpix / 8; ++b) fixture.data.push_back(uint8_t(value >> (8 * b)));
    }
    for (int version : {1, 2}) {
      fixture.version = version;
      NIFTIReader reader;
      ASSERT_TRUE(reader.OpenFile(Write(fixture))) << c.name;
      // The top of the stored type, which the window text is made against; expected and actual
      // text then share one format.
      const double largest = c.bitpix == 8 ? 255.0 : 65535.0;
      const std::string expected =
          c.window ? DisplayWindow::Text(c.window->first, c.window->second, largest) : std::string();
      EXPECT_EQ(reader.GetWindowString(), expected) << c.name << ", version " << version;
    }
  }
}

// An image read as floats has its calibration range, when it is one, as
// the display window in its own values (scaled ones for scaled integers),
// which the conversion maps as it maps the samples; the window text gives
// it on 0 to 1, as the samples within that range are stored.
TEST_F(NIFTIReaderTest, AFloatImagesWindowIsItsCalibrationRangeInItsOwnValues) {
  struct Case {
    const char* name;
    int datatype, bitpix;
    double slope, calMin, calMax;
    // Empty when the image is not read as floats or has no rising calibration range.
    std::vector<glm::dvec2> ranges;
    std::string window;
  };
  // A window of -150.5 to 900 becomes 0 to 1 in the text, while 0.25 to 0.75 already lies on that
  // scale and is kept. Unscaled integers have no float range; their text is in samples out of
  // 65535.
  const Case cases[] = {
      {"floats, calibrated", kFloat32, 32, 0.0, -150.5, 900.0, {{-150.5, 900.0}}, DisplayWindow::Text(0, 1, 1)},
      {"floats within 0 to 1", kFloat32, 32, 0.0, 0.25, 0.75, {{0.25, 0.75}}, DisplayWindow::Text(0.25, 0.75, 1)},
      {"scaled integers", kInt16, 16, 0.5, -20.0, 40.0, {{-20.0, 40.0}}, DisplayWindow::Text(0, 1, 1)},
      {"floats, no calibration", kFloat32, 32, 0.0, 0.0, 0.0, {}, ""},
      {"floats, calibration falling", kFloat32, 32, 0.0, 9.0, 3.0, {}, ""},
      {"unscaled integers", kUInt16, 16, 0.0, 100.0, 900.0, {}, DisplayWindow::Text(100, 900, 65535)},
  };
  for (const Case& c : cases) {
    NiftiFixture fixture;
    fixture.dims = {2, 1, 1};
    fixture.datatype = c.datatype, fixture.bitpix = c.bitpix, fixture.slope = c.slope;
    fixture.calMin = c.calMin, fixture.calMax = c.calMax;
    // Two zero samples suffice, since the expected windows come from the header alone.
    fixture.data.assign(size_t(2 * c.bitpix / 8), 0);
    for (int version : {1, 2}) {
      fixture.version = version;
      NIFTIReader reader;
      ASSERT_TRUE(reader.OpenFile(Write(fixture))) << c.name;
      // The ranges can be compared exactly because the limits used, such as -150.5 and 0.25,
      // survive NIfTI-1's 32-bit float fields without rounding.
      EXPECT_EQ(reader.GetFloatDisplayRanges(), c.ranges) << c.name << ", version " << version;
      EXPECT_EQ(reader.GetWindowString(), c.window) << c.name << ", version " << version;
    }
  }
}

// A header that scales (a slope other than 0 or 1, or an intercept) makes
// integer samples of every width floats of their scaled values, fractions
// and signs kept: truncated they lost the fractions, and kept in their
// width they wrapped around (a CT image of unsigned samples and intercept
// -1024 put -1024 above 3071). One that does not scale keeps the samples'
// own type and values.
TEST_F(NIFTIReaderTest, ScaledIntegerSamplesAreReadAsTheFloatsTheyStandFor) {
  struct Case {
    const char* name;
    int datatype, bitpix;
    double slope, intercept;
    std::vector<int64_t> samples;
    // Worked out by hand, as a check that does not rest on the formula in the loop below.
    std::vector<float> expected;
  };
  // Several results do not fit the stored type: 20000 * 2 = 40000 is past a signed 16-bit sample,
  // and 0 - 1024 is below an unsigned one.
  const Case cases[] = {
      {"bytes, slope 2, intercept -1", kUInt8, 8, 2.0, -1.0, {10, 0}, {19.0f, -1.0f}},
      {"bytes, slope 0.25", kUInt8, 8, 0.25, 0.0, {10}, {2.5f}},
      {"bytes, intercept 2", kUInt8, 8, 1.0, 2.0, {10}, {12.0f}},
      {"unsigned CT, intercept -1024", kUInt16, 16, 1.0, -1024.0, {3000, 0, 65535}, {1976.0f, -1024.0f, 64511.0f}},
      {"signed, slope 2", kInt16, 16, 2.0, 0.0, {20000, -16384}, {40000.0f, -32768.0f}},
      {"signed, a small slope", kInt16, 16, 0.0754, 3100.76, {-1000, 1}, {float(-75.4 + 3100.76), float(0.0754 + 3100.76)}},
      {"32-bit, slope 0.5", kInt32, 32, 0.5, 0.0, {-7}, {-3.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NiftiFixture fixture;
    fixture.dims = {int64_t(c.samples.size()), 1, 1};
    fixture.datatype = c.datatype, fixture.bitpix = c.bitpix;
    fixture.slope = c.slope, fixture.intercept = c.intercept;
    for (const int64_t sample : c.samples) {
      for (int b = 0; b < c.bitpix / 8; ++b) fixture.data.push_back(uint8_t(sample >> (8 * b)));
    }
    NIFTIReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(fixture))) << reader.GetRefusal();
    EXPECT_EQ(reader.GetDataType(), ProjectIO::FLOAT);
    const std::vector<float> read = Samples<float>(ReadPlane(reader, 0), c.samples.size());
    // The header stores the slope and intercept as floats.
    for (size_t i = 0; i < read.size(); ++i) {
      // Repeats the rounding of the header fields, then computes in double and rounds once at the
      // end, so the result can be compared for equality.
      const double expected = double(c.samples[i]) * double(float(c.slope)) + double(float(c.intercept));
      EXPECT_EQ(read[i], static_cast<float>(expected)) << "sample " << i;
      // The hand-worked values use the unrounded slope and intercept: -1000 * 0.0754 + 3100.76 =
      // 3025.36, while 0.0754 has no exact float. Hence the tolerance.
      EXPECT_NEAR(read[i], c.expected[i], 1e-3f) << "sample " << i;
    }
  }
  // Slope 1 without an intercept, and slope 0, do not scale.
  for (const double slope : {1.0, 0.0}) {
    NiftiFixture fixture;
    fixture.dims = {1, 1, 1};
    // The slope of 0 gets an intercept of 5, which must be ignored: the sample stays 10, not 15,
    // and the type stays one byte.
    fixture.slope = slope, fixture.intercept = slope == 0.0 ? 5.0 : 0.0;
    fixture.data = {10};
    NIFTIReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(fixture)));
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8) << slope;
    EXPECT_EQ(ReadPlane(reader, 0).GetData()[0], 10) << slope;
  }
}

TEST_F(NIFTIReaderTest, SignedBytesAndColoursKeepTheirOrder) {
  NiftiFixture bytes;
  bytes.dims = {3, 1, 1};
  // bitpix keeps its default of 8, which is right for this type too.
  bytes.datatype = kInt8;
  bytes.data = {0xFF, 0x80, 0x7F};  // -1, -128, 127
  NIFTIReader signedReader;
  ASSERT_TRUE(signedReader.OpenFile(Write(bytes)));
  // The shift for bytes is 128: -1 becomes 127, -128 becomes 0 and 127 becomes 255.
  EXPECT_THAT(Samples<uint8_t>(ReadPlane(signedReader, 0), 3), ElementsAre(127, 0, 255));

  NiftiFixture colour;
  colour.dims = {2, 2, 1};
  colour.datatype = kRGB24, colour.bitpix = 24;
  colour.slope = 2.0;  // never applied to colours
  colour.data = Counting(12);
  NIFTIReader colourReader;
  ASSERT_TRUE(colourReader.OpenFile(Write(colour)));
  EXPECT_EQ(colourReader.GetChannelsCount(), ProjectIO::ThreeChannels);
  const Raster plane = ReadPlane(colourReader, 0);
  ASSERT_EQ(plane.GetDataType(), Raster::RGB8);
  // A row is 2 pixels of 3 bytes, so row 1 starts at byte 6. Scaled by 2, these values would be 12
  // to 22.
  EXPECT_THAT(std::vector<uint8_t>(plane.GetScanLinePtr(1), plane.GetScanLinePtr(1) + 6),
              ElementsAre(6, 7, 8, 9, 10, 11));
}

TEST_F(NIFTIReaderTest, BigEndianCompressedAndPairedCopiesReadTheSame) {
  NiftiFixture little;
  little.dims = {3, 2, 2};
  little.datatype = kInt16, little.bitpix = 16;
  little.data = Counting(24);
  NiftiFixture big = little;
  big.bigEndian = true;
  // The flag turns round the header alone, so the two bytes of each 16-bit sample are swapped
  // here.
  for (size_t i = 0; i < big.data.size(); i += 2) std::swap(big.data[i], big.data[i + 1]);
  const std::string littlePath = Write(little, "little.nii");
  // The target's ending chooses the form of the copy: one compressed file here, a header with a
  // separate sample file on the next line.
  RunNiftiTool("-copy_im -prefix " + folder_.Path("copy.nii.gz") + " -infiles " + littlePath);
  RunNiftiTool("-copy_im -prefix " + folder_.Path("pair.hdr") + " -infiles " + littlePath);
  NIFTIReader expected;
  // The plain little-endian file is the reference the three other forms are compared with, plane
  // by plane.
  ASSERT_TRUE(expected.OpenFile(littlePath));
  for (const std::string& path :
       {Write(big, "big.nii"), folder_.Path("copy.nii.gz"), folder_.Path("pair.hdr")}) {
    NIFTIReader reader;
    ASSERT_TRUE(reader.OpenFile(path)) << path;
    for (int z = 0; z < 2; ++z) {
      // A plane has 3 x 2 = 6 samples, read as unsigned because the reader has shifted them.
      EXPECT_EQ(Samples<uint16_t>(ReadPlane(reader, z), 6),
                Samples<uint16_t>(ReadPlane(expected, z), 6))
          << path << " plane " << z;
    }
  }
}

// A big-endian header is checked in its own order: read as this machine's,
// its sizes of 128 to 255 turn negative and a dimension count of 300 reads
// as 11265.
TEST_F(NIFTIReaderTest, BigEndianHeadersAreCheckedInTheirOwnOrder) {
  struct Case {
    const char* name;
    int version;
    std::optional<int64_t> dimCount;
    const char* refusal;  // "" when the file reads
  };
  const Case cases[] = {
      {"NIfTI-1", 1, std::nullopt, ""},
      {"NIfTI-2", 2, std::nullopt, ""},
      {"NIfTI-1 dimension count", 1, 300,
       "the NIfTI header is damaged: its dimension count is 300 (1 to 7 are possible)"},
      {"NIfTI-2 dimension count", 2, 300,
       "the NIfTI header is damaged: its dimension count is 300 (1 to 7 are possible)"},
  };
  for (const Case& c : cases) {
    NiftiFixture fixture;
    // The one-byte samples need no swapping, so the header is the only part that differs from a
    // little-endian file.
    fixture.version = c.version, fixture.dimCount = c.dimCount, fixture.bigEndian = true;
    // 200 lies in the range that goes wrong when misread: as 16 bits its bytes 00 C8 turned round
    // give 0xC800, which is -14336.
    fixture.dims = {200, 1, 1};
    fixture.data = Counting(200);
    NIFTIReader reader;
    EXPECT_EQ(reader.OpenFile(Write(fixture)), *c.refusal == '\0') << c.name;
    EXPECT_EQ(reader.GetRefusal(), c.refusal) << c.name;
    // A refused file has no size or samples left to check.
    if (*c.refusal != '\0') continue;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(200, 1, 1)) << c.name;
    EXPECT_EQ(Samples<uint8_t>(ReadPlane(reader, 0), 200)[199], 199) << c.name;
  }
}

// Float samples keep their fractions, signs, NaN and infinities; the
// header's scaling applies to them as to integers, in either byte order
// and version.
TEST_F(NIFTIReaderTest, FloatSamplesAreReadAsFloatsAndScaledWithoutTruncation) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  // 3e38 is close to the largest float, so doubling it overflows to infinity, while a slope of
  // -0.5 gives -1.5e38 and turns minus infinity into plus infinity. The others show lost fractions
  // or signs: 1000.75 * 2 + 0.5 = 2002.
  const double samples[] = {-1.5, 0.25, 1000.75, 3e38, kNaN, -kInfinity};
  struct Case {
    const char* name;
    int version;
    bool bigEndian;
    double slope, intercept;
    std::vector<float> expected;
    bool doubles = false;  // 64-bit samples, as NumPy's arrays of floats are saved
  };
  const Case cases[] = {
      {"unscaled", 1, false, 0.0, 0.0, {-1.5f, 0.25f, 1000.75f, 3e38f, kNaN, -kInfinity}},
      {"big-endian", 1, true, 1.0, 0.0, {-1.5f, 0.25f, 1000.75f, 3e38f, kNaN, -kInfinity}},
      {"slope 0 leaves the intercept out", 1, false, 0.0, 5.0,
       {-1.5f, 0.25f, 1000.75f, 3e38f, kNaN, -kInfinity}},
      {"NIfTI-2 scaled", 2, false, 2.0, 0.5, {-2.5f, 1.0f, 2002.0f, kInfinity, kNaN, -kInfinity}},
      {"big-endian scaled", 1, true, -0.5, 0.0, {0.75f, -0.125f, -500.375f, -1.5e38f, kNaN, kInfinity}},
      {"doubles", 1, false, 0.0, 0.0, {-1.5f, 0.25f, 1000.75f, 3e38f, kNaN, -kInfinity}, true},
      {"big-endian doubles scaled", 1, true, 2.0, 0.5, {-2.5f, 1.0f, 2002.0f, kInfinity, kNaN, -kInfinity},
       true},
  };
  for (const Case& c : cases) {
    NiftiFixture fixture;
    fixture.version = c.version, fixture.bigEndian = c.bigEndian;
    // Splits the six samples over two planes, so the special values lie in the second and the
    // plane offset is tested as well.
    fixture.dims = {3, 1, 2};
    fixture.datatype = c.doubles ? kFloat64 : kFloat32, fixture.bitpix = c.doubles ? 64 : 32;
    fixture.slope = c.slope, fixture.intercept = c.intercept;
    for (const double sample : samples) {
      uint8_t bytes[8];
      const float single = static_cast<float>(sample);
      // Writes the sample at the width under test, leaving the rest of the buffer unused for
      // floats.
      c.doubles ? std::memcpy(bytes, &sample, 8) : std::memcpy(bytes, &single, 4);
      const int width = c.doubles ? 8 : 4;
      if (c.bigEndian) std::reverse(bytes, bytes + width);
      fixture.data.insert(fixture.data.end(), bytes, bytes + width);
    }
    NIFTIReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(fixture))) << c.name << ": " << reader.GetRefusal();
    // 64-bit samples are delivered as 32-bit floats too, so the same expected values serve both
    // widths.
    EXPECT_EQ(reader.GetDataType(), ProjectIO::FLOAT) << c.name;
    std::vector<float> read = Samples<float>(ReadPlane(reader, 0), 3);
    const std::vector<float> second = Samples<float>(ReadPlane(reader, 1), 3);
    read.insert(read.end(), second.begin(), second.end());
    // NaN is unequal to itself, so the comparison needs the matcher that treats two NaNs as equal.
    EXPECT_THAT(read, testing::Pointwise(testing::NanSensitiveFloatEq(), c.expected)) << c.name;
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Samples of any other type are refused by their type's name, saying what
// is read, before they are loaded.
TEST_F(NIFTIReaderTest, SamplesOfOtherTypesAreRefusedNamingTheirType) {
  struct Case {
    int datatype, bitpix;
    const char* name;
  };
  const Case cases[] = {{kInt64, 64, "INT64"}, {kComplex64, 64, "COMPLEX64"}};
  for (const Case& c : cases) {
    NiftiFixture fixture;
    fixture.dims = {2, 1, 1};
    fixture.datatype = c.datatype, fixture.bitpix = c.bitpix;
    // 16 bytes are exactly two samples of 64 bits, so the file is complete and its type is the one
    // reason to refuse it.
    fixture.data.assign(16, 0);
    NIFTIReader reader;
    EXPECT_FALSE(reader.OpenFile(Write(fixture))) << c.name;
    EXPECT_EQ(reader.GetRefusal(), std::string("NIfTI samples of type ") + c.name +
                                       " are not supported (read: 8-, 16- and 32-bit integers, "
                                       "RGB and RGBA colour, 32- and 64-bit floating point)");
    // A refused file must leave the reader with an empty size.
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << c.name;
  }
}

TEST_F(NIFTIReaderTest, MissingFileIsReportedAsMissingOnly) {
  const std::string path = folder_.Path("absent.nii");
  NIFTIReader reader;
  EXPECT_FALSE(reader.OpenFile(path));
  EXPECT_TRUE(NotificationShown("Could not open file at path provided: " + path));
  // One box and no more: a missing file must not also be reported as a damaged one.
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
}

TEST_F(NIFTIReaderTest, DamagedHeadersAreRefusedBeforeTheyBecomeImages) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; each one changes a
    // fixture that is otherwise valid.
    void (*damage)(NiftiFixture&);
    const char* refusal;  // its start
  };
  // 0xFF0004 is 16711684, whose low 16 bits are a valid 4, so a check on a count cut to 16 bits
  // would let it through. The 4000 x 4000 x 4000 image promises 64,000,000,000 bytes of samples
  // where the file holds 24.
  const Case cases[] = {
      {"NIfTI-1 dimension count", [](NiftiFixture& f) { f.dimCount = 300; },
       "the NIfTI header is damaged: its dimension count is 300 (1 to 7 are possible)"},
      {"NIfTI-2 dimension count", [](NiftiFixture& f) { f.version = 2, f.dimCount = 0xFF0004; },
       "the NIfTI header is damaged: its dimension count is 16711684"},
      // The library reads a count of 0 as an image of one voxel.
      {"NIfTI-1 dimension count of 0", [](NiftiFixture& f) { f.dimCount = 0; },
       "the NIfTI header is damaged: its dimension count is 0 (1 to 7 are possible)"},
      {"NIfTI-2 dimension count of 0", [](NiftiFixture& f) { f.version = 2, f.dimCount = 0; },
       "the NIfTI header is damaged: its dimension count is 0 (1 to 7 are possible)"},
      {"a dimension of 0", [](NiftiFixture& f) { f.dims = {2, 0, 3}; },
       "the NIfTI header is damaged: dimension 2 is 0"},
      // Past the dimension count the library reads no size, but a negative
      // one there is damage all the same: refused, not one plane.
      {"a negative dimension past the count", [](NiftiFixture& f) { f.dimCount = 2, f.dims = {4, 3, -129}; },
       "the NIfTI header is damaged: dimension 3 is -129"},
      {"NIfTI-2 negative dimension", [](NiftiFixture& f) { f.version = 2, f.dimCount = 2, f.dims = {4, 3, 1, -5}; },
       "the NIfTI header is damaged: dimension 4 is -5"},
      // One bit a sample is an Analyze type, which NIfTI files do not hold.
      {"a datatype of one bit", [](NiftiFixture& f) { f.datatype = kBinary, f.bitpix = 1; },
       "the NIfTI header is damaged: its datatype 1 is none a NIfTI file holds"},
      {"samples beyond the file", [](NiftiFixture& f) { f.dims = {4000, 4000, 4000}; },
       "the file is truncated: it ends at byte"},
  };
  for (const Case& c : cases) {
    NiftiFixture fixture;
    fixture.data = Counting(24);
    // Runs after the samples are set, so a case that leaves the dimensions alone still has the
    // right amount of data.
    c.damage(fixture);
    NIFTIReader reader;
    EXPECT_FALSE(reader.OpenFile(Write(fixture))) << c.name;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << c.name;
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix and lets the messages go on past the part given.
    EXPECT_EQ(reader.GetRefusal().rfind(c.refusal, 0), 0u) << c.name << ": " << reader.GetRefusal();
  }
  // 100 bytes do not hold even the smaller header, so the promised length is the header's 348 and
  // not the end of any samples.
  const std::string stub = folder_.Path("stub.nii");
  voxel_fixtures::WriteBytes(stub, Counting(100));
  NIFTIReader cut;
  EXPECT_FALSE(cut.OpenFile(stub));
  EXPECT_EQ(cut.GetRefusal(), "the file is truncated: it ends at byte 100; the header promises 348");
}

// Vector images and connectivity matrices run along dimensions 5 to 7;
// read as x, y, z and time they would convert as their first element
// (a 10 x 10 matrix became one voxel).
TEST_F(NIFTIReaderTest, ImagesAlongDimensionsPastTimeAreRefusedNamingThem) {
  struct Case {
    const char* name;
    int version;
    std::vector<int64_t> dims;
    const char* refusal;  // "" when it opens
  };
  // Dimensions are counted from 1 in the message, and the first one past time with more than one
  // element is named. The last case has a dimension count of 5 but one element there, so it is an
  // ordinary time series and opens.
  const Case cases[] = {
      {"a connectivity matrix", 2, {1, 1, 1, 1, 10, 10},
       "NIfTI images along dimension 5 (10 elements) are not supported (x, y, z and time are)"},
      {"a displacement field", 1, {2, 2, 1, 1, 3},
       "NIfTI images along dimension 5 (3 elements) are not supported (x, y, z and time are)"},
      {"the seventh dimension", 1, {2, 1, 1, 1, 1, 1, 2},
       "NIfTI images along dimension 7 (2 elements) are not supported (x, y, z and time are)"},
      {"dimensions past time of one element", 1, {2, 2, 1, 2, 1}, ""},
  };
  for (const Case& c : cases) {
    NiftiFixture fixture;
    fixture.version = c.version;
    fixture.dims = c.dims;
    // Supplies a byte for every element, so no case can be refused as truncated instead.
    int64_t voxels = 1;
    for (int64_t extent : c.dims) voxels *= extent;
    fixture.data = Counting(size_t(voxels));
    NIFTIReader reader;
    EXPECT_EQ(reader.OpenFile(Write(fixture)), std::string(c.refusal).empty()) << c.name;
    EXPECT_EQ(reader.GetRefusal(), c.refusal) << c.name;
  }
}

// A file cut anywhere short of its samples is refused with both byte
// counts before the samples are allocated; the whole file reads.
TEST_F(NIFTIReaderTest, AFileCutShortIsRefusedWithItsByteCounts) {
  NiftiFixture fixture;
  fixture.dims = {10, 10, 60};
  fixture.data = Counting(10 * 10 * 60);
  const std::vector<uint8_t> whole = fixture.Bytes();
  // The whole file has 352 + 6000 = 6352 bytes, so the cuts fall at 1588, 3176 and 6288. Each
  // leaves the header complete, and the shortage has to be found from the dimensions.
  for (const double kept : {0.25, 0.5, 0.99}) {
    const size_t length = static_cast<size_t>(whole.size() * kept);
    const std::string path = folder_.Path("cut.nii");
    voxel_fixtures::WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    NIFTIReader reader;
    EXPECT_FALSE(reader.OpenFile(path)) << kept;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << kept;
    EXPECT_EQ(reader.GetRefusal(), "the file is truncated: it ends at byte " +
                                       std::to_string(length) + "; the header promises " +
                                       std::to_string(whole.size()));
  }
  NIFTIReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  EXPECT_EQ(reader.GetRefusal(), "");
  // Plane 59, row 9, column 9 is the last of the 6000 samples, so the file was read to its very
  // end.
  EXPECT_EQ(ReadPlane(reader, 59).GetScanLinePtr(9)[9], fixture.data.back());
}

// A header pair without the NIfTI magic is Analyze 7.5: refused by name.
TEST_F(NIFTIReaderTest, AnalyzeFilesAreRefusedAsNotSupported) {
  NiftiFixture fixture;
  fixture.data = Counting(24);
  std::vector<uint8_t> bytes = fixture.Bytes();
  // Clears the four magic bytes and keeps every other field valid, so the missing magic alone
  // decides the outcome.
  std::fill(bytes.begin() + 344, bytes.begin() + 348, 0);
  // The header file is just the 348 bytes; the samples go into the .img file of the same name
  // beside it.
  voxel_fixtures::WriteBytes(folder_.Path("scan.hdr"),
                             std::vector<uint8_t>(bytes.begin(), bytes.begin() + 348));
  voxel_fixtures::WriteBytes(folder_.Path("scan.img"), fixture.data);
  NIFTIReader reader;
  EXPECT_FALSE(reader.OpenFile(folder_.Path("scan.hdr")));
  EXPECT_EQ(reader.GetRefusal(), "Analyze 7.5 files are not supported");
}

TEST_F(NIFTIReaderTest, OnlyExistingWholePlanesAreRead) {
  NiftiFixture fixture;
  fixture.dims = {4, 3, 6, 2};
  fixture.data = Counting(4 * 3 * 6 * 2);
  NIFTIReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  // Two planes at once are refused with a message box, unlike the single planes below, whose
  // refusal is looked for in the log.
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0, 0, 5), glm::ivec3(4, 3, 2), 0).Valid());
  // Stops the test when there is no box, since the next check indexes the first one.
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_THAT(boxes_.Boxes()[0].text,
              HasSubstr("Reading arbitrary block from nifti not supported"));
  // Planes run from 0 to 5 and frames from 0 to 1, so 6 and 2 are the first invalid ones.
  EXPECT_FALSE(ReadPlane(reader, 6).Valid()) << "past the last plane";
  EXPECT_FALSE(ReadPlane(reader, 0, 2).Valid()) << "past the last frame";
  EXPECT_FALSE(ReadPlane(reader, 0, -1).Valid());
  EXPECT_TRUE(log_.Contains("is outside the image"));
}

TEST_F(NIFTIReaderTest, CopiesHoldTheirOwnSamples) {
  NiftiFixture fixture;
  fixture.data = Counting(24);
  auto original = std::make_unique<NIFTIReader>();
  ASSERT_TRUE(original->OpenFile(Write(fixture)));
  NIFTIReader copy(*original);
  // Destroys the source before the copy is read, so a copy that merely pointed at the original's
  // samples would be reading freed memory.
  original.reset();
  // Plane 1 starts at 4 x 3 = 12, and row 2, column 3 adds 8 + 3: index 23, the last sample.
  EXPECT_EQ(ReadPlane(copy, 1).GetScanLinePtr(2)[3], 12 + 2 * 4 + 3);
}

}  // namespace
