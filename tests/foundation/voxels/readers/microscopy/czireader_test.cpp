#include "foundation/voxels/readers/microscopy/czireader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "foundation/voxels/conversioncheck.h"
#include "foundation/voxels/czifixture.h"
#include "foundation/voxels/readers/microscopy/czisegments.h"
#include "foundation/voxels/filecuts.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "foundation/voxels/volumefixturescripts.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using voxel_fixtures::CziDimension;
using voxel_fixtures::CziFixture;
using voxel_fixtures::CziMetadata;
using voxel_fixtures::CziSubBlock;
using voxel_fixtures::SampleAt;
using voxel_fixtures::TempFolder;
using voxel_fixtures::TruncationText;

namespace {

// The value stored at a voxel of channel c, time t: distinct across the
// small images of these tests, wrapped to the sample width.
uint32_t Value(int c, int t, int z, int y, int x) {
  return uint32_t(x + 3 * y + 37 * z + 61 * c + 101 * t);
}
// The same in an 8-bit sample.
double Value8(int c, int t, int z, int y, int x) { return double(uint8_t(Value(c, t, z, y, x))); }

// A gray sub-block of `w` x `h` x `d` voxels at (x0, y0, z0) of channel c
// and time t, samples of `bytes` bytes holding Value.
CziSubBlock Block(int x0, int y0, int z0, int w, int h, int d, int c, int t, int bytes = 1,
                  int32_t pixelType = CZI::kGray8) {
  CziSubBlock block;
  block.dimensions = {{'X', x0, w}, {'Y', y0, h}, {'Z', z0, d}, {'C', c, 1}, {'T', t, 1}};
  block.pixelType = pixelType;
  for (int z = 0; z < d; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t value = Value(c, t, z0 + z, y0 + y, x0 + x);
        if (pixelType == CZI::kGray32Float) {
          const float f = float(value) * 0.5f;
          const auto* p = reinterpret_cast<const uint8_t*>(&f);
          block.pixels.insert(block.pixels.end(), p, p + 4);
          continue;
        }
        for (int b = 0; b < bytes; ++b) block.pixels.push_back(uint8_t(value >> (8 * b)));
      }
  return block;
}

// `block` with its pixels zstd-compressed: "zstd" (5) as they are, or
// "zstd with header" (6) with a 1-byte header or, `lowThenHigh`, a 3-byte
// one and 16-bit samples stored as all low bytes, then all high bytes.
CziSubBlock Zstd(CziSubBlock block, int32_t compression, bool lowThenHigh = false) {
  std::vector<uint8_t> raw = block.pixels;
  std::vector<uint8_t> header;
  if (compression == 6)
    header = lowThenHigh ? std::vector<uint8_t>{3, 1, 1} : std::vector<uint8_t>{1};
  if (lowThenHigh) {
    const size_t count = raw.size() / 2;
    for (size_t i = 0; i < count; ++i)
      raw[i] = block.pixels[2 * i], raw[count + i] = block.pixels[2 * i + 1];
  }
  std::vector<uint8_t> packed(ZSTD_compressBound(raw.size()));
  packed.resize(ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 3));
  block.pixels = header;
  block.pixels.insert(block.pixels.end(), packed.begin(), packed.end());
  block.compression = compression;
  return block;
}

class CZIReaderTest : public testing::Test {
 protected:
  std::string Write(const CziFixture& fixture, const std::string& name = "image.czi") {
    const std::string path = folder_.Path(name);
    voxel_fixtures::WriteBytes(path, fixture.Bytes());
    return path;
  }
  static Raster ReadPlane(CZIReader& reader, int z, int frame = 0) {
    const glm::ivec3 size = reader.GetSize();
    return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
  }

  TempFolder folder_;
  LogCapture log_;
};

