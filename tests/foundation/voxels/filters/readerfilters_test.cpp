/*
 * Tests the filters that wrap one or more providers in a new one: combining and extracting
 * channels, converting types, inverting and scaling. Each test puts a filter over FakeReader
 * sources with known samples, reads a small block through it and compares the first voxel, which
 * is enough where the source is constant. Failures are checked by an empty size or an invalid
 * block together with the logged message.
 */
#include "foundation/voxels/filters/readerfilters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "foundation/voxels/fakereader.h"
#include "support/logcapture.h"

using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::Constant;
using voxel_fixtures::FakeReader;

namespace {

// T must be the raster's sample type, since channel counts in steps of sizeof(T), and the raster
// must be valid. The tests assert the block's type before they call this.
template <typename T>
T FirstSample(const Raster& raster, int channel = 0) {
  T value;
  std::memcpy(&value, raster.GetData() + channel * sizeof(T), sizeof(T));
  return value;
}

// The 4 x 4 x 2 block at the origin lies within the 8 x 8 x 8 sources used here.
Raster ReadOne(DataProvider provider) {
  return provider.ReadBlock(glm::ivec3(0), glm::ivec3(4, 4, 2), 0);
}

TEST(ReaderFiltersTest, CombineJoinsChannelsInArgumentOrder) {
  auto first = std::make_shared<FakeReader>(ProjectIO::UINT8, ProjectIO::SingleChannel,
                                            glm::ivec3(8), [](int x, int, int, int) { return x; });
  const DataProvider combined = Combine2(DataProvider(first),
                                         DataProvider(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 9)));
  EXPECT_EQ(combined.GetChannelsCount(), 2);
  EXPECT_EQ(combined.GetDataType(), ProjectIO::UINT8);
  // The first source returns x, so reading from x = 3 must give 3 in channel 0. This shows that
  // the filter passes the offset on, and the constant 9 in channel 1 shows the argument order.
  const Raster block = combined.GetReader()->ReadBlock(glm::ivec3(3, 0, 0), glm::ivec3(4, 4, 2), 0);
  // An assertion, not an expectation: with another layout the sample reads below would look at the
  // wrong bytes.
  ASSERT_EQ(block.GetDataType(), Raster::RG8);
  EXPECT_EQ(FirstSample<uint8_t>(block, 0), 3);
  EXPECT_EQ(FirstSample<uint8_t>(block, 1), 9);
  const DataProvider four = Combine4(DataProvider(first), DataProvider(first), DataProvider(first),
                                     DataProvider(first));
  EXPECT_EQ(ReadOne(four).GetDataType(), Raster::RGBA8);
  EXPECT_EQ(Combine3(DataProvider(first), DataProvider(first), DataProvider(first)).GetChannelsCount(), 3);
}

TEST(ReaderFiltersTest, TooManyCombinedChannelsGiveEmptyBlocks) {
  LogCapture log;
  MessageBoxRecorder boxes;
  const DataProvider combined =
      Combine2(DataProvider(Constant(ProjectIO::UINT8, ProjectIO::ThreeChannels, 1)),
               DataProvider(Constant(ProjectIO::UINT8, ProjectIO::TwoChannels, 1)));
  // The filter still reports the sum, 3 + 2 = 5; it is the read that fails, with an invalid block
  // and a message.
  EXPECT_EQ(combined.GetChannelsCount(), 5);
  EXPECT_FALSE(ReadOne(combined).Valid());
  EXPECT_TRUE(log.Contains("Too many channels. 4 is maximum!"));
}

// A source that never opened (an empty provider) or a channel source of
// another size leaves the filter no volume: it is empty, said once, so that
// a conversion of it is refused instead of reading through no reader or
// cutting the other source to the first one's size.
TEST(ReaderFiltersTest, AFilterOverNoSourceOrOverSourcesOfOtherSizesIsEmpty) {
  const DataProvider none;
  const DataProvider eight(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 1));
  const DataProvider wider(std::make_shared<FakeReader>(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(9, 8, 8),
                                                        [](int, int, int, int) { return 2; }));
  struct Case {
    const char* name;
    // A function rather than a finished provider, so that the filter is built inside the loop
    // while that case's LogCapture is already listening.
    std::function<DataProvider()> make;
    const char* said;
  };
  const Case cases[] = {
      {"convert", [&] { return ConvertTo8Bit(none); }, "A reader filter has no source"},
      {"extract", [&] { return ExtractChannel(none, 0); }, "A reader filter has no source"},
      {"transform", [&] { return ApplyTransform(none, 2.0f, 1.0f); }, "A reader filter has no source"},
      {"combine without a second", [&] { return Combine2(eight, none); }, "A reader filter has no source"},
      {"combine without a first", [&] { return Combine3(none, eight, eight); }, "A reader filter has no source"},
      {"combine other sizes", [&] { return Combine2(eight, wider); },
       "Channels of sizes 8 x 8 x 8 and 9 x 8 x 8 cannot be combined"},
      {"combine four, the last wider", [&] { return Combine4(eight, eight, eight, wider); },
       "Channels of sizes 8 x 8 x 8 and 9 x 8 x 8 cannot be combined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const DataProvider filtered = c.make();
    // Size zero is how an empty filter shows itself; the message has to come from building it, as
    // no block is read here.
    EXPECT_EQ(filtered.GetSize(), glm::ivec3(0));
    EXPECT_TRUE(log.Contains(c.said)) << log.Text();
  }
}

