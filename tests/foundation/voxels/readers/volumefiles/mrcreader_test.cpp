#include "foundation/voxels/readers/volumefiles/mrcreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "support/logcapture.h"

using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::Counting;
using voxel_fixtures::TempFolder;

namespace {

// An MRC file: the fixed header with the fields the reader uses, then
// `data` as the samples. Big-endian files store every header word
// byte-reversed.
struct MRCFixture {
  glm::ivec3 n{4, 3, 2};
  int mode = 0;
  glm::ivec3 m{4, 3, 2};
  glm::vec3 cell{0.0f};
  glm::ivec3 map{1, 2, 3};
  int spaceGroup = 0;
  int extendedBytes = 0;
  float minimum = 0.0f, maximum = 0.0f;  // DMIN, DMAX
  bool bigEndian = false;
  const char* word = "MAP ";
  std::vector<uint8_t> data;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes(1024 + std::max(extendedBytes, 0), 0);
    const auto put = [&](size_t at, uint32_t value) {
      for (int b = 0; b < 4; ++b) bytes[at + (bigEndian ? 3 - b : b)] = uint8_t(value >> (8 * b));
    };
    for (int axis = 0; axis < 3; ++axis) {
      put(4 * axis, uint32_t(n[axis]));
      put(28 + 4 * axis, uint32_t(m[axis]));
      uint32_t bits;
      std::memcpy(&bits, &cell[axis], 4);
      put(40 + 4 * axis, bits);
      put(64 + 4 * axis, uint32_t(map[axis]));
    }
    put(12, uint32_t(mode));
    for (const auto& [at, value] : {std::pair{76, minimum}, std::pair{80, maximum}}) {
      uint32_t bits;
      std::memcpy(&bits, &value, 4);
      put(at, bits);
    }
    put(88, uint32_t(spaceGroup));
    put(92, uint32_t(extendedBytes));
    std::memcpy(bytes.data() + 208, word, 4);
    bytes[212] = bigEndian ? 0x11 : 0x44;
    bytes[213] = bigEndian ? 0x11 : 0x41;
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  }
};

// Bytes 0, 1, 2, ... of a volume of `count` bytes.
class MRCReaderTest : public testing::Test {
 protected:
  std::string Write(const MRCFixture& fixture) {
    const std::string path = folder_.Path("volume.mrc");
    voxel_fixtures::WriteBytes(path, fixture.Bytes());
    return path;
  }
  static Raster ReadPlane(MRCReader& reader, int z, int frame = 0) {
    const glm::ivec3 size = reader.GetSize();
    return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(MRCReaderTest, FloatVolumeGivesSizeTypeAndVoxelSizeInNanometres) {
  MRCFixture fixture;
  fixture.n = fixture.m = glm::ivec3(100, 80, 40);
  fixture.mode = 2;
  fixture.cell = glm::vec3(1000, 800, 400);
  fixture.data.assign(size_t(100) * 80 * 40 * 4, 0);
  MRCReader reader;
  reader.OpenFile(Write(fixture));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(100, 80, 40));
  EXPECT_EQ(reader.GetFrameCount(), 1);
  EXPECT_EQ(reader.GetDataType(), ProjectIO::FLOAT);
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f));
  EXPECT_EQ(reader.GetVoxelUnit(), "nm");
  EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
  EXPECT_FALSE(log_.Contains("Incorrect file size"));
}