TEST_F(CZIReaderTest, AMosaicIsPlacedFromTheSmallestStart) {
  CziFixture fixture;
  CziMetadata metadata;
  metadata.distanceX = "2.5E-07";
  metadata.distanceY = "5e-7";
  metadata.distanceZ = "0";
  fixture.xml = metadata.Xml();
  fixture.blocks = {Block(100, 7, 0, 512, 3, 1, 0, 0), Block(612, 7, 0, 512, 3, 1, 0, 0)};
  CZIReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(1024, 3, 1));
  EXPECT_EQ(reader.GetFrameCount(), 1);
  EXPECT_EQ(reader.GetChannelsCount(), 1);
  EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
  // Metres in the file, micrometres here; a z distance of 0 gives 1.
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.25f, 0.5f, 1.0f));
  EXPECT_EQ(reader.GetVoxelUnit(), "\xB5m");
  EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
  const Raster plane = ReadPlane(reader, 0);
  ASSERT_TRUE(plane.Valid());
  for (int y = 0; y < 3; ++y)
    for (int x : {0, 1, 511, 512, 777, 1023})
      EXPECT_EQ(SampleAt(plane, x, y, 0), Value8(0, 0, 0, 7 + y, 100 + x)) << x << ", " << y;
  // A box missing every sub-block is zeros of the size asked for.
  const Raster below = reader.ReadBlock(glm::ivec3(0, 0, 3), glm::ivec3(16, 2, 1), 0);
  ASSERT_TRUE(below.Valid());
  EXPECT_EQ(below.GetSize(), glm::ivec3(16, 2, 1));
  EXPECT_EQ(SampleAt(below, 3, 1, 0), 0.0);
  EXPECT_FALSE(log_.Contains("W: "));
}

TEST_F(CZIReaderTest, SixChannelsGiveFourChannelsReadInSelectionOrder) {
  CziFixture fixture;
  CziMetadata metadata;
  metadata.sizeC = 6;
  metadata.channelNames = {"DAPI", "GFP", "RFP", "Cy5", "five", "six"};
  fixture.xml = metadata.Xml();
  for (int c = 0; c < 6; ++c) fixture.blocks.push_back(Block(0, 0, 0, 5, 2, 1, c, 0));
  CZIReader reader;
  const std::string path = Write(fixture);
  ASSERT_TRUE(reader.OpenFile(path));
  EXPECT_EQ(reader.GetFileChannelCount(), 6);
  EXPECT_EQ(reader.GetChannelsCount(), 4);
  EXPECT_TRUE(log_.Contains("W:") &&
              log_.Contains(path + ": the image has 6 channels; the first four are read and channels 4 to 5 are "
                                   "left out"))
      << log_.Text();
  EXPECT_THAT(reader.GetIncludedChannels(), ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(reader.GetChannelNames(), ElementsAre("DAPI", "GFP", "RFP", "Cy5", "five", "six"));
  const Raster four = ReadPlane(reader, 0);
  ASSERT_EQ(four.GetDataType(), Raster::RGBA8);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(SampleAt(four, 4, 1, 0, c), Value8(c, 0, 0, 1, 4));

  reader.SetIncludedChannels({2});
  EXPECT_EQ(reader.GetChannelsCount(), 1);
  EXPECT_EQ(SampleAt(ReadPlane(reader, 0), 3, 1, 0), Value8(2, 0, 0, 1, 3));
  reader.SetIncludedChannels({5, 0});
  const Raster two = ReadPlane(reader, 0);
  EXPECT_EQ(SampleAt(two, 1, 0, 0, 0), Value8(5, 0, 0, 0, 1));
  EXPECT_EQ(SampleAt(two, 1, 0, 0, 1), Value8(0, 0, 0, 0, 1));
  // A selection past the file's channels is refused and changes nothing.
  reader.SetIncludedChannels({6});
  EXPECT_THAT(reader.GetIncludedChannels(), ElementsAre(5, 0));
  EXPECT_TRUE(log_.Contains("Channel selection refused"));
}

TEST_F(CZIReaderTest, ChannelsAndTimePointsTheSubBlocksUseAreNotLost) {
  // No SizeC or SizeT in the metadata: the sub-blocks name two of each.
  CziFixture fixture;
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < 2; ++c)
      for (int z = 0; z < 3; ++z) fixture.blocks.push_back(Block(0, 0, z + 4, 4, 2, 1, c, t));
  CZIReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 2, 3));
  EXPECT_EQ(reader.GetFrameCount(), 2);
  EXPECT_EQ(reader.GetChannelsCount(), 2);
  for (int t = 0; t < 2; ++t)
    for (int z = 0; z < 3; ++z) {
      const Raster plane = ReadPlane(reader, z, t);
      for (int c = 0; c < 2; ++c) EXPECT_EQ(SampleAt(plane, 2, 1, 0, c), Value8(c, t, z + 4, 1, 2));
    }
}

