#include "foundation/voxels/readers/vendorlibrary/nd2reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <thread>

#include <json/writer.h>

#include "foundation/voxels/conversioncheck.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/vendorlibrary/nd2library.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "foundation/voxels/standins/configuredlibrary.h"
#include "support/logcapture.h"

namespace {

using voxel_fixtures::TempFolder;

// One acquisition loop, written to the JSON as a pair of type and count.
struct Loop {
  const char* type;
  int count;
};

// An ND2 fixture: the JSON the stand-in reads and its raw frames.
struct Nd2Fixture {
  int width = 2;
  int height = 2;
  int components = 1;
  int bits = 16;
  // Outermost loop first; the last one varies fastest along the sequence. Empty means a single
  // frame.
  std::vector<Loop> loops;
  // Left null, the description gets no metadata entry at all.
  Json::Value metadata;
  std::vector<int> failingFrames;
  // The sample of component c of pixel (x, y) of frame `sequence`; the
  // default makes every sample its frame's sequence index.
  std::function<uint32_t(int sequence, int x, int y, int c)> sample = [](int sequence, int, int, int) {
    return static_cast<uint32_t>(sequence);
  };

  // The product of the loop counts, and 1 without loops: 2 time points of 3 slices give 6.
  int FrameCount() const {
    int frames = 1;
    for (const Loop& loop : loops) frames *= loop.count;
    return frames;
  }

  std::string Write(const TempFolder& folder, const std::string& name) const {
    // Rounds up to whole bytes: 12 bits take 2, and anything below 8 bits takes 1.
    const int bytes = bits / 8 > 0 ? (bits + 7) / 8 : 1;
    // Rows are padded to a multiple of four bytes, so a reader must step by the padded length.
    // Seven pixels of three 8-bit components are 21 bytes and take 24.
    const size_t rowBytes = (static_cast<size_t>(bytes) * components * width + 3) & ~size_t{3};
    std::string planes(rowBytes * height * FrameCount(), '\0');
    for (int frame = 0; frame < FrameCount(); ++frame) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < components; ++c) {
            const uint32_t value = sample(frame, x, y, c);
            // Frames follow each other without a gap. In a frame 7 wide with three 8-bit
            // components, component 1 of pixel (2, 1) in frame 0 is at 24 + 7 = 31.
            const size_t at = (frame * height + y) * rowBytes + (x * components + c) * bytes;
            // Copies the value's first bytes, which on a little-endian host are its low ones, so a
            // value too large for the sample is cut. A sample may be at most four bytes, the size
            // of the value.
            std::memcpy(&planes[at], &value, bytes);
          }
        }
      }
    }
    std::ofstream(folder.Path(name + ".raw"), std::ios::binary) << planes;
    Json::Value description;
    description["attributes"]["widthPx"] = width;
    description["attributes"]["heightPx"] = height;
    description["attributes"]["componentCount"] = components;
    description["attributes"]["bitsPerComponentInMemory"] = bits;
    if (!metadata.isNull()) description["metadata"] = metadata;
    // Set before the loop so that the description holds an empty array, not a missing entry, when
    // there are no loops.
    description["loops"] = Json::arrayValue;
    for (const Loop& loop : loops) {
      Json::Value entry(Json::arrayValue);
      entry.append(loop.type);
      entry.append(loop.count);
      description["loops"].append(entry);
    }
    for (int failing : failingFrames) description["failingFrames"].append(failing);
    description["planes"] = name + ".raw";
    const std::string path = folder.Path(name);
    std::ofstream(path) << Json::writeString(Json::StreamWriterBuilder(), description);
    return path;
  }
};

// Fits single-component 16-bit rasters only, as x is multiplied by two bytes and no channel count.
uint16_t Sample16(const Raster& raster, int x, int y, int z) {
  uint16_t value = 0;
  std::memcpy(&value, raster.GetScanLinePtr(y, z) + x * 2, 2);
  return value;
}

class Nd2ReaderTest : public testing::Test {
 protected:
  // Loading a library that is already in the process yields the same instance, so the count
  // includes the files the reader opened. The call must come before dlclose, after which the
  // function pointer may no longer be valid.
  int OpenStandInFiles() {
    void* library = dlopen(VOXEL_ND2_STANDIN, RTLD_NOW);
    auto count = reinterpret_cast<int (*)()>(dlsym(library, "StandIn_OpenFiles"));
    const int open = count();
    dlclose(library);
    return open;
  }