// Signed samples are stored shifted: a map of -300 to 500 at 16 bits sits
// in 32468 to 33268 of 65535, a flat grey box under the full window. The
// header's statistics, where the writer kept them, are the window; float
// samples give it in their own values too, which the conversion maps as it
// maps samples beyond 0 to 1.
TEST_F(MRCReaderTest, TheWindowIsTheHeadersSampleRangeShiftedAsTheSamples) {
  struct Case {
    int mode;
    float minimum, maximum;
    bool bigEndian;
    std::string window;
    std::vector<glm::dvec2> floatRanges = {};
  };
  const Case cases[] = {
      {1, -300.0f, 500.0f, false, DisplayWindow::Text(32468.0, 33268.0, 65535.0)},
      {1, -300.0f, 500.0f, true, DisplayWindow::Text(32468.0, 33268.0, 65535.0)},
      {0, -100.0f, 20.0f, false, DisplayWindow::Text(28.0, 148.0, 255.0)},
      {6, 100.0f, 4000.0f, false, DisplayWindow::Text(100.0, 4000.0, 65535.0)},
      {1, 0.0f, 0.0f, false, ""},     // no statistics kept
      {1, 0.0f, -1.0f, false, ""},    // the convention for "not computed"
      {2, -1.0f, 1.0f, false, DisplayWindow::Text(0.0, 1.0, 1.0), {{-1.0, 1.0}}},
      {2, 0.25f, 0.5f, true, DisplayWindow::Text(0.25, 0.5, 1.0), {{0.25, 0.5}}},
      {12, 0.125f, 0.75f, false, DisplayWindow::Text(0.125, 0.75, 1.0), {{0.125, 0.75}}},
      {2, 0.0f, -1.0f, false, ""},  // floats without statistics
      {16, 0.0f, 255.0f, false, ""},  // colours
  };
  for (const Case& c : cases) {
    MRCFixture fixture;
    fixture.mode = c.mode, fixture.minimum = c.minimum, fixture.maximum = c.maximum, fixture.bigEndian = c.bigEndian;
    const int bytes = c.mode == 0 ? 1 : c.mode == 16 ? 3 : c.mode == 2 ? 4 : 2;  // 12: half floats
    fixture.data.assign(size_t(4 * 3 * 2 * bytes), 0);
    MRCReader reader;
    reader.OpenFile(Write(fixture));
    ASSERT_EQ(reader.GetSize(), fixture.n) << "mode " << c.mode;
    EXPECT_EQ(reader.GetWindowString(), c.window) << "mode " << c.mode << " from " << c.minimum << " to " << c.maximum;
    EXPECT_EQ(reader.GetFloatDisplayRanges(), c.floatRanges) << "mode " << c.mode;
  }
}

TEST_F(MRCReaderTest, VoxelSizeTakesTheUnitThatKeepsItAboveOne) {
  struct Case {
    float cell;  // ångström over 10 samples
    glm::vec3 voxel;
    std::string unit;
  };
  const Case cases[] = {
      {1e11f * 0.1f, glm::vec3(100.0f), "mm"},  // 1e8 nm
      {1e5f, glm::vec3(1000.0f), "nm"},         // 1000 nm is not above 1000
      {2e5f, glm::vec3(2.0f), kMicrometreUnit},
      {2e11f, glm::vec3(2.0f), "m"},
      {0.0f, glm::vec3(1.0f), ""},
  };
  for (const Case& c : cases) {
    MRCFixture fixture;
    fixture.n = fixture.m = glm::ivec3(10);
    fixture.cell = glm::vec3(c.cell);
    fixture.data.assign(1000, 0);
    MRCReader reader;
    reader.OpenFile(Write(fixture));
    const glm::vec3 voxel = reader.GetVoxelDimensions();
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(voxel[axis], c.voxel[axis], 1e-3f * c.voxel[axis]) << c.cell;
    }
    EXPECT_EQ(reader.GetVoxelUnit(), c.unit) << c.cell;
  }
}

// A cell or sampling that gives no length (zero, negative, not finite) is
// warned about and leaves the voxel size 1 x 1 x 1 without a unit, rather
// than an infinite or negative size in the project.
TEST_F(MRCReaderTest, AHeaderWithoutAUsableVoxelSizeGivesOneWithoutAUnit) {
  struct Case {
    const char* name;
    void (*change)(MRCFixture&);
  };
  const Case cases[] = {
      {"sampling zero", [](MRCFixture& f) { f.m.x = 0; }},
      {"sampling negative", [](MRCFixture& f) { f.m.z = -2; }},
      {"cell negative", [](MRCFixture& f) { f.cell.x = -40.0f; }},
      {"cell not a number", [](MRCFixture& f) { f.cell.y = std::nanf(""); }},
      {"cell infinite", [](MRCFixture& f) { f.cell.z = INFINITY; }},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MRCFixture fixture;
    fixture.cell = glm::vec3(40.0f, 30.0f, 20.0f);
    fixture.data = Counting(24);
    c.change(fixture);
    MRCReader reader;
    reader.OpenFile(Write(fixture));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 3, 2)) << c.name;
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f)) << c.name;
    EXPECT_EQ(reader.GetVoxelUnit(), "") << c.name;
    EXPECT_TRUE(log.Contains("the voxel size is left 1 x 1 x 1")) << c.name << ": " << log.Text();
  }
}

