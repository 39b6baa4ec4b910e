// Segmentation into a project that is open in the engine: its octree
// driver lets go of the mask file for the move and reads the new one, so
// the new ids show without opening the project again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/mat4x4.hpp>

#include "core.h"
#include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"
#include "projectfileio/maskfile.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

class OpenProjectSegmentationGLTest : public testing_support::VoxelProjectGLFixture {};

TEST_F(OpenProjectSegmentationGLTest, TheOpenProjectShowsTheNewIdsWithoutReopening) {
  testing_support::TempFolder folder;
  testing_support::TempFolder home;
  const boost::filesystem::path path = CopyOf(*s_twoChannels, folder);
  VoxelProject* project = OpenMain(path);
  ASSERT_TRUE(Settle(*project));
  std::vector<uint16_t> before;
  project->GetProjectFile().GetAllMaskIDs(before, "");
  EXPECT_TRUE(before.empty());

  const int side = testing_support::kSide;
  boost::filesystem::create_directories(home / "totalSegmentatorRunner");
  home.WriteFile("totalSegmentatorRunner/generateTotalSegmentatorMask.py",
                 "import os, numpy, tifffile\n"
                 "RESULT = '" + CTScanOrganSegmenter::ResultFile().string() + "'\n"
                 "labels = numpy.zeros((" + std::to_string(side) + ",) * 3, numpy.uint16)\n"
                 "labels[:8] = 1\nlabels[20:30, 20:30, 20:30] = 2\nlabels[40:, 40:, 40:] = 3\n"
                 "os.makedirs(os.path.dirname(RESULT), exist_ok=True)\n"
                 "tifffile.imwrite(RESULT, labels)\n");
  testing_support::LogCapture log;
  CTScanOrganSegmenter segmenter(&TheCore(), ScriptRunner(home.Path().string()));
  ASSERT_TRUE(segmenter.CreateTotalSegmentatorMask(path, glm::mat4(1.0f), glm::vec4(0.0f))) << log.Text();

  std::vector<uint16_t> ids;
  project->GetProjectFile().GetAllMaskIDs(ids, "");
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
  // The driver holds the new file: its blocks are there for drawing.
  ProjectIO::MaskFile& mask = project->GetOctree()->GetMaskFile();
  ASSERT_TRUE(mask.IsOpen());
  EXPECT_TRUE(mask.HasRecord(0, 0));
  EXPECT_FALSE(boost::filesystem::exists(path.parent_path() / (path.stem().string() + ".segmentation.vqk")));
  // Frames of the application with the new mask draw and stream as before.
  EXPECT_TRUE(Settle(*project));
}

}  // namespace
