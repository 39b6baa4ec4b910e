#include "foundation/voxels/readers/ireader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/fakereader.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::FakeReader;

namespace {

// A reader that keeps every default it can.
class MinimalReader : public IReader {
 public:
  MinimalReader(ProjectIO::DataType type, ProjectIO::Channels channels)
      : m_type(type), m_channels(channels) {}
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3, glm::ivec3 size, int) override {
    return Raster::ConstructEmpty(Raster::R8, size);
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(1); }
  ProjectIO::DataType GetDataType() const override { return m_type; }
  ProjectIO::Channels GetChannelsCount() const override { return m_channels; }

 private:
  ProjectIO::DataType m_type;
  ProjectIO::Channels m_channels;
};

TEST(IReaderTest, DefaultsDescribeAPlainSingleVolume) {
  MinimalReader reader(ProjectIO::UINT16, ProjectIO::ThreeChannels);
  EXPECT_THAT(reader.GetChannelNames(), ElementsAre("Channel 1", "Channel 2", "Channel 3"));
  EXPECT_EQ(reader.GetFrameCount(), 1);
  EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
  EXPECT_EQ(reader.GetBytesPerVoxel(), 6u);
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f));
  EXPECT_EQ(reader.GetVoxelDimensions("mm"), glm::vec3(0.0f));
  EXPECT_EQ(reader.GetResolutionLayersCount(), 1);
  EXPECT_EQ(reader.GetVolumeCount(), 1);
  EXPECT_EQ(reader.GetNIfTIAffine(), glm::mat4(0.0f));
  EXPECT_EQ(reader.GetDCMBiasAndScale(), glm::vec4(0.0f));
  EXPECT_TRUE(reader.GetVolumeInfo().empty());
  EXPECT_EQ(reader.GetWindowString(), "");
  EXPECT_EQ(reader.GetContrastString(), "");
  EXPECT_EQ(reader.GetVoxelUnit(), "");
  EXPECT_EQ(reader.GetNativeHDF5Reader(), nullptr);
  EXPECT_EQ(reader.GetDefaultOpticalModel(), IReader::DEFAULT);
  EXPECT_EQ(reader.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0, 2).GetSize(), glm::ivec3(2));
  reader.SetIncludedChannels({2, 0});
  EXPECT_THAT(reader.GetIncludedChannels(), ElementsAre(2, 0));
}

TEST(IReaderTest, BlockSizeRoundsTheRowUpToFourVoxels) {
  EXPECT_EQ(MinimalReader(ProjectIO::UINT16, ProjectIO::SingleChannel)
                .GetDataSizeForBlock(glm::ivec3(5, 2, 3)),
            96u);
  EXPECT_EQ(MinimalReader(ProjectIO::UINT8, ProjectIO::SingleChannel)
                .GetDataSizeForBlock(glm::ivec3(8, 1, 1)),
            8u);
  EXPECT_EQ(MinimalReader(ProjectIO::UINT8, ProjectIO::SingleChannel)
                .GetDataSizeForBlock(glm::ivec3(1 << 20, 1 << 20, 8)),
            uint64_t{1} << 43);
  EXPECT_TRUE(MinimalReader(ProjectIO::UINT8, static_cast<ProjectIO::Channels>(0))
                  .GetChannelNames()
                  .empty());
}

TEST(IReaderTest, SamplingAndStitchingReportThatTheyAreUnsupported) {
  LogCapture log;
  MessageBoxRecorder boxes;
  MinimalReader reader(ProjectIO::UINT8, ProjectIO::SingleChannel);
  EXPECT_EQ(reader.GetSampleMagnitude(), 0.0f);
  reader.SetSampleMagnitude(2.0f);
  reader.SetStitchMode(true);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_THAT(shown[0].text, testing::StartsWith("Sampling not supported for this reader."));
  EXPECT_THAT(shown[1].text, testing::StartsWith("Sampling not supported for this reader."));
  EXPECT_THAT(shown[2].text, testing::StartsWith("Stitch mode is not supported for this reader."));
}

TEST(DataProviderTest, ProvidersShareOneReaderAndItsSettings) {
  EXPECT_FALSE(DataProvider().Valid());
  EXPECT_EQ(DataProvider().GetReader(), nullptr);
  auto reader = voxel_fixtures::Constant(ProjectIO::UINT8, ProjectIO::TwoChannels, 7);
  DataProvider provider(reader);
  const DataProvider copy = provider;
  EXPECT_TRUE(provider.Valid());
  EXPECT_EQ(copy.GetReader(), reader);
  provider.SetIncludedChannels({1});
  EXPECT_THAT(copy.GetIncludedChannels(), ElementsAre(1));
  EXPECT_EQ(copy.GetSize(), glm::ivec3(8));
  EXPECT_EQ(copy.GetChannelsCount(), ProjectIO::TwoChannels);
  EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));
  EXPECT_EQ(provider.GetVoxelDimensions("mm"), glm::vec3(0.0f));
  EXPECT_EQ(provider.GetVoxelUnit(), "mm");
  EXPECT_EQ(provider.GetResolutionLayersCount(), 3);
  EXPECT_EQ(provider.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0).GetDataType(), Raster::RG8);
}

TEST(DataProviderTest, EmptyProviderReportsInsteadOfCrashing) {
  LogCapture log;
  MessageBoxRecorder boxes;
  DataProvider empty;
  EXPECT_EQ(empty.GetSize(), glm::ivec3(0));
  EXPECT_EQ(empty.GetFrameCount(), 0);
  EXPECT_FALSE(empty.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0).Valid());
  EXPECT_FALSE(empty.ReadBlockAtResolution(glm::ivec3(0), glm::ivec3(1), 0, 1).Valid());
  empty.SetIncludedChannels({1});
  EXPECT_TRUE(empty.GetIncludedChannels().empty());
  EXPECT_TRUE(log.Contains("The data provider holds no reader"));
}

TEST(DataProviderTest, LayeredReadsReachTheHeldReader) {
  auto reader = voxel_fixtures::Constant(ProjectIO::UINT8, ProjectIO::SingleChannel, 1);
  DataProvider provider(reader);
  provider.ReadBlockAtResolution(glm::ivec3(0), glm::ivec3(2), 0, 2);
  EXPECT_EQ(reader->lastLayer, 2);
  IReader& asReader = provider;
  asReader.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0, 1);
  EXPECT_EQ(reader->lastLayer, 1);
}

}  // namespace