TEST_F(MRCReaderTest, SignedSamplesReadInUnsignedOrderAndBigEndianIsSwapped) {
  MRCFixture bytes;
  bytes.n = bytes.m = glm::ivec3(3, 1, 1);
  bytes.data = {0x80, 0x00, 0x7F};  // -128, 0, 127
  MRCReader reader8;
  reader8.OpenFile(Write(bytes));
  EXPECT_EQ(reader8.GetDataType(), ProjectIO::UINT8);
  const Raster plane8 = ReadPlane(reader8, 0);
  ASSERT_TRUE(plane8.Valid());
  EXPECT_THAT(std::vector<uint8_t>(plane8.GetData(), plane8.GetData() + 3),
              testing::ElementsAre(0, 128, 255));

  MRCFixture shorts;
  shorts.n = shorts.m = glm::ivec3(2, 1, 1);
  shorts.mode = 1;
  shorts.bigEndian = true;
  shorts.data = {0xFF, 0xFE, 0x80, 0x00};  // -2, -32768
  MRCReader reader16;
  reader16.OpenFile(Write(shorts));
  EXPECT_EQ(reader16.GetDataType(), ProjectIO::UINT16);
  const Raster plane16 = ReadPlane(reader16, 0);
  ASSERT_TRUE(plane16.Valid());
  uint16_t samples[2];
  std::memcpy(samples, plane16.GetData(), sizeof(samples));
  EXPECT_EQ(samples[0], 0x7FFE);
  EXPECT_EQ(samples[1], 0);
}

TEST_F(MRCReaderTest, UnsignedAndColourModesReadTheFileBytes) {
  MRCFixture shorts;
  shorts.n = shorts.m = glm::ivec3(2, 1, 1);
  shorts.mode = 6;
  shorts.data = {0x34, 0x12, 0xFF, 0xFF};
  MRCReader reader16;
  reader16.OpenFile(Write(shorts));
  const Raster plane16 = ReadPlane(reader16, 0);
  uint16_t samples[2];
  std::memcpy(samples, plane16.GetData(), sizeof(samples));
  EXPECT_EQ(samples[0], 0x1234);
  EXPECT_EQ(samples[1], 0xFFFF);

  MRCFixture colour;
  colour.n = colour.m = glm::ivec3(2, 2, 1);
  colour.mode = 16;
  colour.data = Counting(12);
  MRCReader readerRGB;
  readerRGB.OpenFile(Write(colour));
  EXPECT_EQ(readerRGB.GetChannelsCount(), ProjectIO::ThreeChannels);
  const Raster planeRGB = ReadPlane(readerRGB, 0);
  ASSERT_EQ(planeRGB.GetDataType(), Raster::RGB8);
  EXPECT_EQ(planeRGB.GetScanLinePtr(1)[5], 11) << "row 1 starts at the aligned stride";
}

// Mode 12 holds IEEE half floats (mrcfile writes float16 arrays so): they
// keep their bits, in either byte order.
TEST_F(MRCReaderTest, HalfFloatSamplesKeepTheirBits) {
  struct Case {
    bool bigEndian;
    std::vector<uint8_t> data;
  };
  // 1.0, -2.0 and +infinity.
  const Case cases[] = {{false, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x7C}},
                        {true, {0x3C, 0x00, 0xC0, 0x00, 0x7C, 0x00}}};
  for (const Case& c : cases) {
    MRCFixture fixture;
    fixture.n = fixture.m = glm::ivec3(3, 1, 1);
    fixture.mode = 12;
    fixture.bigEndian = c.bigEndian;
    fixture.data = c.data;
    MRCReader reader;
    reader.OpenFile(Write(fixture));
    EXPECT_EQ(reader.GetRefusal(), "") << c.bigEndian;
    EXPECT_EQ(reader.GetDataType(), ProjectIO::HALF_FLOAT) << c.bigEndian;
    const Raster plane = ReadPlane(reader, 0);
    ASSERT_TRUE(plane.Valid()) << c.bigEndian;
    ASSERT_EQ(plane.GetDataType(), Raster::RHF) << c.bigEndian;
    uint16_t samples[3];
    std::memcpy(samples, plane.GetData(), sizeof(samples));
    EXPECT_THAT(samples, testing::ElementsAre(0x3C00, 0xC000, 0x7C00)) << c.bigEndian;
  }
}

