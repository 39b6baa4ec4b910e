/*
 * Checks how a path becomes a readable volume, whether it names one image of a numbered series, a
 * volume file or a folder. Small files are written to a temporary folder, opened with
 * OpenVolumeInput, and judged by size, voxels or description. Inputs that cannot be read must give
 * an invalid provider and a log message that says why. The last test compares blocks of the
 * built-in sample volume with its own voxel function.
 */
#include "foundation/voxels/volumeinput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/samplevolumereader.h"
#include "support/logcapture.h"

namespace {

// Every pixel has the same grey value, so a single voxel tells which file a slice came from.
void WriteGreyPNG(const std::string& path, uint8_t value) {
  voxel_fixtures::WritePNG(path, 4, 3, 0, 8, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(4, value)));
}

TEST(VolumeInputTest, ANumberedFileBringsItsSeriesAndAFolderItsImages) {
  voxel_fixtures::TempFolder folder;
  // Sorted as text, the names would run 1, 10, 2; the last slice holding 10 shows that the numbers
  // are compared.
  for (int i : {2, 10, 1}) WriteGreyPNG(folder.Path("img_" + std::to_string(i) + ".png"), i);
  WriteGreyPNG(folder.Path("other.png"), 99);
  DataProvider series = OpenVolumeInput(folder.Path("img_2.png"));
  ASSERT_TRUE(series.Valid());
  // Three slices: other.png is not part of the series, but it does count as the fourth when the
  // folder is opened.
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

void WriteNRRD(const std::string& path, const std::string& sizes, const std::string& more = "") {
  // The dimension is the number of spaces plus one, so sizes must be separated by single spaces:
  // "6 5 3 2" gives 4.
  const std::string header = "NRRD0004\ntype: uchar\ndimension: " +
                             std::to_string(std::count(sizes.begin(), sizes.end(), ' ') + 1) +
                             "\nsizes: " + sizes + "\n" + more + "\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  // The zeros serve as samples and cover the largest volume written here, 6 * 5 * 3 * 2 = 180
  // bytes.
  bytes.resize(bytes.size() + 4096, 0);
  voxel_fixtures::WriteBytes(path, bytes);
}

TEST(VolumeInputTest, VolumeFilesAreReadAloneAndDescribed) {
  voxel_fixtures::TempFolder folder;
  WriteNRRD(folder.Path("scan_1.nrrd"), "4 4 4");
  // The fourth axis is marked as time, so its size of 2 becomes the frame count and its spacing is
  // left out of the voxel size.
  WriteNRRD(folder.Path("scan_2.nrrd"), "6 5 3 2",
            "kinds: domain domain domain time\nspacings: 0.5 0.5 2 nan\nsample units: mm");
  DataProvider second = OpenVolumeInput(folder.Path("scan_2.nrrd"));
  ASSERT_TRUE(second.Valid());
  EXPECT_EQ(second.GetSize(), glm::ivec3(6, 5, 3)) << "the file named, not its numbered neighbours";
  EXPECT_EQ(DescribeVolumeInput(folder.Path("scan_2.nrrd"), second),
            "NRRD, 8-bit integer samples, 1 channel, 2 frames, voxel 0.5 x 0.5 x 2 mm");
  DataProvider first = OpenVolumeInput(folder.Root().string());
  ASSERT_TRUE(first.Valid());
  EXPECT_EQ(first.GetSize(), glm::ivec3(4, 4, 4)) << "a folder's first volume file";
  // Without spacings in the header, the voxel size reads 1 on each axis and no unit follows.
  EXPECT_EQ(DescribeVolumeInput(folder.Root().string(), first),
            "NRRD, 8-bit integer samples, 1 channel, voxel 1 x 1 x 1");
}

TEST(VolumeInputTest, VolumeFilesThatCannotBeReadGiveNoProvider) {
  voxel_fixtures::TempFolder folder;
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  WriteNRRD(folder.Path("bad.nrrd"), "4 4", "type: double");
  voxel_fixtures::WriteBytes(folder.Path("bad.mrc"), std::vector<uint8_t>(2048, 0));
  const std::string floats = folder.Path("float.nii");
  const std::string command = "/usr/bin/nifti_tool -make_im -prefix " + floats +
                              " -new_dim 3 4 3 2 0 0 0 0 -new_datatype 16 > /dev/null";
  // Stops the test if the tool is absent or fails, so that a file never written is not taken for
  // one that was refused.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"bad.nrrd", "bad.mrc", "float.nii"}) {
    EXPECT_FALSE(OpenVolumeInput(folder.Path(name)).Valid()) << name;
    // The log gathers messages from all three files, so the full path is needed to tie a message
    // to its file.
    EXPECT_TRUE(log.Contains(folder.Path(name) + " could not be read as a volume")) << name;
  }
}

TEST(SampleVolumeReaderTest, BoxesMatchTheVoxelFunctionAndZeroOutside) {
  SampleVolumeReader reader(glm::ivec3(64, 48, 32));
  // The box covers x 60 to 67, y 40 to 47 and z 30 to 33, and so leaves the volume in x from 64
  // and in z from 32. The loop includes those voxels, so VoxelAt must return zero there as well.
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
  // This is voxel (67, 47, 33), outside in x and z; checking for zero directly does not depend on
  // VoxelAt.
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
  // The subtraction is done in int, so it cannot wrap as 16-bit values would.
  EXPECT_GT(highest - lowest, 1000);
  EXPECT_EQ(reader.GetVoxelUnit(), "\xCE\xBCm");
}

}  // namespace
