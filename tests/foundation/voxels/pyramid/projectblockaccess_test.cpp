/*
 * Checks how a converted project's octree blocks are located, fetched and joined into boxes of any
 * position, and how a raster's maximum is taken within a box. Each project test first runs a small
 * synthetic volume through the conversion into a temporary folder, then opens the written file and
 * compares what is read with the formula that made the voxels. Most tests share the intact project
 * set up by the fixture. Narrow and damaged volumes get folders of their own, so the fixture's
 * file stays as converted.
 */
#include "foundation/voxels/pyramid/projectblockaccess.h"

#include <cstring>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/fakereader.h"
#include "projectfileio/projectcreation.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

// The values run from 1 to 250 and are never 0, so a 0 in a result can only mean that no voxel was
// put there. Voxel (100, 5, 77) gives 1 + (500 + 15 + 77) % 250 = 93.
uint8_t VoxelAt(int x, int y, int z) { return static_cast<uint8_t>(1 + (x * 5 + y * 3 + z) % 250); }

// Converts an 8-bit volume of VoxelAt values into folder/name.
void ConvertVoxels(const testing_support::TempFolder& folder, const std::string& name, const glm::ivec3& size) {
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::SingleChannel, size,
      [](int x, int y, int z, int) { return static_cast<double>(VoxelAt(x, y, z)); })));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
  // A fatal assertion only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop as well instead of opening a project that was not written.
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
}

// A converted 8-bit octree project of 128^3 voxels: blocks of 64, H = 1.
class ProjectBlockAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConvertVoxels(m_folder, "b", glm::ivec3(128)));
    m_project = ProjectIO::OpenProject(m_folder / "b" / "b.vqg");
    ASSERT_EQ(m_project.GetBlockSize(), glm::ivec3(64));
  }

  // Declared before m_project and so destroyed after it: the folder outlives the project opened
  // from it.
  testing_support::TempFolder m_folder;
  ProjectIO::Project m_project;
};

// A path holds three bits per level, coarsest first, and in each digit bit 0 steps along x, bit 1
// along y and bit 2 along z. At level 2 the first digit moves by 128 voxels and the last by 64: 5
// gives (128, 0, 128), 1 adds (64, 0, 0), together (192, 0, 128). At level 0 there are no digits
// to read, so even index 5 stays at the origin.
TEST_F(ProjectBlockAccessTest, BlockOffsetsFollowThePathDigits) {
  // Digits 5 then 1 at level 2.
  EXPECT_EQ(GetBlockOffset(m_project, 0, 2, 0b101001), glm::vec3(192, 0, 128));
  EXPECT_EQ(GetBlockOffset(m_project, 3, 1, 6), glm::vec3(0, 64, 64));
  EXPECT_EQ(GetBlockOffset(m_project, 0, 0, 5), glm::vec3(0));
}

TEST_F(ProjectBlockAccessTest, ThePointFindsItsBlockAtEveryLevelBothWays) {
  for (const bool synchronous : {true, false}) {
    const Block root = GetBlockContainingPoint(m_project, 0, 0, glm::vec3(100, 5, 77), synchronous);
    EXPECT_EQ(root.offset, glm::vec3(0));
    ASSERT_TRUE(root.raster.Valid());
    const Block fine = GetBlockContainingPoint(m_project, 0, 1, glm::vec3(100, 5, 77), synchronous);
    EXPECT_EQ(fine.offset, glm::vec3(64, 0, 64));
    ASSERT_TRUE(fine.raster.Valid());
    // Scan lines are addressed by y, then z, relative to the block: (100, 5, 77) less the offset
    // (64, 0, 64) is x 36, y 5, z 13.
    EXPECT_EQ(fine.raster.GetScanLinePtr(5, 13)[36], VoxelAt(100, 5, 77));
  }
}

