/*
 * Writes small NRRD headers and sample bytes into a temporary folder, opens them with NRRDReader
 * and checks what the reader reports and reads back. Most tests build the header from text lines,
 * let the fixture add the magic line and the closing empty line, call OpenFile, then compare
 * getters or single samples of a ReadBlock result with values worked out from the known bytes. A
 * refused file is recognised by a size of 0 in x, a reason from GetRefusal and blocks that are not
 * valid. Log lines and message boxes are captured by the fixture for the whole of each test. The
 * later tests cover compressed and converted samples, which pass through a temporary folder, and
 * so redirect the user folders or the storage before they open a file.
 */
#include "foundation/voxels/readers/volumefiles/nrrdreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>

#include "configsettings/configmanager.h"
#include "foundation/voxels/gzipfixture.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/foldernames.h"
#include "support/freshsettings.h"
#include "support/heapbytes.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::TempFolder;

namespace {

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// The first buffer is taken by value, so a temporary header is extended in place and a caller's
// named vector stays as it was.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `count` 16-bit little-endian samples, each its own index.
std::vector<uint8_t> Indices16(size_t count) {
  // The low byte goes first, so index 300 (0x012C) becomes 2C 01. Indices stay distinct up to
  // 65535; the largest layout below has 10*6*4*5*3 = 3600 samples.
  std::vector<uint8_t> data;
  for (size_t i = 0; i < count; ++i) data.push_back(uint8_t(i)), data.push_back(uint8_t(i >> 8));
  return data;
}

// T must have the size of one sample of the raster, since the byte offset is counted in sizeof(T)
// along the row. With three 16-bit channels, x = 2 and channel 1 lie at (2*3 + 1)*2 = 14 bytes.
// Nothing is range-checked here, so callers first make sure that the raster is valid and the
// position lies inside it.
template <typename T>
T SampleAt(const Raster& raster, int x, int y, int z, int channel = 0) {
  // Copying the bytes avoids reading a T through a pointer that may not be aligned for it.
  T value;
  std::memcpy(&value,
              raster.GetScanLinePtr(y, z) +
                  (x * Raster::GetChannelCount(raster.GetDataType()) + channel) * sizeof(T),
              sizeof(T));
  return value;
}

// GoogleTest builds a new fixture for each test, so files, captured log text and recorded boxes do
// not carry over from one test to the next.
class NRRDReaderTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_.Path(name);
    voxel_fixtures::WriteBytes(path, bytes);
    return path;
  }
  // A header of the given lines (after the magic line) and the data after
  // it, as "volume.nrrd".
  std::string WriteNRRD(const std::string& lines, const std::vector<uint8_t>& data = {}) {
    // The newline added after the lines makes the empty line that ends the header, so the given
    // lines must end with a newline themselves. The name is the same on each call: a second call
    // replaces the first file, and a test needing two files at once has to name one itself through
    // Write.
    return Write("volume.nrrd", Concat(Text("NRRD0004\n" + lines + "\n"), data));
  }
  // Opens a header with room for its samples (zeros), for what it parses.
  void Open(NRRDReader& reader, const std::string& lines, bool extraAxisIsTime = false) {
    // 65536 zero bytes cover the largest header opened this way, 6*5*4*3*20 = 7200 samples of one
    // byte. The result of OpenFile is not checked here; a refusal shows up in the getters the
    // caller compares.
    reader.OpenFile(WriteNRRD(lines, std::vector<uint8_t>(1 << 16, 0)), extraAxisIsTime);
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(NRRDReaderTest, TheHeaderExampleDescribesTheVolumeAndItsDataStart) {
  const std::string header =
      "type: unsigned short\ndimension: 3\nsizes: 256 256 100\nendian: little\nencoding: raw\n";
  std::vector<uint8_t> data(size_t(256) * 256 * 100 * 2, 0);
  // Little-endian bytes 34 12 make 0x1234. A data start one byte late would give 0x0012, and one
  // byte early would take in the newline (0x0A) and give 0x340A, so this one sample pins the start
  // exactly.
  data[0] = 0x34, data[1] = 0x12;
  // Both ways of stating the voxel size must give the same result. The direction vectors each lie
  // along one axis, so their lengths are 0.5, 0.5 and 2, the same as the plain spacings.
  for (const char* spacing :
       {"spacings: 0.5 0.5 2\n", "space directions: (0.5,0,0) (0,0.5,0) (0,0,2)\n"}) {
    NRRDReader reader;
    EXPECT_TRUE(reader.OpenFile(WriteNRRD(header + spacing, data), false));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(256, 256, 100)) << spacing;
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f)) << spacing;
    EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
    const Raster corner = reader.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0);
    ASSERT_TRUE(corner.Valid());
    EXPECT_EQ(SampleAt<uint16_t>(corner, 0, 0, 0), 0x1234)
        << "data start just after the empty line";
  }
  EXPECT_FALSE(log_.Contains("colons")) << "the magic line is no key";
  // Covers both headers of the loop, since the fixture's capture runs through the whole test: an
  // ordinary header must raise no warning.
  EXPECT_FALSE(log_.Contains("W:")) << log_.Text();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(NRRDReaderTest, AxisRolesComeFromKindsOrFromTheAxisOrder) {
  // The axis fields hold the position of the axis in the header, counted from 0, or -1 if no axis
  // has that role. A missing channel or time axis counts as one channel or one frame.
  struct Case {
    const char* header;
    bool extraAxisIsTime;
    glm::ivec3 size;
    int channels, frames;
    int channelAxis, timeAxis;
  };
  // Without kinds the first three axes are x, y and z. A fourth axis holds channels unless
  // extraAxisIsTime is set. With two extra axes of 3 and 20 samples the one of 3 is the channels,
  // in either order; for 3 and 3 with the flag set, axis 3 is time and axis 4 channels. Kinds can
  // move the roles: "time space space space" puts time on axis 0. A lone vector axis follows the
  // flag, while beside a list axis it becomes time. An axis of kind none is accepted when it has a
  // single sample.
  const Case cases[] = {
      {"dimension: 4\nsizes: 3 6 5 4\nkinds: RGB-color domain domain domain\n",
       false,
       {6, 5, 4},
       3,
       1,
       0,
       -1},
      {"dimension: 4\nsizes: 6 5 4 3\n", false, {6, 5, 4}, 3, 1, 3, -1},
      {"dimension: 4\nsizes: 6 5 4 3\n", true, {6, 5, 4}, 1, 3, -1, 3},
      {"dimension: 5\nsizes: 6 5 4 3 20\n", false, {6, 5, 4}, 3, 20, 3, 4},
      {"dimension: 5\nsizes: 6 5 4 20 3\n", false, {6, 5, 4}, 3, 20, 4, 3},
      {"dimension: 5\nsizes: 6 5 4 3 3\n", true, {6, 5, 4}, 3, 3, 4, 3},
      {"dimension: 4\nsizes: 7 6 5 4\nkinds: time space space space\n",
       false,
       {6, 5, 4},
       1,
       7,
       -1,
       0},
      {"dimension: 5\nsizes: 6 5 4 2 9\nkinds: domain domain domain list vector\n",
       false,
       {6, 5, 4},
       2,
       9,
       3,
       4},
      {"dimension: 4\nsizes: 6 5 4 2\nkinds: domain domain domain vector\n",
       true,
       {6, 5, 4},
       1,
       2,
       -1,
       3},
      {"dimension: 3\nsizes: 6 5 1\nkinds: domain domain none\n", false, {6, 5, 1}, 1, 1, -1, -1},
  };
  for (const Case& c : cases) {
    // A new reader for each case keeps roles found in one header from showing up in the next.
    NRRDReader reader;
    Open(reader, std::string("type: uchar\n") + c.header, c.extraAxisIsTime);
    EXPECT_EQ(reader.GetSize(), c.size) << c.header << c.extraAxisIsTime;
    EXPECT_EQ(reader.GetChannelsCount(), c.channels) << c.header << c.extraAxisIsTime;
    EXPECT_EQ(reader.GetFrameCount(), c.frames) << c.header << c.extraAxisIsTime;
    EXPECT_EQ(reader.GetAxisOfRole(NRRDReader::Channel), c.channelAxis) << c.header;
    EXPECT_EQ(reader.GetAxisOfRole(NRRDReader::Time), c.timeAxis) << c.header;
  }
}

