/*
 * Builds projects on disk whose samples and mask ids can be computed again from the voxel
 * coordinates. The public makers all end in MakeMaskedProjectFrom, which converts a source,
 * reopens the project, sets its voxel size and paints the mask. Painting comes last because it
 * takes the block size, pyramid height and frame count from the converted project. Failures are
 * reported through gtest, so the makers belong inside a running test.
 */
#include "foundation/voxels/maskedproject.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/fakereader.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/pyramidnumbering.h"

namespace voxel_fixtures {

namespace {

// The low corner is included and the high one is not, so 5 to 9 on each axis holds 4 * 4 * 4 = 64
// voxels.
bool MaskedWithin(const glm::ivec3& v, const glm::ivec3& low, const glm::ivec3& high) {
  return glm::all(glm::greaterThanEqual(v, low)) && glm::all(glm::lessThan(v, high));
}

// A reader of several frames holding the same volume.
class MaskedFramesReader : public FakeReader {
 public:
  MaskedFramesReader(ProjectIO::DataType type, ProjectIO::Channels channels, int frames, int side)
      : FakeReader(type, channels, glm::ivec3(side), &MaskedIntensity), m_frames(frames) {}
  int GetFrameCount() const override { return m_frames; }

 private:
  int m_frames;
};

// Paints by image blocks, each stored in the mask file's layout, so that
// projects whose block size is no multiple of 4 are painted as the ROI tool
// paints them.
void PaintMaskedIds(const ProjectIO::Project& project, int side, MaskedIds maskedIds) {
  const int treeK = project.GetTreeK();
  const int height = project.GetPyramidHeight();
  const glm::ivec3 blockSize = project.GetBlockSize();
  ProjectIO::MaskFile mask;
  // A failed ASSERT returns from this function only; the caller goes on and still returns its
  // project.
  ASSERT_TRUE(mask.Init(project.GetPathToVqkFile(), treeK, blockSize, project.GetFrameCount(), height));
  ASSERT_TRUE(mask.Create());
  for (int frame = 0; frame < project.GetFrameCount(); ++frame) {
    // Above height 0 the root is a separate block, appended but not painted. At height 0 the loop
    // below appends the root itself, so it must not be added here as well.
    if (height > 0) {
      ASSERT_NE(mask.AppendBlock(frame, 0), 0u);
    }
    for (int z = 0; z < side; z += blockSize.z)
      for (int y = 0; y < side; y += blockSize.y)
        for (int x = 0; x < side; x += blockSize.x) {
          // Half a voxel inwards keeps the point off the block's boundary, so the lookup cannot
          // land on a neighbour.
          const glm::vec3 centre = glm::vec3(x, y, z) + 0.5f;
          const int64_t node = ProjectIO::PyramidNumbering::NodeAtPoint(treeK, blockSize, height, centre);
          const glm::ivec3 origin = ProjectIO::PyramidNumbering::FullResolutionOffset(treeK, blockSize, height, node);
          ASSERT_NE(mask.AppendBlock(frame, node), 0u);
          Raster block = Raster::ConstructEmpty(Raster::R16, blockSize);
          for (int k = 0; k < blockSize.z; ++k)
            for (int j = 0; j < blockSize.y; ++j) {
              auto* ids = reinterpret_cast<uint16_t*>(block.GetScanLinePtr(j, k));
              for (int i = 0; i < blockSize.x; ++i) {
                const glm::ivec3 voxel = origin + glm::ivec3(i, j, k);
                // The last blocks may reach past the cube, and the callback is not asked about
                // voxels there. With blocks of 12 and a side of 32, the third block covers 24 to
                // 35, and 32 to 35 get 0.
                ids[i] = MaskedWithin(voxel, glm::ivec3(0), glm::ivec3(side)) ? maskedIds(voxel) : 0;
              }
            }
          ASSERT_TRUE(mask.WriteBlock(frame, node, ProjectIO::MaskFile::ToStoredBlock(block)));
        }
  }
}

}  // namespace

// The remainder stays within 0..96 and channels lie 100 apart, so their ranges never overlap.
// Voxel (1, 2, 3) of channel 1 gives 3 + 10 + 21 + 11 = 45, plus 100 = 145.
double MaskedIntensity(int x, int y, int z, int c) { return (x * 3 + y * 5 + z * 7 + c * 11) % 97 + c * 100; }

uint16_t MaskedId(const glm::ivec3& v) {
  // The regions do not overlap, so the order of the tests does not matter. Ids 1 to 4 cover 1, 64,
  // 27 and 27 voxels.
  if (v == glm::ivec3(2)) return 1;
  if (MaskedWithin(v, glm::ivec3(5), glm::ivec3(9))) return 2;
  if (MaskedWithin(v, glm::ivec3(0, 10, 10), glm::ivec3(3, 13, 13))) return 3;
  if (MaskedWithin(v, glm::ivec3(kMaskedSide - 3), glm::ivec3(kMaskedSide))) return 4;
  return 0;
}

ProjectIO::Project MakeMaskedProject(const testing_support::TempFolder& folder, ProjectIO::DataType type,
                                     ProjectIO::Channels channels, int frames, const std::string& name) {
  return MakeMaskedProjectOf(folder, type, channels, frames, name, kMaskedSide, &MaskedId);
}

ProjectIO::Project MakeMaskedProjectOf(const testing_support::TempFolder& folder, ProjectIO::DataType type,
                                       ProjectIO::Channels channels, int frames, const std::string& name, int side,
                                       MaskedIds ids) {
  return MakeMaskedProjectFrom(folder, DataProvider(std::make_shared<MaskedFramesReader>(type, channels, frames, side)),
                               name, ids);
}

ProjectIO::Project MakeMaskedProjectFrom(const testing_support::TempFolder& folder, DataProvider source,
                                         const std::string& name, MaskedIds ids) {
  // Only the x size is read; the dimension check after conversion reports a source that is not a
  // cube.
  const int side = source.GetSize().x;
  ConversionDriver driver;
  driver.SetInput(std::move(source));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
  // EXPECT is used because ASSERT cannot return from a function that has a result.
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / name / (name + ".vqg"));
  project.SetVoxelSize(glm::vec3(0.5f, 0.5f, 2.0f));
  EXPECT_EQ(project.GetUnpaddedImageDimensions(), glm::ivec3(side));
  PaintMaskedIds(project, side, ids);
  return project;
}

}  // namespace voxel_fixtures