  standin::ConfiguredLibrary library_{Nd2Library::kPathSetting, VOXEL_ND2_STANDIN};
  TempFolder folder_;
};

// The sequence index counts every loop: loops outside the time loop or
// between it and the z-stack multiply the steps, and the reader reads the
// frame the library numbers so.
TEST_F(Nd2ReaderTest, SequenceIndexCountsEveryLoop) {
  struct Case {
    std::vector<Loop> loops;
    uint64_t expected;
  };
  // Each expected index is for frame 3, slice 2, with position loops at 0. Time outside z gives 3
  // * 5 + 2 = 17, and z outside time gives 2 * 10 + 3 = 23. Three positions between them make a
  // time step 15 long: 3 * 15 + 2 = 47. Two positions outside both add nothing, so 23 again.
  const Case cases[] = {
      {{{"TimeLoop", 10}, {"ZStackLoop", 5}}, 17},
      {{{"ZStackLoop", 5}, {"TimeLoop", 10}}, 23},
      {{{"TimeLoop", 10}, {"XYPosLoop", 3}, {"ZStackLoop", 5}}, 47},
      {{{"XYPosLoop", 2}, {"ZStackLoop", 5}, {"TimeLoop", 10}}, 23},
  };
  for (const Case& test : cases) {
    Nd2Fixture fixture;
    fixture.loops = test.loops;
    Nd2Reader reader;
    reader.OpenFile(fixture.Write(folder_, "loops.nd2"));
    ASSERT_TRUE(reader.LastOpenFileSucceeded());
    EXPECT_EQ(reader.GetFrameCount(), 10);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(2, 2, 5));
    EXPECT_EQ(reader.SequenceIndex(3, 2), test.expected);
    const Raster slice = reader.ReadBlock({0, 0, 2}, {2, 2, 1}, 3);
    ASSERT_TRUE(slice.Valid());
    // The sample is the sequence index itself, so this ties the computed index to the frame really
    // read.
    EXPECT_EQ(Sample16(slice, 1, 1, 0), test.expected);
  }
}

TEST_F(Nd2ReaderTest, AFileWithOnlyAZStackHasOneFrame) {
  Nd2Fixture fixture;
  fixture.loops = {{"ZStackLoop", 4}};
  Nd2Reader reader;
  reader.OpenFile(fixture.Write(folder_, "z.nd2"));
  EXPECT_EQ(reader.GetFrameCount(), 1);
  EXPECT_EQ(reader.GetSize().z, 4);
  // With no time loop the slice alone is the sequence index, so the last of four slices holds 3.
  EXPECT_EQ(Sample16(reader.ReadBlock({0, 0, 0}, {2, 2, 4}, 0), 0, 0, 3), 3);
}

TEST_F(Nd2ReaderTest, SampleTypesAndComponentsFollowTheAttributes) {
  struct Case {
    int bits, components;
    ProjectIO::DataType type;
    ProjectIO::Channels channels;
    bool read;
  };
  // 32-bit samples count as floating point. The refused layouts still report a type and channel
  // count: 12 bits as 16-bit integers, five components as a single channel.
  const Case cases[] = {
      {8, 1, ProjectIO::UINT8, ProjectIO::SingleChannel, true},
      {16, 2, ProjectIO::UINT16, ProjectIO::TwoChannels, true},
      {32, 1, ProjectIO::FLOAT, ProjectIO::SingleChannel, true},
      {8, 4, ProjectIO::UINT8, ProjectIO::FourChannels, true},
      // Layouts whose picture rows differ from the raster's are refused.
      {12, 1, ProjectIO::UINT16, ProjectIO::SingleChannel, false},
      {8, 5, ProjectIO::UINT8, ProjectIO::SingleChannel, false},
  };
  for (const Case& test : cases) {
    Nd2Fixture fixture;
    fixture.bits = test.bits;
    fixture.components = test.components;
    Nd2Reader reader;
    testing_support::LogCapture log;
    reader.OpenFile(fixture.Write(folder_, "types.nd2"));
    EXPECT_EQ(reader.GetDataType(), test.type) << test.bits;
    EXPECT_EQ(reader.GetChannelsCount(), test.channels) << test.components;
    EXPECT_EQ(reader.LastOpenFileSucceeded(), test.read) << test.bits << " " << test.components;
    if (!test.read) {
      EXPECT_TRUE(log.Contains("are not read")) << log.Text();
      // A refused file leaves an empty size, so callers that look only at the size see no image.
      EXPECT_EQ(reader.GetSize().x, 0);
    }
  }
}