TEST_F(NRRDReaderTest, FatalHeaderErrorsLeaveTheReaderEmptyWithTheirReason) {
  // The message is a part of the expected reason, and it has to appear both in GetRefusal and in
  // the log.
  struct Case {
    const char* header;
    const char* message;
  };
  // The byte numbers follow from the header text. For sizes 4 4 4 the magic line, type, dimension
  // and sizes lines and the empty line take 9 + 12 + 13 + 13 + 1 = 48 bytes, and 64 samples more
  // make 112. With byteskip -1 the data are counted back from the end, so only the 64 bytes
  // themselves are promised. Sizes of 65536 give 2^48 + 60. Changing a header line here changes
  // these sums. 4294967296 is 2^32 and fits no 32-bit size, whereas 2000000000 does and only the
  // product is too large.
  const Case cases[] = {
      {"type: uchar\ndimension: 3\nsizes: 2 2 2\ndata file: LIST\n",
       "a list of NRRD data files is not supported"},
      {"type: uchar\ndimension: 3\nsizes: 2 2 2\nencoding: bzip2\n",
       "the NRRD encoding bzip2 is not supported"},
      {"type: int64\ndimension: 3\nsizes: 2 2 2\n", "int64 NRRD samples are not supported"},
      {"type: uchar\ndimension: 3\nsizes: 2 2\n", "Unexpected # of values in sizes field: 2"},
      {"type: uchar\ndimension: 3\nsizes: 2 2 2\nspacings: 1 1\n",
       "Unexpected # of values in spacings field: 2"},
      {"type: uchar\ndimension: 3\nsizes: 2 2 2\ndata file: nowhere.raw\n",
       "Missing Data File: nowhere.raw"},
      // The value that is no number is named, whether or not its first characters are one.
      {"type: uchar\ndimension: 3\nsizes: 2 x 2\n", "Invalid value in NRRD header: x"},
      {"type: uchar\ndimension: three\n", "Invalid value in NRRD header: three"},
      {"type: uchar\ndimension: 3\nsizes: 2 2 2.5\n", "Invalid value in NRRD header: 2.5"},
      {"type: uchar\ndimension: 3\nsizes: 4294967296 2 2\n", "Invalid value in NRRD header: 4294967296"},
      {"type: uchar\ndimension: 3\nsizes: 2 -2 2\n", "not positive or too large"},
      {"type: uchar\ndimension: 3\nsizes: 2000000000 2000000000 2000000000\n", "too large"},
      {"type: uchar\ndimension: 3\nsizes: 2 2 2\nkinds: time list none\n", "no x and y axis"},
      // An axis of more than one sample without a role, or whose role a
      // later axis took, would have only its first sample read.
      {"type: uchar\ndimension: 3\nsizes: 6 5 4\nkinds: domain domain none\n",
       "NRRD axis 2 (4 samples, kind none) is none of x, y, z, channels and time"},
      {"type: uchar\ndimension: 5\nsizes: 6 5 4 9 2\nkinds: domain domain domain list vector\n",
       "NRRD axis 3 (9 samples, kind list) is none of"},
      {"type: uchar\ndimension: 6\nsizes: 6 5 4 3 2 2\n", "NRRD axis 5 (2 samples) is none of"},
      {"type: uchar\ndimension: 3\nsizes: 4 4 4\nbyteskip: -1\n",
       "the file is truncated: it ends at byte 61; the header promises 64"},
      {"type: uchar\ndimension: 3\nsizes: 4 4 4\n",
       "the file is truncated: it ends at byte 48; the header promises 112"},
      {"type: uchar\ndimension: 3\nsizes: 65536 65536 65536\n",
       "the file is truncated: it ends at byte 60; the header promises 281474976710716"},
  };
  for (const Case& c : cases) {
    // A capture of its own for each case, so that a message logged for an earlier header cannot
    // satisfy the check of a later one.
    LogCapture log;
    NRRDReader reader;
    reader.OpenFile(WriteNRRD(c.header), false);
    EXPECT_EQ(reader.GetSize().x, 0) << c.header;
    EXPECT_THAT(reader.GetRefusal(), HasSubstr(c.message)) << c.header;
    EXPECT_TRUE(log.Contains(c.message)) << c.header << log.Text();
    // Asking a refused reader for a block must give an invalid raster, even for the single voxel
    // at the origin.
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0).Valid()) << c.header;
  }
}