TEST_F(ProjectBlockAccessTest, CustomBoxesAssembleFromPiecesAndZeroPastTheEnd) {
  // Four blocks meet in the box; each gives a 32 x 32 piece.
  int pieces = 0;
  // The box covers 32 to 96 in x and y and crosses the block border at 64 in both, which makes 2 x
  // 2 pieces. In z it is one voxel thick and stays within one layer of blocks.
  ProjectIO::AssembleCustomBlock(m_project, 0, 1, glm::vec3(32, 32, 0), glm::vec3(64, 64, 1), true,
                                 [&](const Block&, const Raster& piece, const glm::vec3&,
                                     const glm::vec3&, const glm::vec3&) {
                                   EXPECT_EQ(piece.GetSize(), glm::ivec3(32, 32, 1));
                                   ++pieces;
                                   return true;
                                 });
  EXPECT_EQ(pieces, 4);
  const Raster box = GetCustomBlock(m_project, 0, 1, glm::vec3(120, 60, 126), glm::vec3(16, 8, 4));
  ASSERT_TRUE(box.Valid());
  EXPECT_EQ(box.GetSize(), glm::ivec3(16, 8, 4));
  // Box index (3, 2, 1) plus the corner (120, 60, 126) is voxel (123, 62, 127), in the last layer
  // before the volume ends.
  EXPECT_EQ(box.GetScanLinePtr(2, 1)[3], VoxelAt(123, 62, 127));
  EXPECT_EQ(box.GetScanLinePtr(2, 1)[8], 0);  // x 128 lies past the volume
  EXPECT_EQ(box.GetScanLinePtr(0, 2)[0], 0);  // z 128 too
  // A stop from the piece function ends the walk.
  EXPECT_FALSE(ProjectIO::AssembleCustomBlock(
      m_project, 0, 1, glm::vec3(0), glm::vec3(128), true,
      [](const Block&, const Raster&, const glm::vec3&, const glm::vec3&, const glm::vec3&) { return false; }));
}

TEST_F(ProjectBlockAccessTest, LevelsOutsideThePyramidHaveNoBlocks) {
  for (const int level : {-1, 2, 31, 40}) {
    SCOPED_TRACE(level);
    int pieces = 0;
    // With no block to visit the function is not called and the walk still returns true; false is
    // kept for a walk that was stopped.
    EXPECT_TRUE(ProjectIO::AssembleCustomBlock(m_project, 0, level, glm::vec3(0), glm::vec3(8), true,
                                               [&](const Block&, const Raster&, const glm::vec3&,
                                                   const glm::vec3&, const glm::vec3&) { return ++pieces > 0; }));
    EXPECT_EQ(pieces, 0);
    const Raster box = GetCustomBlock(m_project, 0, level, glm::vec3(0), glm::vec3(8), true);
    ASSERT_TRUE(box.Valid());
    // A maximum of 0 shows that nothing was copied in, since every source voxel is at least 1.
    EXPECT_EQ(GetMaxValue(box, glm::ivec3(0), glm::ivec3(8)), 0);
  }
}

TEST_F(ProjectBlockAccessTest, APointAtALevelThePyramidLacksFindsNoBlock) {
  testing_support::LogCapture log;
  // The extreme integers are included because a shift or a sum done with the level before its
  // range is checked would overflow.
  for (const int level : {-1, 2, 31, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    for (const bool synchronous : {true, false}) {
      SCOPED_TRACE(testing::Message() << level << (synchronous ? " synchronous" : " through the loader"));
      const Block block = GetBlockContainingPoint(m_project, 2, level, glm::vec3(100, 5, 77), synchronous);
      EXPECT_FALSE(block.raster.Valid());
      EXPECT_EQ(block.offset, glm::vec3(0));
      // The empty block still carries the time point that was asked for.
      EXPECT_EQ(block.timepoint, 2);
      EXPECT_THAT(log.Text(), testing::HasSubstr("Level " + std::to_string(level) +
                                                 " is not in the pyramid (levels 0 to 1): no block holds the point"));
    }
  }
  // Octree paths of level 20 still fit 64 bits; those of level 21 do not.
  EXPECT_EQ(GetBlockOffset(m_project, 0, 20, 1), glm::vec3(64, 0, 0)) << "numbered past the project's own levels";
  for (const int level : {21, 31, std::numeric_limits<int>::max()}) {
    EXPECT_EQ(GetBlockOffset(m_project, 0, level, 1), glm::vec3(0)) << level;
  }
  EXPECT_THAT(log.Text(),
              testing::HasSubstr("Level 21 is deeper than the blocks are numbered: its blocks have no offset"));
}

TEST(ProjectBlockAccessNarrowTest, BlocksOneByteWideAreReadWithTheirPaddedRows) {
  // Two voxels across make blocks one voxel wide, rows of one byte padded
  // to four.
  testing_support::TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(ConvertVoxels(folder, "n", glm::ivec3(2, 4, 4)));
  const ProjectIO::Project project = ProjectIO::OpenProject(folder / "n" / "n.vqg");
  // With blocks one voxel wide, row 1 of a block starts at byte 4, not byte 1. Code that took the
  // width for the row stride would read padding, so the loop below compares every voxel.
  ASSERT_EQ(project.GetBlockSize().x, 1);
  const int finest = project.GetPyramidHeight();
  const Raster box = GetCustomBlock(project, 0, finest, glm::vec3(0), glm::vec3(2, 4, 4), true);
  ASSERT_TRUE(box.Valid());
  for (int z = 0; z < 4; ++z) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 2; ++x) EXPECT_EQ(box.GetScanLinePtr(y, z)[x], VoxelAt(x, y, z)) << x << y << z;
    }
  }
}

