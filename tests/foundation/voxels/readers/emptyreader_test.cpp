/*
 * Checks that the empty reader reports the volume it was described with and answers block reads
 * with zeros, both through the provider from OpenEmptyReader and on EmptyReader directly.
 */
#include "foundation/voxels/readers/emptyreader.h"

#include <gtest/gtest.h>

#include "foundation/voxels/readers/openers.h"

namespace {

TEST(EmptyReaderTest, DescribedVolumeGivesZeroBlocksOfAnySizeAnywhere) {
  const DataProvider provider =
      OpenEmptyReader(glm::ivec3(256, 128, 10), ProjectIO::TwoChannels, ProjectIO::UINT16);
  EXPECT_EQ(provider.GetFrameCount(), 1);
  EXPECT_TRUE(provider.HasSupportOfArbitraryReads());
  // The second block crosses the far corner on each axis (250 + 16 > 256, 120 + 16 > 128, 8 + 4 >
  // 10); the third starts below zero.
  for (const glm::ivec3 offset : {glm::ivec3(0), glm::ivec3(250, 120, 8), glm::ivec3(-5)}) {
    DataProvider reader = provider;
    // Frame 3 lies past the single frame reported, yet the read must still give a full-size block.
    const Raster block = reader.ReadBlock(offset, glm::ivec3(16, 16, 4), 3);
    ASSERT_TRUE(block.Valid());
    EXPECT_EQ(block.GetDataType(), Raster::RG16);
    EXPECT_EQ(block.GetSize(), glm::ivec3(16, 16, 4));
    for (uint64_t i = 0; i < block.GetLength(); ++i) ASSERT_EQ(block.GetData()[i], 0);
  }
}

TEST(EmptyReaderTest, DefaultVolumeIsEmptyEightBitSingleChannel) {
  const DataProvider provider = OpenEmptyReader();
  EXPECT_TRUE(provider.Valid());
  EXPECT_EQ(provider.GetSize(), glm::ivec3(0));
  EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::SingleChannel);
  EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT8);
  EXPECT_EQ(provider.GetFrameCount(), 1);
}

TEST(EmptyReaderTest, TypesWithoutRasterTypeGiveBlocksWithoutBytes) {
  // The cast forms a channel count of 5, for which no raster type exists, so the block read below
  // has length 0.
  EmptyReader reader(glm::ivec3(4), static_cast<ProjectIO::Channels>(5), ProjectIO::UINT8, 2);
  EXPECT_EQ(reader.GetFrameCount(), 2);
  EXPECT_EQ(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).GetLength(), 0u);
}

}  // namespace