TEST_F(CZIReaderTest, PixelTypesGiveTheirSampleTypeOrAreRefusedByName) {
  struct Case {
    const char* name;
    int32_t pixelType;
    int bytes;
    ProjectIO::DataType type;
  };
  for (const Case& c : {Case{"Gray16", CZI::kGray16, 2, ProjectIO::UINT16},
                        Case{"Gray32", CZI::kGray32, 4, ProjectIO::UINT32},
                        Case{"Gray32Float", CZI::kGray32Float, 4, ProjectIO::FLOAT}}) {
    CziFixture fixture;
    CziMetadata metadata;
    metadata.pixelType = c.name;
    fixture.xml = metadata.Xml();
    fixture.blocks = {Block(0, 0, 0, 3, 2, 1, 0, 0, c.bytes, c.pixelType)};
    CZIReader reader;
    ASSERT_TRUE(reader.OpenFile(Write(fixture))) << c.name;
    EXPECT_EQ(reader.GetDataType(), c.type) << c.name;
    const double expected =
        c.type == ProjectIO::FLOAT ? Value(0, 0, 0, 1, 2) * 0.5 : Value(0, 0, 0, 1, 2);
    EXPECT_EQ(SampleAt(ReadPlane(reader, 0), 2, 1, 0), expected) << c.name;
  }
  for (const char* colour : {"Bgr24", "Bgra32", "Gray64ComplexFloat", "gray16"}) {
    CziFixture fixture;
    CziMetadata metadata;
    metadata.pixelType = colour;
    fixture.xml = metadata.Xml();
    fixture.blocks = {Block(0, 0, 0, 3, 2, 1, 0, 0)};
    CZIReader reader;
    EXPECT_FALSE(reader.OpenFile(Write(fixture))) << colour;
    EXPECT_TRUE(log_.Contains(std::string("\"") + colour + "\" is not supported")) << colour;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
  }
  // Without a pixel type in the metadata, the sub-blocks' holds.
  CziFixture fixture;
  CziMetadata metadata;
  metadata.pixelType = "";
  fixture.xml = metadata.Xml();
  fixture.blocks = {Block(0, 0, 0, 3, 2, 1, 0, 0, 3, CZI::kBgr24)};
  CZIReader reader;
  EXPECT_FALSE(reader.OpenFile(Write(fixture)));
  EXPECT_TRUE(log_.Contains("\"Bgr24\" is not supported"));
}