TEST_F(NRRDReaderTest, UnitsSkipsAndIgnoredLines) {
  NRRDReader reader;
  // The sample units win over the space units, hence "mm" although the space is given in "cm". The
  // comment, the key-value line and the unknown key must not stop the parsing of the fields around
  // them.
  Open(reader,
       "type: uchar\ndimension: 3\nsizes: 2 2 2\n# a comment\ncontent:=abc\n"
       "space units: \"cm\" \"cm\" \"cm\"\nsample units: mm\nunknown key: 5\n");
  EXPECT_EQ(reader.GetVoxelUnit(), "mm");
  EXPECT_TRUE(log_.Contains("Ignoring key-value line: \"content:=abc\""));

  NRRDReader spaceUnits;
  // Where the axes disagree, the first space unit is the one reported.
  Open(spaceUnits, "type: uchar\ndimension: 3\nsizes: 2 2 2\nspace units: \"cm\" \"mm\" \"mm\"\n");
  EXPECT_EQ(spaceUnits.GetVoxelUnit(), "cm");

  // One space unit per axis of the space, not per NRRD axis: a colour
  // volume's four axes have three.
  NRRDReader colour;
  // The colour axis has "none" as its direction and takes no part in the voxel size, which comes
  // from the three vectors after it.
  Open(colour,
       "type: uchar\ndimension: 4\nsizes: 3 2 2 2\nkinds: RGB-color domain domain domain\n"
       "space directions: none (0.5,0,0) (0,0.5,0) (0,0,2)\nspace units: \"mm\" \"mm\" \"mm\"\n");
  EXPECT_EQ(colour.GetVoxelUnit(), "mm");
  EXPECT_EQ(colour.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));
  EXPECT_FALSE(log_.Contains("space units field")) << log_.Text();

  // Three bytes of padding before the data, then the data end the file.
  NRRDReader fromTheEnd;
  // Two samples of one byte are counted back from the end of the file, so they are 40 and 41. Data
  // read from just after the header would give 9 for the second sample.
  fromTheEnd.OpenFile(
      WriteNRRD("type: uchar\ndimension: 3\nsizes: 2 1 1\nbyteskip: -1\n", {9, 9, 9, 40, 41}),
      false);
  EXPECT_EQ(SampleAt<uint8_t>(fromTheEnd.ReadBlock(glm::ivec3(0), glm::ivec3(2, 1, 1), 0), 1, 0, 0),
            41);

  NRRDReader skipping;
  // Lines are skipped before bytes: "skipped" and its newline go first, then 1 and 2, which leaves
  // 3 as the first sample. In the opposite order the two bytes would come off the word, the rest
  // of the line would follow, and the first sample would be 1.
  skipping.OpenFile(
      WriteNRRD("type: uchar\ndimension: 3\nsizes: 2 1 1\nline skip: 1\nbyte skip: 2\n",
                Text("skipped\n\x01\x02\x03\x04")),
      false);
  EXPECT_EQ(SampleAt<uint8_t>(skipping.ReadBlock(glm::ivec3(0), glm::ivec3(2, 1, 1), 0), 0, 0, 0),
            3);
}

