#include "foundation/voxels/pyramid/projectblockaccess.h"

#include <cstring>

#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/fakereader.h"
#include "projectfileio/projectcreation.h"
#include "support/tempfolder.h"

namespace {

uint8_t VoxelAt(int x, int y, int z) { return static_cast<uint8_t>(1 + (x * 5 + y * 3 + z) % 250); }

// A converted 8-bit octree project of 128^3 voxels: blocks of 64, H = 1.
class ProjectBlockAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    ConversionDriver driver;
    driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
        ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(128),
        [](int x, int y, int z, int) { return static_cast<double>(VoxelAt(x, y, z)); })));
    driver.SetOutput(ProjectIO::CreateProject(m_folder.Path(), "b", false));
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    m_project = ProjectIO::OpenProject(m_folder / "b" / "b.vqg");
    ASSERT_EQ(m_project.GetBlockSize(), glm::ivec3(64));
  }

  testing_support::TempFolder m_folder;
  ProjectIO::Project m_project;
};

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
    EXPECT_EQ(fine.raster.GetScanLinePtr(5, 13)[36], VoxelAt(100, 5, 77));
  }
}

TEST_F(ProjectBlockAccessTest, CustomBoxesAssembleFromPiecesAndZeroPastTheEnd) {
  // Four blocks meet in the box; each gives a 32 x 32 piece.
  int pieces = 0;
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
  EXPECT_EQ(box.GetScanLinePtr(2, 1)[3], VoxelAt(123, 62, 127));
  EXPECT_EQ(box.GetScanLinePtr(2, 1)[8], 0);  // x 128 lies past the volume
  EXPECT_EQ(box.GetScanLinePtr(0, 2)[0], 0);  // z 128 too
  // A stop from the piece function ends the walk.
  EXPECT_FALSE(ProjectIO::AssembleCustomBlock(
      m_project, 0, 1, glm::vec3(0), glm::vec3(128), true,
      [](const Block&, const Raster&, const glm::vec3&, const glm::vec3&, const glm::vec3&) { return false; }));
}

TEST(GetMaxValueTest, LooksOnlyInsideTheBox) {
  Raster r = Raster::ConstructEmpty(Raster::R8, glm::ivec3(8, 4, 2));
  r.GetScanLinePtr(1, 0)[2] = 3;
  r.GetScanLinePtr(2, 1)[3] = 200;
  r.GetScanLinePtr(3, 1)[4] = 17;
  r.GetScanLinePtr(0, 0)[7] = 250;  // outside
  EXPECT_EQ(GetMaxValue(r, glm::ivec3(1, 1, 0), glm::ivec3(6, 4, 2)), 200);
  EXPECT_EQ(GetMaxValue(r, glm::ivec3(2, 2, 0), glm::ivec3(2, 4, 2)), 0);
  EXPECT_EQ(GetMaxValue(r, glm::ivec3(0), glm::ivec3(100)), 250);  // clipped to the raster
}

}  // namespace