// Interleaved components land interleaved, and a box narrower than the
// frame takes its columns from the box's offset in padded picture rows.
TEST_F(Nd2ReaderTest, ABoxCopiesItsColumnsOfInterleavedComponents) {
  Nd2Fixture fixture;
  fixture.width = 7;
  fixture.height = 3;
  fixture.components = 3;
  fixture.bits = 8;
  // The largest sample is 100 + 20 + 6 + 80 = 206, which fits the 8 bits, so none is cut.
  fixture.sample = [](int, int x, int y, int c) { return static_cast<uint32_t>(100 + 10 * y + x + 40 * c); };
  Nd2Reader reader;
  reader.OpenFile(fixture.Write(folder_, "rgb.nd2"));
  const Raster block = reader.ReadBlock({2, 1, 0}, {4, 2, 1}, 0);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(block.GetDataType(), Raster::RGB8);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      for (int c = 0; c < 3; ++c) {
        // The box starts at (2, 1), so block pixel (0, 0) must equal file pixel (2, 1): 112 for
        // component 0.
        EXPECT_EQ(block.GetScanLinePtr(y, 0)[x * 3 + c], fixture.sample(0, x + 2, y + 1, c))
            << x << " " << y << " " << c;
      }
    }
  }
}

TEST_F(Nd2ReaderTest, VoxelSizeComesFromTheFirstChannelsCalibration) {
  Nd2Fixture fixture;
  Json::Value calibration(Json::arrayValue);
  for (double value : {0.5, 0.25, 2.0}) calibration.append(value);
  fixture.metadata["channels"][0]["volume"]["axesCalibration"] = calibration;
  Nd2Reader reader;
  reader.OpenFile(fixture.Write(folder_, "calibrated.nd2"));
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.5f, 0.25f, 2.0f));

  Nd2Fixture plain;
  // Makes the metadata present but without channels, so the voxel size has to fall back to 1.
  plain.metadata["other"] = 1;
  reader.OpenFile(plain.Write(folder_, "plain.nd2"));
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f)) << "nothing of the earlier file stays";
}

TEST_F(Nd2ReaderTest, ReopeningClosesTheFirstFileAndTheReaderClosesTheLast) {
  Nd2Fixture fixture;
  // The inner scope ends the reader's life before the second count.
  const std::string path = fixture.Write(folder_, "twice.nd2");
  {
    Nd2Reader reader;
    reader.OpenFile(path);
    // If the first handle were not closed here, the count below would be 2.
    reader.OpenFile(path);
    EXPECT_EQ(OpenStandInFiles(), 1);
  }
  EXPECT_EQ(OpenStandInFiles(), 0);
}

// A read that cannot be answered in full is refused: no zeros stand in for
// a frame the library failed to deliver or for a box past the image.
TEST_F(Nd2ReaderTest, AReadThatCannotBeAnsweredInFullIsRefused) {
  Nd2Fixture fixture;
  fixture.loops = {{"TimeLoop", 2}, {"ZStackLoop", 3}};
  // Sequence index 4 is frame 1, slice 1, since 1 * 3 + 1 = 4.
  fixture.failingFrames = {4};
  Nd2Reader reader;
  reader.OpenFile(fixture.Write(folder_, "failing.nd2"));
  struct Case {
    glm::ivec3 offset, size;
    int frame;
    const char* message;
  };
  // The refused boxes end at slice 4 of 3 and at column 3 of 2; the refused frames lie just past
  // both ends of 0 to 1.
  const Case cases[] = {
      {{0, 0, 0}, {2, 2, 3}, 1, "could not read frame 4"},
      {{0, 0, 2}, {2, 2, 2}, 0, "outside the image"},
      {{1, 0, 0}, {2, 2, 1}, 0, "outside the image"},
      {{0, 0, 0}, {2, 2, 1}, 2, "outside the image"},
      {{0, 0, 0}, {2, 2, 1}, -1, "outside the image"},
  };
  for (const Case& test : cases) {
    testing_support::LogCapture log;
    EXPECT_FALSE(reader.ReadBlock(test.offset, test.size, test.frame).Valid()) << test.message;
    EXPECT_TRUE(log.Contains(test.message)) << log.Text();
  }
  EXPECT_TRUE(reader.ReadBlock({0, 0, 0}, {2, 2, 3}, 0).Valid()) << "other frames still read";
}