TEST_F(NRRDReaderTest, SignednessAndByteOrderBecomeUnsignedMachineOrder) {
  // The expected value holds the bits of the sample as stored in the raster, for floats too, so
  // that NaN and infinity can be compared as integers.
  struct Case {
    const char* header;
    std::vector<uint8_t> data;
    uint32_t expected;
    ProjectIO::DataType type;
  };
  // Signed samples are moved up by half their range. The 16-bit FF FE is -2, and -2 + 32768 =
  // 32766 = 0x7FFE; the 8-bit 0x80 is -128 and becomes 0; the 32-bit -1 becomes 2^31 - 1. The
  // order of bytes is settled before the shift. The float 0x7FC00000 is a NaN, whose bits have to
  // survive unchanged, and the double -1.0 becomes the float of the same value.
  const Case cases[] = {
      {"type: short\nendian: big\n", {0xFF, 0xFE}, 0x7FFE, ProjectIO::UINT16},
      {"type: short\n", {0xFF, 0xFE}, 0x7FFE, ProjectIO::UINT16},  // big-endian unless said otherwise
      {"type: ushort\nendian: little\n", {0xFE, 0xFF}, 0xFFFE, ProjectIO::UINT16},
      {"type: int32\nendian: little\n", {0xFF, 0xFF, 0xFF, 0xFF}, 2147483647u, ProjectIO::UINT32},
      {"type: uint\nendian: big\n", {0x01, 0x02, 0x03, 0x04}, 0x01020304u, ProjectIO::UINT32},
      {"type: uchar\n", {200}, 200, ProjectIO::UINT8},
      {"type: int8\n", {0x80}, 0, ProjectIO::UINT8},
      // Floats keep their bits: -1.0 is not offset as a signed integer is.
      {"type: float\nendian: little\n", {0x00, 0x00, 0x80, 0xBF}, 0xBF800000u, ProjectIO::FLOAT},
      {"type: float\nendian: big\n", {0x7F, 0xC0, 0x00, 0x00}, 0x7FC00000u, ProjectIO::FLOAT},
      // Doubles (what Python writers save for NumPy's floats) become floats.
      {"type: double\nendian: little\n", {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, 0xBF800000u, ProjectIO::FLOAT},
      {"type: double\nendian: big\n", {0x7E, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C}, 0x7F800000u,
       ProjectIO::FLOAT},  // 1e300, beyond a float: infinite
  };
  for (const Case& c : cases) {
    NRRDReader reader;
    reader.OpenFile(WriteNRRD(std::string(c.header) + "dimension: 3\nsizes: 1 1 1\n", c.data),
                    false);
    EXPECT_EQ(reader.GetDataType(), c.type) << c.header << reader.GetRefusal();
    const Raster voxel = reader.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0);
    ASSERT_TRUE(voxel.Valid()) << c.header;
    // Only the bytes of one voxel (1, 2 or 4) are copied in, so the rest must already be zero. On
    // a little-endian machine the result is then the number itself.
    uint32_t value = 0;
    std::memcpy(&value, voxel.GetData(), voxel.GetBytesPerVoxel());
    EXPECT_EQ(value, c.expected) << c.header;
  }
}

// Layouts of each read strategy. Data are 16-bit samples numbered by their
// index in the file; the expected sample of block voxel (x, y, z), channel
// c, frame t is computed from the axis order alone.
struct LayoutCase {
  const char* name;
  std::vector<int> sizes;
  std::vector<int> roles;  // per axis: 0 x, 1 y, 2 z, 3 channel, 4 time
  const char* kinds;       // empty: none
  bool extraAxisIsTime;
};