// How often `text` occurs in `log`.
size_t CziOccurrences(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

TEST_F(CZIReaderTest, SkippedSubBlocksWarnOnceAndPyramidLevelsNotAtAll) {
  CziFixture fixture;
  CziSubBlock pyramid = Block(0, 0, 0, 2, 2, 1, 0, 0);
  pyramid.dimensions[0] = {'X', 0, 64, 2};
  pyramid.pyramidType = 1;
  CziSubBlock flat = Block(0, 0, 0, 2, 2, 1, 0, 0);
  flat.dimensions = {{'C', 0, 1}};
  fixture.blocks = {Block(0, 0, 0, 4, 2, 1, 0, 0), pyramid, pyramid, Block(4, 0, 0, 4, 2, 1, 0, 0)};
  CZIReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  // A pyramid level repeats the full resolution: skipped without a word.
  EXPECT_EQ(reader.GetSize(), glm::ivec3(8, 2, 1));
  EXPECT_FALSE(log_.Contains("W: ")) << log_.Text();
  EXPECT_EQ(SampleAt(ReadPlane(reader, 0), 7, 1, 0), Value8(0, 0, 0, 1, 7));

  // Sub-blocks that cannot be placed are skipped, said once however many.
  fixture.blocks = {Block(0, 0, 0, 4, 2, 1, 0, 0), flat, flat, flat};
  CZIReader skipping;
  ASSERT_TRUE(skipping.OpenFile(Write(fixture, "flat.czi")));
  EXPECT_EQ(skipping.GetSize(), glm::ivec3(4, 2, 1));
  EXPECT_EQ(CziOccurrences(log_.Text(), "lack X or Y or repeat a dimension are skipped"), 1u)
      << log_.Text();
  EXPECT_EQ(skipping.GetRefusal(), "");
}

// A compression the reader does not decode is named as not supported when
// the file is opened, not found out plane by plane as damage.
TEST_F(CZIReaderTest, SubBlocksCompressedOtherwiseAreRefusedAsNotSupported) {
  for (const auto& [compression, name] :
       std::vector<std::pair<int32_t, std::string>>{{1, "JPEG"}, {2, "LZW"}, {4, "JPEG XR"}}) {
    CziFixture fixture;
    CziSubBlock compressed = Block(4, 0, 0, 4, 2, 1, 0, 0);
    compressed.compression = compression;
    fixture.blocks = {Block(0, 0, 0, 4, 2, 1, 0, 0), compressed};
    CZIReader reader;
    EXPECT_FALSE(reader.OpenFile(Write(fixture))) << name;
    EXPECT_EQ(reader.GetRefusal(), "CZI sub-blocks compressed with " + name +
                                       " are not supported (uncompressed and zstd ones are read)");
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << name;
  }
}

TEST_F(CZIReaderTest, ZstdSubBlocksDecodeWithOrWithoutTheirHeader) {
  CziFixture fixture;
  CziMetadata metadata;
  metadata.pixelType = "Gray16";
  fixture.xml = metadata.Xml();
  const auto block = [](int x0) { return Block(x0, 0, 0, 6, 4, 1, 0, 0, 2, CZI::kGray16); };
  fixture.blocks = {Zstd(block(0), 5), Zstd(block(6), 6), Zstd(block(12), 6, true)};
  CZIReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  const Raster plane = ReadPlane(reader, 0);
  ASSERT_TRUE(plane.Valid());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 18; ++x)
      EXPECT_EQ(SampleAt(plane, x, y, 0), double(Value(0, 0, 0, y, x))) << x << ", " << y;

  // Data that decodes to fewer bytes than the sub-block's size fails the read.
  CziSubBlock small = block(0);
  small.pixels.resize(10);
  CziSubBlock damaged = Zstd(small, 5);
  damaged.dimensions = block(0).dimensions;
  fixture.blocks = {damaged};
  ASSERT_TRUE(reader.OpenFile(Write(fixture, "short.czi")));
  EXPECT_FALSE(ReadPlane(reader, 0).Valid());
  EXPECT_TRUE(log_.Contains("does not decode to its 48 bytes"));
}