TEST_F(ProjectBlockAccessTest, TheFailingBoxReadNamesABlockItCannotReadInsteadOfZeroingIt) {
  std::string error;
  const Raster intact = GetCustomBlockOrError(m_project, 0, 1, glm::vec3(-8, 60, 0), glm::vec3(80, 8, 70), error);
  ASSERT_TRUE(intact.Valid()) << error;
  // Index (10, 1, 3) from the corner (-8, 60, 0) is voxel (2, 61, 3). The part of the box before
  // the volume is filled with 0 and does not count as an error.
  EXPECT_EQ(intact.GetScanLinePtr(1, 3)[10], VoxelAt(2, 61, 3));
  EXPECT_EQ(intact.GetScanLinePtr(1, 3)[0], 0);  // x -8 lies before the volume

  testing_support::TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(ConvertVoxels(folder, "d", glm::ivec3(128)));
  const boost::filesystem::path path = folder / "d" / "d.vqg";
  std::string bytes = folder.ReadFile("d/d.vqg");
  ASSERT_GT(bytes.size(), 1000u);
  // Inverting the bits changes each byte whatever it held, which writing a constant would not
  // ensure.
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  folder.WriteFile("d/d.vqg", bytes);
  const ProjectIO::Project damaged = ProjectIO::OpenProject(path);
  // The box spans the whole finest level, so a damaged block of that level is met wherever the
  // conversion stored it.
  const Raster refused = GetCustomBlockOrError(damaged, 0, 1, glm::vec3(0), glm::vec3(128), error);
  EXPECT_FALSE(refused.Valid());
  EXPECT_NE(error.find("cannot be read: the project file is damaged"), std::string::npos) << error;
  // The lenient read zeroes the block instead.
  EXPECT_TRUE(GetCustomBlock(damaged, 0, 1, glm::vec3(0), glm::vec3(128), true).Valid());
}

TEST(GetMaxValueTest, LooksOnlyInsideTheBox) {
  Raster r = Raster::ConstructEmpty(Raster::R8, glm::ivec3(8, 4, 2));
  r.GetScanLinePtr(1, 0)[2] = 3;
  r.GetScanLinePtr(2, 1)[3] = 200;
  r.GetScanLinePtr(3, 1)[4] = 17;
  r.GetScanLinePtr(0, 0)[7] = 250;  // outside
  EXPECT_EQ(GetMaxValue(r, glm::ivec3(1, 1, 0), glm::ivec3(6, 4, 2)), 200);
  // The second corner is an exclusive end, not a size, so this box has no width and gives 0. Taken
  // as a size it would reach x 3 and find the 200 at (3, 2, 1).
  EXPECT_EQ(GetMaxValue(r, glm::ivec3(2, 2, 0), glm::ivec3(2, 4, 2)), 0);
  EXPECT_EQ(GetMaxValue(r, glm::ivec3(0), glm::ivec3(100)), 250);  // clipped to the raster
}

}  // namespace