// The first axis in the file runs fastest, so the stride grows by each axis size in turn. For
// sizes 3 10 6 4 with colour first, voxel (1, 2, 3) and channel 2 give 2 + 1*3 + 2*30 + 3*180 =
// 605.
int64_t ExpectedIndex(const LayoutCase& layout, glm::ivec3 at, int channel, int frame) {
  // The order of these five has to match the role numbers in LayoutCase, because a role is used
  // directly as an index here.
  const int coordinate[5] = {at.x, at.y, at.z, channel, frame};
  int64_t index = 0, stride = 1;
  for (size_t axis = 0; axis < layout.sizes.size(); ++axis) {
    index += coordinate[layout.roles[axis]] * stride;
    stride *= layout.sizes[axis];
  }
  return index;
}

TEST_F(NRRDReaderTest, EveryReadStrategyReadsTheSamplesOfItsLayout) {
  // Width, height and depth differ in every layout, so exchanged axes give wrong samples or a
  // wrong size. In the last layout time sits between x and y: a row of 10 samples is contiguous,
  // but the next row of the same frame starts 30 samples later.
  const LayoutCase cases[] = {
      {"interleaved", {10, 6, 4}, {0, 1, 2}, "", false},
      {"interleaved colour first",
       {3, 10, 6, 4},
       {3, 0, 1, 2},
       "RGB-color domain domain domain",
       false},
      {"interleaved time last", {10, 6, 4, 3}, {0, 1, 2, 4}, "", true},
      {"planar", {10, 6, 4, 3}, {0, 1, 2, 3}, "", false},
      {"planar then time", {10, 6, 4, 2, 5}, {0, 1, 2, 3, 4}, "", false},
      {"plane chunks, time first", {3, 10, 6, 4}, {4, 0, 1, 2}, "time domain domain domain", false},
      {"plane chunks, time then channels", {10, 6, 4, 5, 3}, {0, 1, 2, 4, 3}, "", false},
      {"interleaved colour first, time last",
       {2, 10, 6, 4, 3},
       {3, 0, 1, 2, 4},
       "3-color domain domain domain time",
       false},
      {"plane chunks, colour and time first",
       {2, 3, 10, 6, 4},
       {3, 4, 0, 1, 2},
       "3-color time domain domain domain",
       false},
      {"by sample", {10, 3, 6, 4}, {0, 4, 1, 2}, "domain time domain domain", false},
  };
  for (const LayoutCase& c : cases) {
    // The size_t start value makes the product a size_t as well; with a plain 1 it would be summed
    // up as an int.
    const size_t count =
        std::accumulate(c.sizes.begin(), c.sizes.end(), size_t(1), std::multiplies<>());
    std::string header =
        "type: ushort\nendian: little\ndimension: " + std::to_string(c.sizes.size()) + "\nsizes:";
    for (int size : c.sizes) header += " " + std::to_string(size);
    header += "\n";
    // Without a kinds line the reader has to find the roles from the axis order and the flag,
    // which is what the layouts with an empty string test.
    if (*c.kinds) header += std::string("kinds: ") + c.kinds + "\n";
    NRRDReader reader;
    reader.OpenFile(WriteNRRD(header, Indices16(count)), c.extraAxisIsTime);
    const int channels = reader.GetChannelsCount();
    // The last frame is read because in frame 0 the time term of the index is zero, and a wrong
    // time stride would go unnoticed.
    const int lastFrame = reader.GetFrameCount() - 1;
    // The first offset reads the whole volume, the second the 2 x 2 x 2 voxels at its far corner,
    // where the x, y and z offsets all count in the position of the samples.
    const glm::ivec3 offsets[] = {glm::ivec3(0), glm::ivec3(8, 4, 2)};
    for (const glm::ivec3& offset : offsets) {
      const glm::ivec3 size = reader.GetSize() - offset;
      const Raster block = reader.ReadBlock(offset, size, lastFrame);
      ASSERT_TRUE(block.Valid()) << c.name;
      ASSERT_EQ(block.GetSize(), size) << c.name;
      for (int z = 0; z < size.z; ++z) {
        for (int y = 0; y < size.y; ++y) {
          for (int x = 0; x < size.x; ++x) {
            for (int ch = 0; ch < channels; ++ch) {
              const int64_t expected =
                  ExpectedIndex(c, offset + glm::ivec3(x, y, z), ch, lastFrame);
              // A failed ASSERT ends the test at the first wrong sample, which keeps one wrong
              // stride from printing thousands of failures.
              ASSERT_EQ(SampleAt<uint16_t>(block, x, y, z, ch), expected)
                  << c.name << " offset " << offset.x << " voxel " << x << "," << y << "," << z
                  << " channel " << ch;
            }
          }
        }
      }
    }
  }
}

// Header name, data file entry and the first sample expected (-1: refused).
struct DataFileCase {
  // The header name may include the folder "sub", which changes what a relative data file entry
  // refers to.
  const char* headerName;
  std::string dataFile;
  int expected;
};