// Reads are positioned: threads reading at once get what one thread gets.
TEST_F(CZIReaderTest, FourThreadsReadWhatOneThreadReads) {
  CziFixture fixture;
  for (int z = 0; z < 8; ++z)
    for (int x0 : {0, 40}) fixture.blocks.push_back(Block(x0, 0, z, 40, 30, 1, 0, 0));
  CZIReader reader;
  ASSERT_TRUE(reader.OpenFile(Write(fixture)));
  std::vector<Raster> expected;
  for (int z = 0; z < 8; ++z) expected.push_back(ReadPlane(reader, z));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        const int z = (t + round) % 8;
        const Raster plane = ReadPlane(reader, z);
        if (!plane.Valid() ||
            std::memcmp(plane.GetData(), expected[z].GetData(), plane.GetLength()) != 0)
          ++mismatches;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

// Each damage fails the open with its own message and leaves the reader
// empty, whatever the file claims.
TEST_F(CZIReaderTest, HostileHeadersFailTheOpenWithOneClearError) {
  struct Damage {
    const char* name;
    std::function<void(CziFixture&)> apply;
    const char* message;
  };
  const std::vector<Damage> damages = {
      {"first segment", [](CziFixture& f) { f.firstId = "ZISRAWFILEX"; },
       "does not start with a ZISRAWFILE"},
      {"no directory", [](CziFixture& f) { f.directoryPosition = false; },
       "Missing subblock position"},
      {"no metadata", [](CziFixture& f) { f.metadataPosition = false; },
       "Missing metadata position"},
      {"xml size", [](CziFixture& f) { f.xmlSizeDelta = 1 << 30; }, "truncated: it ends at byte"},
      {"negative xml size", [](CziFixture& f) { f.xmlSizeDelta = INT32_MIN / 2; }, "bytes of XML"},
      {"entry count", [](CziFixture& f) { f.entryCountDelta = 1 << 30; },
       "truncated: it ends at byte"},
      {"negative entry count", [](CziFixture& f) { f.entryCountDelta = -10; },
       "the CZI directory claims -8 entries"},
      {"data size", [](CziFixture& f) { f.blocks[0].dataSize = int64_t(1) << 40; },
       "truncated: it ends at byte"},
      {"negative data size", [](CziFixture& f) { f.blocks[0].dataSize = -1000; },
       "claims a negative size"},
      {"metadata size", [](CziFixture& f) { f.blocks[0].metadataSize = 1 << 30; },
       "truncated: it ends at byte"},
      {"negative metadata size", [](CziFixture& f) { f.blocks[0].metadataSize = -4; },
       "claims a negative size"},
      {"attachment size",
       [](CziFixture& f) {
         f.attachment = {1, 2, 3};
         f.attachmentSize = int64_t(1) << 50;
       },
       "truncated: it ends at byte"},
      {"negative attachment size",
       [](CziFixture& f) {
         f.attachment = {1, 2, 3};
         f.attachmentSize = -3;
       },
       "the CZI attachment at"},
      {"too few pixels",
       [](CziFixture& f) {
         f.blocks[0].dimensions[0].size = 4000;
         f.blocks[0].dimensions[0].storedSize = 4000;
       },
       "fewer than its size needs"},
      {"huge depth",
       [](CziFixture& f) {
         f.blocks[0].dimensions[2].size = INT32_MAX;
         f.blocks[0].compression = 5;
       },
       "fewer than its size needs"},
      // 12 bytes of zstd data cannot hold 400000 x 3 samples.
      {"zstd extent",
       [](CziFixture& f) {
         f.blocks[0].dimensions[0].size = 400000;
         f.blocks[0].dimensions[0].storedSize = 400000;
         f.blocks[0].compression = 5;
       },
       "holds 12 bytes, fewer than its size needs"},
      {"far start", [](CziFixture& f) { f.blocks[0].dimensions[0].start = INT32_MAX - 1; },
       "largest"},
      {"negative channel", [](CziFixture& f) { f.blocks[0].dimensions[3].start = -3; },
       "has channel -3 and time 0, outside"},
      // One small sub-block must not make the reader name millions of
      // channels or time points.
      {"far channel", [](CziFixture& f) { f.blocks[0].dimensions[3].start = 20000000; },
       "has channel 20000000 and time 0, outside"},
      {"far time point", [](CziFixture& f) { f.blocks[0].dimensions[4].start = INT32_MAX; },
       "and time 2147483647, outside"},
      {"channels claimed",
       [](CziFixture& f) {
         CziMetadata metadata;
         metadata.sizeC = 1 << 30;
         f.xml = metadata.Xml();
       },
       "claims 1073741824 channels"},
      {"time points claimed",
       [](CziFixture& f) {
         CziMetadata metadata;
         metadata.sizeT = INT32_MAX;
         f.xml = metadata.Xml();
       },
       "and 2147483647 time points"},
      // Past the counts the metadata gives, a damaged index would add
      // thousands of empty frames or channels.
      {"time point past SizeT",
       [](CziFixture& f) {
         CziMetadata metadata;
         metadata.sizeT = 2;
         f.xml = metadata.Xml();
         f.blocks[1].dimensions[4].start = 130944;
       },
       "has time point 130944, past the metadata's SizeT of 2"},
      {"channel past SizeC",
       [](CziFixture& f) {
         CziMetadata metadata;
         metadata.sizeC = 1;
         f.xml = metadata.Xml();
         f.blocks[1].dimensions[3].start = 3;
       },
       "has channel 3, past the metadata's SizeC of 1"},
      {"mixed pixel types", [](CziFixture& f) { f.blocks[0].pixelType = CZI::kGray16; },
       "holds Gray16 pixels"},
      {"another file part", [](CziFixture& f) { f.blocks[1].filePart = 2; },
       "CZI files in several parts are not supported (sub-block 1 is in part 2)"},
  };
  for (const Damage& damage : damages) {
    CziFixture fixture;
    fixture.blocks = {Block(0, 0, 0, 4, 3, 1, 0, 0), Block(4, 0, 0, 4, 3, 1, 0, 0)};
    damage.apply(fixture);
    LogCapture log;
    CZIReader reader;
    EXPECT_FALSE(reader.OpenFile(Write(fixture))) << damage.name;
    EXPECT_THAT(reader.GetRefusal(), HasSubstr(damage.message)) << damage.name;
    EXPECT_TRUE(log.Contains(damage.message)) << damage.name << ": " << log.Text();
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << damage.name;
    // The opener keeps the reader, and with it the cause.
    const DataProvider opened = OpenCZI(folder_.Path("image.czi"));
    EXPECT_EQ(opened.GetSize(), glm::ivec3(0)) << damage.name;
    const auto* refusal = dynamic_cast<const OpenRefusal*>(opened.GetReader().get());
    ASSERT_NE(refusal, nullptr);
    EXPECT_THAT(refusal->GetRefusal(), HasSubstr(damage.message)) << damage.name;
  }
  // A dimension count larger than the file: both in the directory and in
  // the sub-block it points at.
  CziFixture fixture;
  fixture.blocks = {Block(0, 0, 0, 4, 3, 1, 0, 0)};
  voxel_fixtures::CziLayout layout;
  std::vector<uint8_t> bytes = voxel_fixtures::WriteCziBytes(fixture, layout);
  const int32_t huge = 1 << 28;
  std::memcpy(bytes.data() + layout.firstEntry + 28, &huge, 4);
  voxel_fixtures::WriteBytes(folder_.Path("dims.czi"), bytes);
  CZIReader reader;
  EXPECT_FALSE(reader.OpenFile(folder_.Path("dims.czi")));
  EXPECT_TRUE(log_.Contains("claims 268435456 dimensions"));
}

// Every prefix of a valid file is refused as cut short at its own length
// (the sanitizers watch), whether it ends in the file header, the XML, a
// sub-block, the directory or an attachment; nothing is written beside it.
TEST_F(CZIReaderTest, TruncatedAtEveryOffsetIsRefusedAsTruncated) {
  CziFixture fixture;
  CziMetadata metadata;
  metadata.sizeC = 2;
  fixture.xml = metadata.Xml();
  fixture.blocks = {Block(0, 0, 0, 6, 3, 1, 0, 0), Block(0, 0, 0, 6, 3, 1, 1, 0)};
  fixture.attachment = std::vector<uint8_t>(40, 7);
  const std::vector<uint8_t> bytes = fixture.Bytes();
  const std::string path = folder_.Path("cut.czi");
  const std::string id = "ZISRAWFILE";
  for (size_t length = 0; length < bytes.size(); ++length) {
    voxel_fixtures::WritePrefix(path, bytes, length);
    LogCapture log;
    CZIReader reader;
    EXPECT_FALSE(reader.OpenFile(path)) << length;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << length;
    // Fewer bytes than the first id are not yet a CZI file.
    const std::string cause =
        length < id.size() ? "Input file does not start with a ZISRAWFILE segment."
                           : "the file is truncated: it ends at byte " + std::to_string(length) +
                                 "; the header promises ";
    EXPECT_THAT(reader.GetRefusal(), testing::StartsWith(cause)) << length;
  }
  CZIReader whole;
  voxel_fixtures::WriteBytes(path, bytes);
  EXPECT_TRUE(whole.OpenFile(path));
  EXPECT_FALSE(std::filesystem::exists("test.xml"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Root()), {}), 1);
}

