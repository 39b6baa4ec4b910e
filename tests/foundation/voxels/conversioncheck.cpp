/*
 * Holds two kinds of check for volume readers: that a conversion keeps every voxel of its source,
 * and that a bad file is refused with the expected cause. The first writes a project to disk,
 * opens it again and walks its full-resolution blocks beside the source. The others work out a
 * truncation message from file lengths and hand it to ExpectRefused, which tries the reader first
 * and then the conversion's input.
 */
#include "foundation/voxels/conversioncheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "foundation/voxels/pyramid/pyramidgeometry.h"
#include "projectfileio/projectcreation.h"

namespace voxel_fixtures {

namespace {

// The text is compared in full, so it must match the readers' wording to the letter. A file of
// 1000 bytes cut to 250 gives "it ends at byte 250; the header promises 1000".
std::string TruncationCause(uint64_t length, uint64_t promised) {
  return "the file is truncated: it ends at byte " + std::to_string(length) +
         "; the header promises " + std::to_string(promised);
}

}  // namespace

void ExpectConversionMatchesSource(DataProvider source, const std::string& folder,
                                   const std::string& unitUtf8) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, "converted", false);
  {
    // The inner scope destroys the driver before the project it writes to is closed.
    ConversionDriver driver(false);
    driver.SetInput(source);
    driver.SetOutput(created);
    driver.Start();
    // A failed ASSERT returns from this function only; the calling test goes on unless it checks
    // for fatal failures itself.
    ASSERT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
  // The project is opened anew from its file, so the checks below see what was stored and not what
  // the conversion still held in memory.
  ProjectIO::Project project =
      ProjectIO::OpenProject(boost::filesystem::path(folder) / "converted" / "converted.vqg");
  ASSERT_TRUE(project.Valid());
  const glm::ivec3 volume = source.GetSize();
  EXPECT_EQ(project.GetUnpaddedImageDimensions(), volume);
  EXPECT_EQ(project.GetFrameCount(), source.GetFrameCount());
  EXPECT_EQ(project.GetChannelCount(), source.GetChannelsCount());
  EXPECT_EQ(project.GetDataType(), source.GetDataType());
  EXPECT_EQ(project.GetVoxelSize(), source.GetVoxelDimensions());
  EXPECT_EQ(project.GetVoxelUnit(), unitUtf8);
  const int height = project.GetPyramidHeight();
  const glm::ivec3 b = project.GetBlockSize();
  const PyramidGeometry geometry(project.GetTreeK(), height, b, volume);
  // The level numbered with the pyramid's height is the one at full resolution, where blocks can
  // be compared with the source voxel for voxel.
  const glm::ivec3 blocks = geometry.GetBlocksAtLevel(height);
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  for (int frame = 0; frame < source.GetFrameCount(); ++frame) {
    const Raster whole = source.ReadBlock(glm::ivec3(0), volume, frame);
    ASSERT_TRUE(whole.Valid());
    const uint64_t voxel = whole.GetBytesPerVoxel();
    for (int cz = 0; cz < blocks.z; ++cz)
      for (int cy = 0; cy < blocks.y; ++cy)
        for (int cx = 0; cx < blocks.x; ++cx) {
          const int64_t node =
              static_cast<int64_t>(geometry.GetNode(height, glm::ivec3(cx, cy, cz)));
          // The buffer is reserved for a full block, also at the edges of the volume, because the
          // loops below read all of it.
          const Raster block = project.GetBlockSynchronous(
              frame, node, project.GetReserver().Reserve(Raster::GetLengthFor(type, b)), false);
          ASSERT_TRUE(block.Valid());
          const glm::ivec3 origin = glm::ivec3(cx, cy, cz) * b;
          for (int z = 0; z < b.z; ++z)
            for (int y = 0; y < b.y; ++y)
              for (int x = 0; x < b.x; ++x) {
                const glm::ivec3 p = origin + glm::ivec3(x, y, z);
                const uint8_t* got = block.GetScanLinePtr(y, z) + voxel * x;
                // Stands in for a source voxel outside the volume. memcmp reads a whole voxel from
                // it, so a voxel may have at most 16 bytes, as with four 32-bit channels.
                static const uint8_t kZero[16] = {};
                // Blocks at the far edges reach past the volume and must hold zeros there. With
                // blocks of 32 and a width of 70, three blocks cover 96 columns, and columns 70 to
                // 95 are compared with kZero.
                const uint8_t* want = p.x < volume.x && p.y < volume.y && p.z < volume.z
                                          ? whole.GetScanLinePtr(p.y, p.z) + voxel * p.x
                                          : kZero;
                ASSERT_EQ(std::memcmp(got, want, voxel), 0)
                    << "frame " << frame << " voxel (" << p.x << ", " << p.y << ", " << p.z << ")";
              }
        }
  }
}

void ExpectRefused(const std::string& path, const std::string& cause, const RefusingOpen& open,
                   int tcfImage) {
  EXPECT_EQ(open(path), cause) << path;
  VolumeInput input;
  input.SetTCFImage(tcfImage);
  EXPECT_FALSE(input.Open(path, false, false)) << path;
  // The conversion's input adds the path in front of the reader's cause and must change nothing
  // else.
  EXPECT_EQ(input.GetError(), path + ": " + cause);
}

void ExpectCutCopiesRefused(const std::string& whole, const std::string& cutPath,
                            const RefusingOpen& open, int tcfImage) {
  const uint64_t length = std::filesystem::file_size(whole);
  for (const double kept : {0.25, 0.5, 0.99}) {
    SCOPED_TRACE(kept);
    // Copied afresh in each round: the next cut is longer than the last, and growing the old copy
    // would fill it with zeros instead of the file's data.
    std::filesystem::copy_file(whole, cutPath, std::filesystem::copy_options::overwrite_existing);
    // The cast rounds down, so half of 1001 bytes is 500, and the same number goes into the
    // expected message.
    const auto cut = static_cast<uint64_t>(static_cast<double>(length) * kept);
    std::filesystem::resize_file(cutPath, cut);
    ExpectRefused(cutPath, TruncationCause(cut, length), open, tcfImage);
  }
}

void ExpectRefusedAsShort(const std::string& path, uint64_t missing, const RefusingOpen& open,
                          int tcfImage) {
  const uint64_t length = std::filesystem::file_size(path);
  // The file is already short and is left as it is. At 300 bytes with 20 missing, the header is
  // expected to promise 320.
  ExpectRefused(path, TruncationCause(length, length + missing), open, tcfImage);
}

}  // namespace voxel_fixtures