TEST_F(NRRDReaderTest, DetachedDataFilesAreFoundBesideTheHeaderUnlessTheSettingAllowsMore) {
  // The first bytes differ, 5 in the root folder and 7 in "sub", so the sample read tells which of
  // the two files of the same name was opened.
  Write("data.raw", {5, 6});
  std::filesystem::create_directories(folder_.Root() / "sub");
  Write("sub/data.raw", {7, 8});
  const auto check = [&](const DataFileCase& c) {
    LogCapture log;
    NRRDReader reader;
    reader.OpenFile(Write(c.headerName, Text("NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 1\n"
                                             "data file: " + c.dataFile + "\n\n")),
                    false);
    if (c.expected < 0) {
      EXPECT_EQ(reader.GetSize().x, 0) << c.headerName;
      // The data files named by the refused entries do exist, so the reason has to be their place
      // and not that they are missing.
      EXPECT_TRUE(log.Contains("lies outside the header's folder")) << c.headerName;
      return;
    }
    const Raster row = reader.ReadBlock(glm::ivec3(0), glm::ivec3(2, 1, 1), 0);
    ASSERT_TRUE(row.Valid()) << c.headerName;
    EXPECT_EQ(SampleAt<uint8_t>(row, 0, 0, 0), c.expected) << c.headerName;
  };
  // A relative entry is looked up from the header's folder, not from the working directory: the
  // same "data.raw" gives 5 beside one header and 7 beside the other. By default a full path is
  // refused even when it leads to the folder of the header.
  const DataFileCase byDefault[] = {
      {"beside.nhdr", "data.raw", 5},
      {"sub/inner.nhdr", "data.raw", 7},
      {"sub/up.nhdr", "../data.raw", -1},
      {"absolute.nhdr", folder_.Path("data.raw"), -1},
  };
  for (const DataFileCase& c : byDefault) check(c);

  // Folders and settings are replaced before the variable is changed, and both objects last until
  // the end of the test.
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  ConfigManager::SetBoolVariable("nrrdDataFileAnyFolder", true);
  // The entries leading out of the folder are now followed. Both headers lie in "sub", yet the
  // expected 5 is the root file's first byte, so the path given counts and not the file of that
  // name beside the header.
  const DataFileCase allowed[] = {
      {"sub/up.nhdr", "../data.raw", 5},
      {"sub/absolute.nhdr", folder_.Path("data.raw"), 5},
  };
  for (const DataFileCase& c : allowed) check(c);
  ConfigManager::SetBoolVariable("nrrdDataFileAnyFolder", false);
}

TEST_F(NRRDReaderTest, GzipDataAreReadDecompressed) {
  std::vector<uint8_t> data(size_t(64) * 32 * 16);
  // Since 13 is odd, any 256 neighbouring bytes all differ, and a sample taken from slightly
  // beside the right place is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
  const std::string header =
      "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 64 32 16\nencoding: gzip\n";
  // The files are written by a function called in the loop, so each case creates its own just
  // before its reader opens the header.
  struct Case {
    const char* name;
    std::function<std::string()> write;
  };
  // In the last case the entry names gone.raw.gz, which is never written. The reader then finds
  // the data under the name of the header, x.nhdr, with .raw.gz as its ending.
  const Case cases[] = {
      {"in the header file",
       [&] {
         return Write("inline.nrrd", Concat(Text(header + "\n"), voxel_fixtures::Gzip(data)));
       }},
      {"in the named file",
       [&] {
         Write("named.gz", voxel_fixtures::Gzip(data));
         return Write("named.nhdr", Text(header + "datafile: named.gz\n\n"));
       }},
      {"in x.raw.gz when the named file is missing",
       [&] {
         Write("x.raw.gz", voxel_fixtures::Gzip(data));
         return Write("x.nhdr", Text(header + "data file: gone.raw.gz\n\n"));
       }},
  };
  for (const Case& c : cases) {
    NRRDReader reader;
    EXPECT_TRUE(reader.OpenFile(c.write(), false)) << c.name;
    // A plane from the middle of the volume shows that the position counts in decompressed bytes:
    // the sample checked is number 7*2048 + 3*64 + 5 = 14533.
    const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 7), glm::ivec3(64, 32, 1), 0);
    ASSERT_TRUE(plane.Valid()) << c.name;
    EXPECT_EQ(SampleAt<uint8_t>(plane, 5, 3, 0), data[7 * 64 * 32 + 3 * 64 + 5]) << c.name;
  }
}