TEST_F(Nd2ReaderTest, ReadsFromSeveralThreadsEachGetTheirFrame) {
  Nd2Fixture fixture;
  fixture.width = 64;
  fixture.height = 16;
  fixture.loops = {{"TimeLoop", 8}, {"ZStackLoop", 4}};
  Nd2Reader reader;
  reader.OpenFile(fixture.Write(folder_, "threads.nd2"));
  std::vector<std::thread> threads;
  // One counter per thread, so the threads need no lock; they are read after the joins.
  std::vector<int> wrong(8, 0);
  for (int frame = 0; frame < 8; ++frame) {
    // The frame is captured by value because the loop changes it while threads run. What is
    // captured by reference outlives them, as they are joined below.
    threads.emplace_back([&, frame] {
      for (int repeat = 0; repeat < 10; ++repeat) {
        const Raster block = reader.ReadBlock({0, 0, 1}, {64, 16, 2}, frame);
        // Slice 1 of the block is slice 2 of the file, so with four slices a frame the sample is
        // frame * 4 + 2. The last pixel is checked, at the far end of the copy.
        if (!block.Valid() || Sample16(block, 63, 15, 1) != frame * 4 + 2) ++wrong[frame];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(wrong, testing::Each(0));
}

// Runs without the fixture, so no library is configured. OpenFile's result is asked for separately
// through LastOpenFileSucceeded.
TEST(Nd2ReaderLibraryTest, WithoutTheLibraryTheOpenFailsNamingIt) {
  testing_support::LogCapture log;
  Nd2Reader reader;
  reader.OpenFile("/nonexistent/a.nd2");
  EXPECT_FALSE(reader.LastOpenFileSucceeded());
  EXPECT_TRUE(log.Contains("nd2LibraryPath")) << log.Text();
  EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {1, 1, 1}, 0).Valid());
}

TEST_F(Nd2ReaderTest, AFileTheLibraryRefusesLeavesNoHandle) {
  std::ofstream(folder_.Path("broken.nd2")) << "not json";
  // Goes through the opener rather than the reader; the refusal shows as a provider of zero width.
  const DataProvider provider = OpenNd2(folder_.Path("broken.nd2"));
  EXPECT_EQ(provider.GetSize().x, 0);
}

// The command line's path: an ND2 file converts through the configured
// library, and the project holds every voxel of every frame.
TEST_F(Nd2ReaderTest, ConvertInputTakesND2FilesAndTheProjectMatchesThem) {
  Nd2Fixture fixture;
  fixture.width = 9;
  fixture.height = 5;
  fixture.loops = {{"TimeLoop", 2}, {"ZStackLoop", 3}};
  // With x and y below ten, no two voxels of the file share a value. The largest, 500 + 40 + 8 =
  // 548, needs more than 8 bits.
  fixture.sample = [](int sequence, int x, int y, int) { return static_cast<uint32_t>(sequence * 100 + y * 10 + x); };
  const std::string path = fixture.Write(folder_, "stack.nd2");
  VolumeInput input;
  ASSERT_TRUE(input.Open(path, false, false)) << input.GetError();
  // The six stored pictures are described as 2 frames because the z-stack is not counted. The
  // voxel is 1 x 1 x 1 as the fixture carries no calibration.
  EXPECT_EQ(DescribeVolumeInput(path, input.GetProvider()),
            "Nikon ND2, 16-bit integer samples, 1 channel, 2 frames, voxel 1 x 1 x 1");
  voxel_fixtures::ExpectConversionMatchesSource(input.GetProvider(), folder_.Path("projects"), "");
}

}  // namespace