// Where a file ends says what its headers promised beyond that end.
TEST_F(CZIReaderTest, ACutNamesTheBytesTheHeadersPromise) {
  CziFixture fixture;
  fixture.blocks = {Block(0, 0, 0, 8, 4, 1, 0, 0), Block(8, 0, 0, 8, 4, 1, 0, 0)};
  voxel_fixtures::CziLayout layout;
  const std::vector<uint8_t> bytes = voxel_fixtures::WriteCziBytes(fixture, layout);
  const size_t xmlStart = CZI::kSegmentHeaderBytes * 2 + CZI::kFileHeaderBytes +
                          CZI::kMetadataHeaderBytes;
  const size_t pixels = layout.firstSubBlock + CZI::kSegmentHeaderBytes + CZI::kSubBlockFixedBytes;
  const size_t entry = CZI::kDirectoryEntryBytes + 5 * CZI::kDimensionEntryBytes;
  const std::vector<voxel_fixtures::FileCut> cuts = {
      {"in the file header", 60, CZI::kSegmentHeaderBytes + CZI::kFileHeaderBytes},
      {"in the XML", xmlStart + 9, xmlStart + fixture.xml.size()},
      // The directory, read before the pixels, lies past the end.
      {"in a sub-block's pixels", pixels + 5, layout.directory + 160},
      {"in the directory's header", layout.directory + 50, layout.directory + 160},
      {"in the entries", layout.firstEntry + 40, layout.firstEntry + 2 * CZI::kDirectoryEntryBytes},
      {"in a dimension entry", layout.firstEntry + 70, layout.firstEntry + entry},
      {"in the second entry", layout.firstEntry + entry + 3, layout.firstEntry + entry + 32},
  };
  const std::string path = folder_.Path("cut.czi");
  voxel_fixtures::ExpectCutsRefused<CZIReader>(path, bytes, cuts);
  // A sub-block that claims more pixels than the file holds: what it
  // claims is never allocated.
  fixture.blocks[1].dataSize = int64_t(1) << 45;
  const std::vector<uint8_t> lying = voxel_fixtures::WriteCziBytes(fixture, layout);
  voxel_fixtures::WriteBytes(path, lying);
  CZIReader reader;
  EXPECT_FALSE(reader.OpenFile(path));
  const size_t second = pixels + 8 * 4 + CZI::kSegmentHeaderBytes + CZI::kSubBlockFixedBytes;
  EXPECT_EQ(reader.GetRefusal(), TruncationText(lying.size(), second + (size_t(1) << 45)));
}