// Double samples, raw or gzip, big-endian or not, are read as floats for
// every read strategy; a file of fewer doubles than the header gives is cut.
TEST_F(NRRDReaderTest, DoubleSamplesAreReadAsFloatsAndTheirBytesCounted) {
  std::vector<uint8_t> little, big;
  for (int i = 0; i < 24; ++i) {
    // The values run from -3.0 to 8.5 in steps of 0.5, all exact as floats, so the samples can be
    // compared for equality after the conversion.
    const double value = 0.5 * i - 3.0;
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    little.insert(little.end(), bytes, bytes + 8);
    // The copied bytes are in machine order, which is taken as little-endian here; reversing each
    // sample gives the big-endian file.
    std::reverse(bytes, bytes + 8);
    big.insert(big.end(), bytes, bytes + 8);
  }
  const std::string header = "type: double\ndimension: 3\nsizes: 4 3 2\n";
  // Both files have to exist together, so the second gets a name of its own instead of going
  // through WriteNRRD, which would replace the first.
  const std::string files[] = {
      WriteNRRD(header + "endian: little\n", little),
      Write("packed.nrrd", Concat(Text("NRRD0004\n" + header + "endian: big\nencoding: gzip\n\n"),
                                  voxel_fixtures::Gzip(big))),
  };
  for (const std::string& file : files) {
    NRRDReader reader;
    ASSERT_TRUE(reader.OpenFile(file, false)) << reader.GetRefusal();
    EXPECT_EQ(reader.GetDataType(), ProjectIO::FLOAT);
    // The block starts at x = 1, so its first voxel is sample 1, or -2.5. Its last voxel is x 3, y
    // 2, z 1 of the volume: 3 + 2*4 + 1*12 = 23, or 8.5.
    const Raster box = reader.ReadBlock(glm::ivec3(1, 0, 0), glm::ivec3(3, 3, 2), 0);
    ASSERT_TRUE(box.Valid()) << file;
    EXPECT_EQ(SampleAt<float>(box, 0, 0, 0), -2.5f) << file;
    EXPECT_EQ(SampleAt<float>(box, 2, 2, 1), 0.5f * 23 - 3.0f) << file;
  }
  NRRDReader cut;
  // 188 of the 192 bytes are left. That would be plenty for 24 floats of 4 bytes, so the refusal
  // shows that the length is checked against the 8-byte samples of the file and not the converted
  // ones.
  EXPECT_FALSE(cut.OpenFile(WriteNRRD(header + "endian: little\n", std::vector<uint8_t>(little.begin(),
                                                                                          little.end() - 4)),
                            false));
  EXPECT_THAT(cut.GetRefusal(), HasSubstr("the header promises"));
}

TEST_F(NRRDReaderTest, TruncatedGzipIsRefusedWhenOpened) {
  std::vector<uint8_t> data(size_t(64) * 64 * 8);
  // The added i / 97 breaks up the repetition of the plain product, so the stream is not just a
  // few repeated matches.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + i / 97);
  const std::vector<uint8_t> compressed = voxel_fixtures::Gzip(data);
  const std::vector<uint8_t> half(compressed.begin(), compressed.begin() + compressed.size() / 2);
  NRRDReader reader;
  // "gz" is accepted as another name for gzip. The refusal has to come from OpenFile, before any
  // block is asked for.
  EXPECT_FALSE(reader.OpenFile(
      WriteNRRD("type: uchar\ndimension: 3\nsizes: 64 64 8\nencoding: gz\n", half), false));
  EXPECT_EQ(reader.GetSize().x, 0);
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(64, 64, 1), 0).Valid());
  // The byte at which the stream ends depends on the compressor, so any number is allowed there;
  // 32768 is 64*64*8 samples of one byte.
  EXPECT_THAT(reader.GetRefusal(),
              testing::MatchesRegex("the gzip stream of the file is truncated: it ends at byte "
                                    "[0-9]+; the header promises 32768"));
}

// A stream holding more than the header's samples (here a few hundred
// kilobytes inflating to 200 MB, for a header of eight bytes) is refused
// as soon as its output passes them, not inflated to its end.
TEST_F(NRRDReaderTest, AGzipStreamHoldingMoreThanTheHeaderGivesIsRefused) {
  NRRDReader reader;
  EXPECT_FALSE(reader.OpenFile(WriteNRRD("type: uchar\ndimension: 3\nsizes: 2 2 2\nencoding: gzip\n",
                                         voxel_fixtures::GzipZeros(uint64_t(200) << 20)),
                               false));
  EXPECT_EQ(reader.GetSize().x, 0);
  EXPECT_EQ(reader.GetRefusal(), "the gzip stream of the file cannot be read: it holds more than the 8 bytes expected");
}