TEST(ReaderFiltersTest, ConversionsMapEachSample) {
  struct Case {
    const char* name;
    DataProvider filtered;
    ProjectIO::DataType type;
    double expected;
  };
  // 0x1234 has two different bytes, so the 8-bit case can tell the high byte, 0x12, from the low
  // one.
  const DataProvider u16(Constant(ProjectIO::UINT16, ProjectIO::SingleChannel, 0x1234));
  const DataProvider u8(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 200));
  const DataProvider f(Constant(ProjectIO::FLOAT, ProjectIO::SingleChannel, 0.5));
  // Float to 8 bits scales by 255 and drops the fraction: 0.5 gives 127.5, then 127. Widening 8 to
  // 16 bits keeps the number, 255, while 16 bits to float divides by 65535. The transforms compute
  // 2v - 10 and clamp to the type: 200 gives 390, held at 255; 3 gives -4, held at 0; 50 gives 90
  // unclamped.
  const Case cases[] = {
      {"8-bit of 16-bit", ConvertTo8Bit(u16), ProjectIO::UINT8, 0x12},
      {"8-bit of 8-bit", ConvertTo8Bit(u8), ProjectIO::UINT8, 200},
      {"8-bit of float", ConvertTo8Bit(f), ProjectIO::UINT8, 127},
      {"16-bit of 8-bit", ConvertTo16Bit(DataProvider(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 255))),
       ProjectIO::UINT16, 255},
      {"float of 16-bit", ConvertToFloat(DataProvider(Constant(ProjectIO::UINT16, ProjectIO::SingleChannel, 65535))),
       ProjectIO::FLOAT, 1.0},
      {"invert 8-bit", Invert(DataProvider(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 10))),
       ProjectIO::UINT8, 245},
      {"invert float", Invert(DataProvider(Constant(ProjectIO::FLOAT, ProjectIO::SingleChannel, 0.25))),
       ProjectIO::FLOAT, 0.75},
      {"transform 200", ApplyTransform(u8, 2, -10), ProjectIO::UINT8, 255},
      {"transform 3", ApplyTransform(DataProvider(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 3)), 2, -10),
       ProjectIO::UINT8, 0},
      {"transform 50", ApplyTransform(DataProvider(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 50)), 2, -10),
       ProjectIO::UINT8, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.filtered.GetDataType(), c.type);
    const Raster block = ReadOne(c.filtered);
    // Checks the type of the block itself, as the filter's reported type could differ from what it
    // delivers.
    ASSERT_EQ(block.GetDataType(), ProjectIO::DataTypeAndChannelToRasterType(c.type, ProjectIO::SingleChannel));
    switch (c.type) {
      case ProjectIO::UINT8: EXPECT_EQ(FirstSample<uint8_t>(block), c.expected); break;
      case ProjectIO::UINT16: EXPECT_EQ(FirstSample<uint16_t>(block), c.expected); break;
      // Only the float cases get here, compared with a small tolerance; a new case of another type
      // needs its own branch.
      default: EXPECT_FLOAT_EQ(FirstSample<float>(block), float(c.expected)); break;
    }
  }
  // One byte per voxel although the source has two: the figure must follow the converted type.
  EXPECT_EQ(ConvertTo8Bit(u16).GetBytesPerVoxel(), 1u);
}

TEST(ReaderFiltersTest, ExtractChannelDeliversOneChannel) {
  // Each channel holds its own value, 100, 101 and 102, so picking the wrong one would show in the
  // sample.
  auto source = std::make_shared<FakeReader>(ProjectIO::UINT16, ProjectIO::ThreeChannels, glm::ivec3(8),
                                             [](int, int, int, int c) { return 100 + c; });
  const DataProvider green = ExtractChannel(DataProvider(source), 1);
  EXPECT_EQ(green.GetChannelsCount(), ProjectIO::SingleChannel);
  const Raster block = ReadOne(green);
  ASSERT_EQ(block.GetDataType(), Raster::R16);
  EXPECT_EQ(FirstSample<uint16_t>(block), 101);
}

TEST(ReaderFiltersTest, FiltersDescribeTheirSourceButNotItsVoxelSize) {
  DataProvider filtered =
      Invert(DataProvider(Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 1)));
  EXPECT_EQ(filtered.GetSize(), glm::ivec3(8));
  EXPECT_TRUE(filtered.HasSupportOfArbitraryReads());
  // The source reports voxels of 0.5 x 0.5 x 2.0, the unit "mm" and 3 layers. The filter must
  // answer with 1.0, an empty unit and 1 layer instead, so code that needs the voxel size has to
  // ask the source.
  EXPECT_EQ(filtered.GetVoxelDimensions(), glm::vec3(1.0f));
  EXPECT_EQ(filtered.GetVoxelUnit(), "");
  EXPECT_EQ(filtered.GetResolutionLayersCount(), 1);
}

TEST(ReaderFiltersTest, HalfFloatSourcesGiveEmptyBlocks) {
  LogCapture log;
  MessageBoxRecorder boxes;
  // The sample type alone causes the refusal, as the value 0 would be harmless in any type. The
  // read returns an invalid raster, which callers have to check with Valid.
  const Raster block =
      ReadOne(ConvertTo8Bit(DataProvider(Constant(ProjectIO::HALF_FLOAT, ProjectIO::SingleChannel, 0))));
  EXPECT_FALSE(block.Valid());
  EXPECT_TRUE(log.Contains("Data type not supported"));
}

}  // namespace