TEST_F(CZIReaderTest, ConvertTakesCZIFilesAndRefusesDamagedOnes) {
  CziFixture fixture;
  CziMetadata metadata;
  metadata.pixelType = "Gray16";
  metadata.distanceX = "1e-6", metadata.distanceY = "1e-6", metadata.distanceZ = "2e-6";
  fixture.xml = metadata.Xml();
  for (int t = 0; t < 2; ++t)
    for (int z = 0; z < 3; ++z)
      for (int x0 : {10, 15})
        fixture.blocks.push_back(Block(x0, 0, z, 5, 4, 1, 0, t, 2, CZI::kGray16));
  const std::string path = Write(fixture);
  VolumeInput input;
  ASSERT_TRUE(input.Open(path, false, false)) << input.GetError();
  EXPECT_EQ(DescribeVolumeInput(path, input.GetProvider()),
            "Zeiss CZI, 16-bit integer samples, 1 channel, 2 frames, voxel 1 x 1 x 2 \u00B5m");
  voxel_fixtures::ExpectConversionMatchesSource(input.GetProvider(), folder_.Path("projects"),
                                                "\u03BCm");

  fixture.firstId = "NOTCZI";
  const std::string damaged = Write(fixture, "damaged.czi");
  EXPECT_FALSE(input.Open(damaged, false, false));
  EXPECT_EQ(input.GetError(), damaged + ": Input file does not start with a ZISRAWFILE segment.");
}

// fuzz/make-corpus runs this with VELQUOR_FUZZ_SEEDS set to the corpus
// folder: the seeds of the CZI fuzz target come from this writer.
TEST(CZIFuzzSeeds, WritesTheSeedsWhenAsked) {
  const char* corpus = std::getenv("VELQUOR_FUZZ_SEEDS");
  if (corpus == nullptr) GTEST_SKIP() << "set VELQUOR_FUZZ_SEEDS to the corpus folder";
  const std::filesystem::path folder = std::filesystem::path(corpus) / "czi";
  std::filesystem::create_directories(folder);
  CziFixture mosaic;
  CziMetadata metadata;
  metadata.sizeC = 2;
  metadata.distanceX = "2e-7", metadata.distanceY = "2e-7", metadata.distanceZ = "1e-6";
  metadata.channelNames = {"a", "b"};
  mosaic.xml = metadata.Xml();
  for (int c = 0; c < 2; ++c)
    for (int x0 : {3, 11}) mosaic.blocks.push_back(Block(x0, 0, 0, 8, 6, 2, c, 0));
  voxel_fixtures::WriteBytes((folder / "mosaic.czi").string(), mosaic.Bytes());
  CziFixture gray16;
  metadata = CziMetadata();
  metadata.pixelType = "Gray16";
  gray16.xml = metadata.Xml();
  for (int t = 0; t < 2; ++t)
    gray16.blocks.push_back(Block(0, 0, 0, 5, 4, 1, 0, t, 2, CZI::kGray16));
  gray16.blocks.push_back(Zstd(Block(5, 0, 0, 5, 4, 1, 0, 0, 2, CZI::kGray16), 6, true));
  voxel_fixtures::WriteBytes((folder / "frames16.czi").string(), gray16.Bytes());
}

}  // namespace