// The samples of a gzip stream go, piece by piece, into a temporary file
// without a name: the stream was inflated into memory and copied there
// once more, so a 2 GiB volume needed 4 GiB of memory to open.
TEST_F(NRRDReaderTest, GzipSamplesGoThroughANamelessTemporaryFileNotMemory) {
  // The redirection has to come before the temporary path is asked for, so that the folder checked
  // below is the one the reader uses.
  testing_support::RedirectedUserFolders folders;
  const boost::filesystem::path temp = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Temp);
  const uint64_t bytes = uint64_t(96) << 20;
  const std::string path = WriteNRRD("type: uchar\ndimension: 3\nsizes: 1024 1024 96\nencoding: gzip\n",
                                     voxel_fixtures::GzipZeros(bytes));
  // Taken after the compressed file is written and its buffers are gone, so the difference counts
  // what opening the file leaves allocated.
  const uint64_t before = testing_support::HeapBytesInUse();
  NRRDReader reader;
  ASSERT_TRUE(reader.OpenFile(path, false)) << reader.GetRefusal();
  const uint64_t after = testing_support::HeapBytesInUse();
  // The counts are unsigned, so a heap that shrank is taken as 0 instead of wrapping to a huge
  // number. The limit is 96 MiB / 16 = 6 MiB, far below one copy of the samples.
  EXPECT_LT(after > before ? after - before : 0, bytes / 16) << "bytes held beyond the reader's start";
  EXPECT_THAT(testing_support::SortedFolderNames(temp), testing::IsEmpty()) << "no file left by name";
  // The very last sample is read while the folder shows no file, so the samples must be complete
  // and still reachable through the open reader.
  const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 95), glm::ivec3(1024, 1024, 1), 0);
  ASSERT_TRUE(plane.Valid());
  EXPECT_EQ(SampleAt<uint8_t>(plane, 1023, 1023, 0), 0);
}

// A temporary folder without room for the samples (a full disk) refuses
// the file, naming the folder and the cause, and keeps nothing there.
TEST_F(NRRDReaderTest, ATemporaryFolderWithoutRoomForTheSamplesRefusesTheFile) {
  testing_support::RedirectedUserFolders folders;
  const boost::filesystem::path temp = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Temp);
  // 262144 bytes serve both cases: 512*512 samples of one byte, or 128*256 doubles of 8 bytes.
  std::vector<uint8_t> data(size_t(256) << 10);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 251);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"gzip", Write("packed.nrrd", Concat(Text("NRRD0004\ntype: uchar\ndimension: 3\nsizes: 512 512 1\n"
                                                "encoding: gzip\n\n"),
                                           voxel_fixtures::Gzip(data)))},
      {"doubles", Write("doubles.nrrd", Concat(Text("NRRD0004\ntype: double\ndimension: 3\nsizes: 128 256 1\n"
                                                    "endian: little\n\n"),
                                               data))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed only after the input files are written, so the first write it counts is the
    // reader's own. A new one for each case starts the count again.
    testing_support::FaultStorage storage(NQ::Storage::Disk());
    const NQ::ScopedStorage scoped(storage);
    storage.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    NRRDReader reader;
    EXPECT_FALSE(reader.OpenFile(c.path, false));
    EXPECT_EQ(reader.GetSize().x, 0);
    // The end of the message is the system's text for ENOSPC, the error injected above.
    EXPECT_EQ(reader.GetRefusal(), "the samples cannot be written in " + temp.string() + ": No space left on device");
    EXPECT_THAT(testing_support::SortedFolderNames(temp), testing::IsEmpty());
  }
}

TEST_F(NRRDReaderTest, AReaderGoingDuringItsDecompressionStopsIt) {
  const std::vector<uint8_t> zeros(size_t(64) << 20, 0);
  const std::string path =
      WriteNRRD("type: uchar\ndimension: 3\nsizes: 1024 1024 64\nencoding: gzip\n",
                voxel_fixtures::Gzip(zeros));
  // Each reader is destroyed at the end of its round, straight after OpenFile and without reading
  // a block. The test has no value to compare: it passes if all three rounds come to an end.
  for (int i = 0; i < 3; ++i) {
    auto reader = std::make_unique<NRRDReader>();
    reader->OpenFile(path, false);
  }
  SUCCEED() << "each reader joined its decompression";
}

TEST_F(NRRDReaderTest, BlocksOutsideTheVolumeAreRefused) {
  NRRDReader reader;
  reader.OpenFile(
      WriteNRRD("type: uchar\ndimension: 3\nsizes: 4 4 4\n", std::vector<uint8_t>(64, 1)), false);
  // The refused blocks start before the volume, reach x = 4 where the last index is 3, and ask for
  // frame 1 of a single frame. The full block at the end shows that the same reader does read what
  // lies inside.
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(-1, 0, 0), glm::ivec3(2, 2, 2), 0).Valid());
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(3, 0, 0), glm::ivec3(2, 2, 2), 0).Valid());
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 4, 4), 1).Valid());
  EXPECT_TRUE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 4, 4), 0).Valid());
}

TEST_F(NRRDReaderTest, OpenerPassesTheTimeChoice) {
  const std::string path =
      WriteNRRD("type: uchar\ndimension: 4\nsizes: 2 2 2 3\n", std::vector<uint8_t>(24, 0));
  // The same 24 bytes are read twice: the fourth axis of 3 is taken as channels or as frames,
  // depending only on the flag handed to OpenNRRD.
  EXPECT_EQ(OpenNRRD(path, false).GetChannelsCount(), 3);
  EXPECT_EQ(OpenNRRD(path, true).GetFrameCount(), 3);
}

}  // namespace