TEST_F(MRCReaderTest, StackOfVolumesReadsEachFrameAtItsOffset) {
  MRCFixture fixture;
  fixture.n = glm::ivec3(2, 2, 60);
  fixture.m = glm::ivec3(2, 2, 20);
  fixture.spaceGroup = 401;
  fixture.extendedBytes = 16;
  fixture.data = Counting(size_t(4) * 60);
  for (uint8_t& sample : fixture.data) sample ^= 0x80;  // read back as the counting bytes
  MRCReader reader;
  reader.OpenFile(Write(fixture));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(2, 2, 20));
  EXPECT_EQ(reader.GetFrameCount(), 3);
  EXPECT_EQ(ReadPlane(reader, 5, 2).GetData()[0], uint8_t(4 * 45)) << "plane 2 x 20 + 5";
  EXPECT_FALSE(ReadPlane(reader, 0, 3).Valid()) << "no fourth frame";
  EXPECT_FALSE(log_.Contains("Incorrect file size"));
}

TEST_F(MRCReaderTest, BadHeadersLeaveTheReaderEmptyWithTheirReason) {
  struct Case {
    const char* name;
    void (*change)(MRCFixture&);
    const char* message;
  };
  const Case cases[] = {
      {"stack not divisible", [](MRCFixture& f) { f.n.z = 50, f.m.z = 20, f.spaceGroup = 401; },
       "Error in dimensions for volume stack: nz should be divisible by mz."},
      {"stack sampling zero", [](MRCFixture& f) { f.m.z = 0, f.spaceGroup = 630; },
       "Error in dimensions for volume stack: nz should be divisible by mz."},
      {"complex", [](MRCFixture& f) { f.mode = 4; }, "MRC mode 4 samples are not supported"},
      {"4-bit", [](MRCFixture& f) { f.mode = 101; }, "MRC mode 101 samples are not supported"},
      {"no MAP word", [](MRCFixture& f) { f.word = "PAM "; }, "Magic word missing, aborting."},
      {"negative size", [](MRCFixture& f) { f.n.y = -3; },
       "One or more image dimensions is not positive"},
      {"negative extended header", [](MRCFixture& f) { f.extendedBytes = -4; }, "is negative"},
      {"plane larger than the file", [](MRCFixture& f) { f.n.x = f.n.y = 1 << 15; },
       "the file is truncated: it ends at byte 1024; the header promises 2147484672"},
      {"sizes past 64 bits", [](MRCFixture& f) { f.n = f.m = glm::ivec3(0x7FFFFFFF); },
       "the file is truncated: it ends at byte 1024; the header promises more bytes than any"},
      {"an axis twice", [](MRCFixture& f) { f.map = glm::ivec3(1, 1, 3); },
       "MRC axis order 1, 1, 3 is no order of the axes 1, 2 and 3"},
      {"no axis", [](MRCFixture& f) { f.map = glm::ivec3(0, 2, 3); },
       "MRC axis order 0, 2, 3 is no order of the axes 1, 2 and 3"},
      {"a stack in another order", [](MRCFixture& f) { f.map = glm::ivec3(2, 1, 3), f.spaceGroup = 401; },
       "MRC stacks of volumes in the axis order 2, 1, 3 are not supported (1, 2, 3 is)"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MRCFixture fixture;
    c.change(fixture);
    MRCReader reader;
    reader.OpenFile(Write(fixture));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << c.name;
    EXPECT_THAT(reader.GetRefusal(), HasSubstr(c.message)) << c.name;
    EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
  }
}

// Crystallographic writers store the columns, rows and sections along
// other axes than x, y and z (MAPC, MAPR, MAPS): read as x, y and z such a
// map came out transposed, with a warning in the log only.
TEST_F(MRCReaderTest, EveryAxisOrderReadsIntoXYZ) {
  const glm::ivec3 size(4, 3, 2);
  const auto sample = [](const glm::ivec3& at) { return uint8_t(1 + at.x + 10 * at.y + 100 * at.z); };
  // Three zeros are an order left unset: x, y, z.
  const glm::ivec3 orders[] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}, {0, 0, 0}};
  for (const glm::ivec3& order : orders) {
    MRCFixture fixture;
    fixture.mode = 6;
    fixture.map = order;
    const glm::ivec3 axis = order == glm::ivec3(0) ? glm::ivec3(0, 1, 2) : order - 1;
    fixture.n = glm::ivec3(size[axis.x], size[axis.y], size[axis.z]);
    fixture.m = size;
    fixture.cell = 10.0f * glm::vec3(size) * glm::vec3(1.0f, 2.0f, 3.0f);  // voxels of 1, 2 and 3 nm
    for (int section = 0; section < fixture.n.z; ++section)
      for (int row = 0; row < fixture.n.y; ++row)
        for (int column = 0; column < fixture.n.x; ++column) {
          glm::ivec3 at;
          at[axis.x] = column, at[axis.y] = row, at[axis.z] = section;
          fixture.data.insert(fixture.data.end(), {sample(at), 0});
        }
    MRCReader reader;
    reader.OpenFile(Write(fixture));
    const std::string name =
        std::to_string(order.x) + ", " + std::to_string(order.y) + ", " + std::to_string(order.z);
    ASSERT_EQ(reader.GetSize(), size) << name;
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f, 2.0f, 3.0f)) << name;
    for (int z = 0; z < size.z; ++z) {
      const Raster plane = ReadPlane(reader, z);
      ASSERT_TRUE(plane.Valid()) << name;
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
          EXPECT_EQ(plane.GetScanLinePtr(y)[2 * x], sample({x, y, z})) << name << " at " << x << " " << y << " " << z;
    }
    EXPECT_FALSE(log_.Contains("ordering")) << log_.Text();
  }
}

