// The Core's mask extractor over an opened project (Mesa's software
// rasteriser under Xvfb): the painted ids inside the ROI box as a reader,
// and that reader as a conversion's source.
#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/pyramidnumbering.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"

namespace {

// Ids run from 1 to 7 and are never 0, so an unpainted or unread voxel cannot pass for a painted
// one. The weights differ per axis, so swapped axes show up: a step along x, y or z from voxel 0
// gives 2, 3 or 4.
uint16_t PaintedMaskId(const glm::ivec3& voxel) { return static_cast<uint16_t>(1 + (voxel.x + 2 * voxel.y + 3 * voxel.z) % 7); }

// Holds for R16 rasters only: the scan line is reinterpreted as 16-bit ids before x is applied, so
// x counts voxels, not bytes.
uint16_t RasterMaskId(const Raster& raster, int x, int y, int z) {
  return reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z))[x];
}

class MaskExtractorGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  // Paints the full-resolution block holding voxel 20 of every axis with
  // PaintedMaskId of the full-resolution voxel; returns the block's origin.
  glm::ivec3 PaintBlock(const boost::filesystem::path& path) {
    const ProjectIO::Project file = ProjectIO::OpenProject(path);
    const int height = file.GetPyramidHeight();
    const glm::ivec3 padded = ProjectIO::MaskFile::PaddedBlockSize(file.GetBlockSize());
    ProjectIO::MaskFile mask;
    // The checks here are EXPECT because gtest's ASSERT macros need a function returning void;
    // after a failure the painting carries on.
    EXPECT_TRUE(mask.Init(file.GetPathToVqkFile(), file.GetTreeK(), file.GetBlockSize(), file.GetFrameCount(), height));
    EXPECT_TRUE(mask.Create());
    // The numbering calls take the padded block size, unlike Init above. The point 20.5 is the
    // centre of voxel 20, clear of any block face.
    const int64_t node = ProjectIO::PyramidNumbering::NodeAtPoint(file.GetTreeK(), padded, height, glm::vec3(20.5f));
    const glm::ivec3 origin = ProjectIO::PyramidNumbering::FullResolutionOffset(file.GetTreeK(), padded, height, node);
    EXPECT_NE(mask.AppendBlock(0, node), 0u);
    Raster block = Raster::ConstructEmpty(Raster::R16, padded);
    for (int z = 0; z < padded.z; ++z)
      for (int y = 0; y < padded.y; ++y)
        for (int x = 0; x < padded.x; ++x)
          reinterpret_cast<uint16_t*>(block.GetScanLinePtr(y, z))[x] = PaintedMaskId(origin + glm::ivec3(x, y, z));
    EXPECT_TRUE(mask.WriteBlock(0, node, block));
    return origin;
  }
};

TEST_F(MaskExtractorGLTest, TheRoiOfAPaintedMaskReadsAsIdsAndConvertsIntoAProject) {
  testing_support::TempFolder folder;
  // Works on a copy, so the shared project stays unpainted for the other tests. The mask is
  // written before the project is opened.
  const boost::filesystem::path path = CopyOf(*s_project, folder);
  const glm::ivec3 origin = PaintBlock(path);
  VoxelProject* project = OpenMain(path);
  ASSERT_NE(project, nullptr);
  const ProjectIO::Project file = project->GetProjectFile();
  const glm::vec3 voxelSize = file.GetVoxelSize();
  // A box of 6 x 5 x 4 voxels from voxel `origin` + 1, in the centred units
  // the ROI box uses.
  const glm::ivec3 first = origin + glm::ivec3(1);
  // Three different sides expose swapped axes. Starting one voxel inside the block, the box stays
  // within the painted ids only if the padded block has at least 7 x 6 x 5 voxels.
  const glm::ivec3 size(6, 5, 4);
  // The box's zero is the centre of the volume, hence the half extent taken off: with voxels of 1
  // and a side of 32, voxel 17 would start at 17 - 16 = 1.
  const glm::vec3 low = glm::vec3(first) * voxelSize - file.GetProjectDimensions() * 0.5f;
  project->GetROIManager()->SetRoiBB(low, low + glm::vec3(size) * voxelSize);

  MaskOctreeRasterExtractor* extractor = TheCore().GetMaskOctreeExtractor();
  ASSERT_NE(extractor, nullptr);
  // Must follow SetRoiBB, since the reader's size comes from the ROI box.
  ASSERT_TRUE(extractor->InitAsReader());
  EXPECT_EQ(extractor->GetSize(), size);
  EXPECT_EQ(extractor->GetDataType(), ProjectIO::UINT16);
  EXPECT_EQ(extractor->GetChannelsCount(), ProjectIO::SingleChannel);
  EXPECT_EQ(extractor->GetBytesPerVoxel(), 2u);
  // Offset 0 is the corner of the ROI box, not of the project, so the expected ids below are
  // shifted by `first`.
  const Raster ids = extractor->ReadBlock(glm::ivec3(0), size, 0);
  ASSERT_EQ(ids.GetSize(), size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x)
        ASSERT_EQ(RasterMaskId(ids, x, y, z), PaintedMaskId(first + glm::ivec3(x, y, z))) << x << y << z;

  const DataProvider source = GetMaskOctreeDataProvider(&TheCore());
  ASSERT_TRUE(source.Valid());
  ConversionDriver conversion;
  conversion.SetInput(source);
  conversion.SetOutput(ProjectIO::CreateProject(folder.Path(), "painted", false));
  ASSERT_TRUE(conversion.Start()) << conversion.GetLastError();
  const ProjectIO::Project converted = ProjectIO::OpenProject(folder / "painted" / "painted.vqg");
  // The converted project holds the box alone, so its voxel 0 is `first` of the source, read here
  // at its finest level.
  const Raster stored =
      ::GetCustomBlock(converted, 0, converted.GetPyramidHeight(), glm::vec3(0), glm::vec3(size), true);
  ASSERT_EQ(stored.GetSize(), size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x)
        ASSERT_EQ(RasterMaskId(stored, x, y, z), PaintedMaskId(first + glm::ivec3(x, y, z))) << x << y << z;
}

// The counterpart of the test above: the copy is opened without PaintBlock, and the provider must
// come back invalid rather than offer a mask of zeros.
TEST_F(MaskExtractorGLTest, WithoutAPaintedBlockTheProviderHoldsNoReader) {
  testing_support::TempFolder folder;
  OpenMain(CopyOf(*s_project, folder));
  EXPECT_FALSE(GetMaskOctreeDataProvider(&TheCore()).Valid());
}

}  // namespace
