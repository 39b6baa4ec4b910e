#include "foundation/voxels/volumeinput.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/samplevolumereader.h"
#include "support/logcapture.h"

namespace {

void WriteGreyPNG(const std::string& path, uint8_t value) {
  voxel_fixtures::WritePNG(path, 4, 3, 0, 8, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(4, value)));
}

TEST(VolumeInputTest, ANumberedFileBringsItsSeriesAndAFolderItsImages) {
  voxel_fixtures::TempFolder folder;
  for (int i : {2, 10, 1}) WriteGreyPNG(folder.Path("img_" + std::to_string(i) + ".png"), i);
  WriteGreyPNG(folder.Path("other.png"), 99);
  DataProvider series = OpenVolumeInput(folder.Path("img_2.png"));
  ASSERT_TRUE(series.Valid());
  EXPECT_EQ(series.GetSize(), glm::ivec3(4, 3, 3));
  // Stacked by number: 1, 2, 10.
  EXPECT_EQ(series.ReadBlock(glm::ivec3(0, 0, 2), glm::ivec3(4, 3, 1), 0).GetData()[0], 10);
  DataProvider whole = OpenVolumeInput(folder.Root().string());
  ASSERT_TRUE(whole.Valid());
  EXPECT_EQ(whole.GetSize().z, 4);
}

TEST(VolumeInputTest, MissingPathsAndFoldersWithoutImagesGiveNoProvider) {
  voxel_fixtures::TempFolder folder;
  testing_support::LogCapture log;
  EXPECT_FALSE(OpenVolumeInput(folder.Path("none.tif")).Valid());
  EXPECT_FALSE(OpenVolumeInput(folder.Root().string()).Valid());
  EXPECT_TRUE(log.Contains("holds no images"));
}

TEST(SampleVolumeReaderTest, BoxesMatchTheVoxelFunctionAndZeroOutside) {
  SampleVolumeReader reader(glm::ivec3(64, 48, 32));
  const Raster box = reader.ReadBlock(glm::ivec3(60, 40, 30), glm::ivec3(8, 8, 4), 0);
  ASSERT_TRUE(box.Valid());
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint16_t v;
        std::memcpy(&v, box.GetScanLinePtr(y, z) + 2 * x, 2);
        ASSERT_EQ(v, reader.VoxelAt(60 + x, 40 + y, 30 + z));
      }
  const Raster whole = reader.ReadBlock(glm::ivec3(0), glm::ivec3(64, 48, 32), 0);
  for (int z = 0; z < 32; z += 5)
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        uint16_t v;
        std::memcpy(&v, whole.GetScanLinePtr(y, z) + 2 * x, 2);
        ASSERT_EQ(v, reader.VoxelAt(x, y, z));
      }
  uint16_t outside;
  std::memcpy(&outside, box.GetScanLinePtr(7, 3) + 2 * 7, 2);
  EXPECT_EQ(outside, 0);
  // Spheres make the volume far from flat.
  uint16_t lowest = 65535, highest = 0;
  for (int z = 0; z < 32; z += 2)
    for (int y = 0; y < 48; y += 2)
      for (int x = 0; x < 64; x += 2) {
        const uint16_t v = reader.VoxelAt(x, y, z);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
  EXPECT_GT(highest - lowest, 1000);
  EXPECT_EQ(reader.GetVoxelUnit(), "\xCE\xBCm");
}

}  // namespace