// A file cut anywhere short of its samples is refused with both byte
// counts, the whole file still reads; nothing serves zeros for bytes that
// are not there.
TEST_F(MRCReaderTest, AFileCutShortIsRefusedWithItsByteCounts) {
  MRCFixture fixture;
  fixture.n = fixture.m = glm::ivec3(10, 10, 60);
  fixture.mode = 6;
  fixture.data = Counting(10 * 10 * 60 * 2);
  const std::vector<uint8_t> whole = fixture.Bytes();
  for (const double kept : {0.25, 0.5, 0.99}) {
    const size_t length = static_cast<size_t>(whole.size() * kept);
    const std::string path = folder_.Path("cut.mrc");
    voxel_fixtures::WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    MRCReader reader;
    reader.OpenFile(path);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << kept;
    EXPECT_EQ(reader.GetRefusal(), "the file is truncated: it ends at byte " +
                                       std::to_string(length) + "; the header promises " +
                                       std::to_string(whole.size()));
  }
  MRCReader reader;
  reader.OpenFile(Write(fixture));
  EXPECT_EQ(reader.GetRefusal(), "");
  EXPECT_EQ(reader.GetSize(), glm::ivec3(10, 10, 60));
  const Raster last = ReadPlane(reader, 59);
  ASSERT_TRUE(last.Valid());
  EXPECT_EQ(last.GetData()[199], fixture.data.back());
}

// Writers that leave the voxel size unset write a cell of zeros: a valid
// file, read without a warning.
TEST_F(MRCReaderTest, AnUnsetCellGivesNoWarning) {
  MRCFixture fixture;
  fixture.data = Counting(24);
  MRCReader reader;
  reader.OpenFile(Write(fixture));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 3, 2));
  EXPECT_FALSE(log_.Contains("W:")) << log_.Text();
}

TEST_F(MRCReaderTest, WrongLengthIsReportedButStillRead) {
  MRCFixture fixture;
  fixture.n = fixture.m = glm::ivec3(2, 1, 1);
  fixture.data = {0x81, 0x82, 0x00};  // one byte too many
  MRCReader reader;
  reader.OpenFile(Write(fixture));
  EXPECT_TRUE(log_.Contains("Incorrect file size"));
  EXPECT_EQ(ReadPlane(reader, 0).GetData()[1], 2);
}

TEST_F(MRCReaderTest, OnlyWholePlanesAreRead) {
  MRCFixture fixture;
  fixture.data = Counting(24);
  MRCReader reader;
  reader.OpenFile(Write(fixture));
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 2), 0).Valid());
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_THAT(boxes_.Boxes()[0].text, HasSubstr("Reading arbitrary block from MRC not supported"));
  EXPECT_FALSE(ReadPlane(reader, 2).Valid()) << "past the last plane";
}

TEST_F(MRCReaderTest, MissingFileIsReportedThroughTheOpener) {
  const DataProvider provider = OpenMRC(folder_.Path("none.mrc"));
  ASSERT_TRUE(provider.Valid());
  EXPECT_EQ(provider.GetSize(), glm::ivec3(0));
  EXPECT_TRUE(log_.Contains("Failed to open MRC file with path"));
}

}  // namespace
