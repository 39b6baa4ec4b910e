// The LabVIEW host functions without a started engine: the voxel and
// project frames, the answers without a project, and project creation from
// the arguments' checks to the library entry.
#include "labviewfacade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/imagefixtures.h"
#include "projectfileio/projectcreation.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::HasSubstr;

namespace {

// The project frame has its origin at the volume's centre: half the dimensions is taken off the
// voxel and the rest is multiplied by the voxel size. In the last case this gives (0 - 5) * 2 =
// -10, (10 - 5) * 0.5 = 2.5 and (7 - 5) * 3 = 6. Each row is checked in both directions.
TEST(LabViewFramesTest, VoxelsAndTheCentredFrameConvertBothWays) {
  struct Case {
    glm::vec3 voxel;
    glm::vec3 voxelSize;
    glm::vec3 dimensions;
    glm::vec3 project;
  };
  const Case cases[] = {
      {{50, 50, 25}, {1, 1, 1}, {100, 100, 50}, {0, 0, 0}},
      {{0, 0, 0}, {1, 1, 1}, {100, 100, 50}, {-50, -50, -25}},
      {{100, 100, 50}, {1, 1, 1}, {100, 100, 50}, {50, 50, 25}},
      // Units of the voxel size, per axis.
      {{5, 5, 5}, {2, 0.5f, 3}, {10, 10, 10}, {0, 0, 0}},
      {{0, 10, 7}, {2, 0.5f, 3}, {10, 10, 10}, {-10, 2.5f, 6}},
  };
  for (const Case& c : cases) {
    testing_support::ExpectNear(LabViewFacade::VoxelToProject(c.voxel, c.voxelSize, c.dimensions), c.project);
    EXPECT_EQ(LabViewFacade::ProjectToVoxel(c.project, c.voxelSize, c.dimensions), glm::ivec3(c.voxel));
  }
}

// The facade's frame is the project's padded size in physical units divided
// by the voxel size again, as a project of such voxels gives it; every voxel
// index, the last face and one beyond the corner included, comes back as
// itself, however the float steps of the voxel size fall.
TEST(LabViewFramesTest, EveryVoxelOfAVolumeComesBackAsItself) {
  struct Case {
    float voxelSize;
    int voxels;
  };
  // Sizes such as 0.15 and 0.3 have no exact float, so multiplying and dividing can land just
  // below a whole number, where plain truncation would lose a voxel. 0.5 and 1 are exact and serve
  // as the simple cases.
  const Case cases[] = {{0.15f, 30}, {0.2f, 257}, {0.3f, 513}, {0.8f, 264}, {0.0975f, 1024}, {3.7f, 2048},
                        {0.5f, 36}, {1.0f, 100}};
  for (const Case& c : cases) {
    // The y axis keeps size 1 and index 0, so an error on x or z cannot be blamed on mixed-up
    // axes.
    const glm::vec3 voxelSize(c.voxelSize, 1.0f, c.voxelSize);
    const glm::vec3 dimensions = glm::vec3(static_cast<float>(c.voxels)) * voxelSize / voxelSize;
    // Starts one voxel before the first and ends on the far face, since a box corner may lie
    // there.
    for (int v = -1; v <= c.voxels; ++v) {
      const glm::vec3 point = LabViewFacade::VoxelToProject(glm::vec3(v, 0, v), voxelSize, dimensions);
      // An ASSERT ends the test at the first miss instead of reporting up to thousands of voxels.
      ASSERT_EQ(LabViewFacade::ProjectToVoxel(point, voxelSize, dimensions), glm::ivec3(v, 0, v))
          << c.voxelSize << " x " << c.voxels << " at " << v;
    }
  }
}

TEST(LabViewFramesTest, ProjectPointsTruncateTowardZeroAndStayInTheIntRange) {
  const glm::vec3 one(1.0f), volume(100, 100, 50);
  EXPECT_EQ(LabViewFacade::ProjectToVoxel({-0.4f, 0, 0}, one, volume), glm::ivec3(49, 50, 25));
  EXPECT_EQ(LabViewFacade::ProjectToVoxel({0.9f, -0.9f, 0.5f}, one, volume), glm::ivec3(50, 49, 25));
  // Beyond the corner: -0.5 truncates to 0, not -1.
  EXPECT_EQ(LabViewFacade::ProjectToVoxel({-50.5f, -51.5f, 0}, one, volume), glm::ivec3(0, -1, 25));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Converting a float outside the int range is undefined in C++, so such values have to be caught
  // before the conversion: NaN becomes 0 and the two huge values stop at the ends of the range.
  EXPECT_EQ(LabViewFacade::ProjectToVoxel({nan, 1e30f, -1e30f}, one, volume), glm::ivec3(0, INT_MAX, INT_MIN));
  // A voxel size of 0 makes no point: 0, not undefined behaviour.
  EXPECT_EQ(LabViewFacade::ProjectToVoxel({0, 0, 0}, glm::vec3(0.0f), volume).x, 0);
}

// A host may call these functions before it has started the engine or after it has stopped it.
// They must then return quietly: setters change nothing, positions read as 0 and the box is
// refused.
TEST(LabViewFacadeTest, WithoutAnEngineTheCrosshairAndROIDoNothing) {
  testing_support::MessageBoxRecorder boxes;
  LabViewFacade_Terminate();
  EXPECT_TRUE(boxes.Boxes().empty()) << "no start, nothing to stop";
  LabViewFacade_SetCrosshair(1, 2, 3, true);
  LabViewFacade_SetROI(0, 0, 0, 5, 5, 5);
  EXPECT_EQ(LabViewFacade_GetCrosshairPositionX(), 0);
  EXPECT_EQ(LabViewFacade_GetCrosshairPositionY(), 0);
  EXPECT_EQ(LabViewFacade_GetCrosshairPositionZ(), 0);
  // Filled with a value that the call would not produce by itself, so that any write to the
  // outputs shows.
  int corner[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(LabViewFacade_GetROI(&corner[0], &corner[1], &corner[2], &corner[3], &corner[4], &corner[5]));
  EXPECT_THAT(corner, testing::Each(7)) << "nothing written";
  EXPECT_FALSE(LabViewFacade_IsGoingToClose());
}

TEST(LabViewFacadeTest, OpeningNeedsAPathAndAStartedEngine) {
  testing_support::LogCapture log;
  EXPECT_FALSE(LabViewFacade_OpenProject(nullptr));
  EXPECT_THAT(log.Text(), HasSubstr("no project path given"));
  // A path is given this time, but no engine is there to open it. The refusal names the path,
  // unlike the message for a missing one.
  EXPECT_FALSE(LabViewFacade_OpenProject("/nowhere/sample.vqg"));
  EXPECT_THAT(log.Text(), HasSubstr("/nowhere/sample.vqg could not be opened"));
}

// A little-endian 8-bit grey TIFF of one deflate strip, there in the file
// but not a deflate stream: it opens, and its page cannot be decoded.
std::vector<uint8_t> TiffWithDamagedPixels(uint16_t width, uint16_t height) {
  std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
  // The low byte goes first: 0x0102 is written as 02 01. The 32-bit helper writes its low half
  // first through this one, so both keep the same order.
  const auto put16 = [&](uint32_t value) {
    bytes.push_back(value & 0xFF);
    bytes.push_back((value >> 8) & 0xFF);
  };
  const auto put32 = [&](uint32_t value) {
    put16(value & 0xFFFF);
    put16(value >> 16);
  };
  // Tag, type (3 short, 4 long), one value.
  constexpr uint32_t kStripAt = 10 + 8 * 12 + 4, kStripBytes = 15;
  const uint32_t entries[][3] = {{256, 3, width}, {257, 3, height}, {258, 3, 8},
                                 {259, 3, 8},     {262, 3, 1},      {273, 4, kStripAt},
                                 {278, 3, height}, {279, 4, kStripBytes}};
  // Each entry is 2 + 2 + 4 + 4 = 12 bytes. A short value fills only half of its field, so two
  // zero bytes follow it; without them the later entries and the pixel data would shift.
  for (const auto& entry : entries) {
    put16(entry[0]);
    put16(entry[1]);
    put32(1);
    entry[1] == 3 ? (put16(entry[2]), put16(0)) : put32(entry[2]);
  }
  put32(0);
  // These bytes begin exactly at kStripAt, so the strip is found where the directory says and only
  // decoding it fails.
  bytes.insert(bytes.end(), kStripBytes, 0xFF);
  return bytes;
}

class LabViewCreateProjectTest : public testing::Test {
 protected:
  // What `create` prints to standard output.
  template <class Create>
  static std::string Printed(Create create) {
    // The callable returns nothing, so callers pass a lambda that stores the result in a variable
    // of their own. The capture ends before the text is returned, which lets a test use this more
    // than once.
    testing::internal::CaptureStdout();
    create();
    return testing::internal::GetCapturedStdout();
  }

  // A series of `planes` 8-bit TIFF planes of 5 x 3, "plane_0.tif" on.
  std::string WriteSeries(int planes) {
    voxel_fixtures::TiffFixture fixture;
    for (int plane = 0; plane < planes; ++plane) {
      // Shifts the values by one from plane to plane, so the planes differ.
      fixture.valueOffset = plane;
      voxel_fixtures::WriteTIFF(Source("plane_" + std::to_string(plane) + ".tif"), fixture);
    }
    return Source("plane_0.tif");
  }
  std::string Source(const std::string& name) const { return sources_.Path(name); }
  std::string Output() const { return output_.Path(""); }
  // Looks at the folder itself, so that even an empty project folder left behind counts as a
  // trace.
  bool OutputIsEmpty() const { return fs::is_empty(output_.Root().string()); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  voxel_fixtures::TempFolder sources_;
  voxel_fixtures::TempFolder output_;
};

TEST_F(LabViewCreateProjectTest, RefusedArgumentsCreateNothing) {
  const std::string reference = WriteSeries(2);
  // The table below keeps plain pointers, so both strings need a name and must live as long as it
  // does. Output() returns a temporary whose pointer would dangle after the statement.
  const std::string output = Output();
  struct Case {
    const char* name;
    const char* folder;
    const char* file;
    const char* message;
  };
  // Covers null arguments, names that cannot be a folder name, and paths that do not exist or are
  // of the wrong kind: a file given as the folder, and a folder given as the file.
  const Case cases[] = {
      {nullptr, output.c_str(), reference.c_str(), "a name, folder or file is missing"},
      {"p", nullptr, reference.c_str(), "a name, folder or file is missing"},
      {"p", output.c_str(), nullptr, "a name, folder or file is missing"},
      {"", output.c_str(), reference.c_str(), "\"\" is not a project name"},
      {"..", output.c_str(), reference.c_str(), "\"..\" is not a project name"},
      {"a/b", output.c_str(), reference.c_str(), "\"a/b\" is not a project name"},
      {"p", "/nowhere/at/all", reference.c_str(), "no folder \"/nowhere/at/all\""},
      {"p", reference.c_str(), reference.c_str(), "no folder"},
      {"p", output.c_str(), "/nowhere/plane_0.tif", "no file \"/nowhere/plane_0.tif\""},
      {"p", output.c_str(), output.c_str(), "no file"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(LabViewFacade_CreateProject(c.name, c.folder, c.file, false)) << c.message;
    EXPECT_THAT(log_.Text(), HasSubstr(c.message));
  }
  // One check after the loop covers all the cases, as none of them may leave anything behind.
  EXPECT_TRUE(OutputIsEmpty());
}

TEST_F(LabViewCreateProjectTest, FormatsNotReadHereAreRefusedBeforeAnyFolderIsMade) {
  for (const char* name : {"slice_1.bmp", "volume.nii", "stack.lif", "notes.txt"}) {
    // The files do exist, so the refusal comes from their type and not from a missing file.
    voxel_fixtures::WriteBytes(Source(name), {1, 2, 3, 4});
    // Starts as true, so the check below fails if the call is not made or does not store its
    // answer.
    bool created = true;
    const std::string printed = Printed(
        [&] { created = LabViewFacade_CreateProject("p", Output().c_str(), Source(name).c_str(), false); });
    EXPECT_FALSE(created) << name;
    EXPECT_THAT(printed, HasSubstr("Unsupported file type.\n")) << name;
    EXPECT_TRUE(OutputIsEmpty()) << name;
  }
}

TEST_F(LabViewCreateProjectTest, AnUnreadableSourceIsAFailure) {
  // The name is of an accepted type but the file is only eight bytes long, so the call passes the
  // checks on its arguments and fails when the image is read.
  voxel_fixtures::WriteBytes(Source("broken_1.tif"), {'I', 'I', 42, 0, 8, 0, 0, 0});
  EXPECT_FALSE(LabViewFacade_CreateProject("p", Output().c_str(), Source("broken_1.tif").c_str(), false));
  EXPECT_THAT(log_.Text(), HasSubstr("could not be read"));
  EXPECT_TRUE(OutputIsEmpty());
}

TEST_F(LabViewCreateProjectTest, AFailedConversionIsAFailureAndListsNothing) {
  // Writes three good planes first. The middle one is then replaced, so the first file, which
  // names the series, is sound.
  WriteSeries(3);
  // The second plane's directory is sound but its pixels are damaged: the
  // series opens and the conversion cannot read it.
  voxel_fixtures::WriteBytes(Source("plane_1.tif"), TiffWithDamagedPixels(5, 3));
  bool created = true;
  const std::string printed = Printed(
      [&] { created = LabViewFacade_CreateProject("p", Output().c_str(), Source("plane_0.tif").c_str(), false); });
  EXPECT_FALSE(created);
  EXPECT_THAT(log_.Text(), HasSubstr("creating the project p failed: "));
  // The closing message must not be printed for a failure, since a host that reads the output
  // would take it for success.
  EXPECT_THAT(printed, testing::Not(HasSubstr("Finished creating project!")));
  VolumeLibrary library;
  // A library object of the test's own, loaded after the call, shows what the creation has left
  // for others to find.
  library.ReloadLibrary();
  EXPECT_FALSE(library.HasEntry("p"));
  // Unlike the early refusals, this failure comes after the conversion has begun, so the output
  // folder is not required to be empty. What counts is that nothing there opens as a project.
  EXPECT_THROW(ProjectIO::OpenProject(fs::path(Output()) / "p" / "p.vqg"), std::runtime_error);
}

TEST_F(LabViewCreateProjectTest, ASeriesBecomesAProjectListedInTheLibrary) {
  const std::string reference = WriteSeries(4);
  bool created = false;
  const std::string printed =
      Printed([&] { created = LabViewFacade_CreateProject("cells", Output().c_str(), reference.c_str(), false); });
  ASSERT_TRUE(created) << log_.Text();
  EXPECT_THAT(printed, HasSubstr("Finished creating project!\n"));
  // The project gets a folder of its own name inside the output folder, and the data file carries
  // the name again.
  const fs::path data = fs::path(Output()) / "cells" / "cells.vqg";
  const ProjectIO::Project project = ProjectIO::OpenProject(data);
  ASSERT_TRUE(project.Valid());
  // The unpadded size is that of the source: planes of 5 x 3, and the four files make the depth.
  // The stored volume itself may be larger.
  EXPECT_EQ(project.GetUnpaddedImageDimensions(), glm::ivec3(5, 3, 4));
  VolumeLibrary library;
  library.ReloadLibrary();
  ASSERT_TRUE(library.HasEntry("cells"));
  const VolumeLibrary::LibraryEntry entry = library.GetEntry("cells");
  // Compared as paths and not as text, so a doubled separator in the listed path makes no
  // difference.
  EXPECT_EQ(fs::path(entry.path), data);
  EXPECT_EQ(entry.type, VolumeLibrary::LibraryEntry::DENSE);
  EXPECT_TRUE(entry.local);
  EXPECT_FALSE(entry.mandatory);
}

// With the last argument true the files are steps in time and not planes in depth, so three files
// give three frames.
TEST_F(LabViewCreateProjectTest, EachFileAFrameMakesFrames) {
  const std::string reference = WriteSeries(3);
  ASSERT_TRUE(LabViewFacade_CreateProject("movie", Output().c_str(), reference.c_str(), true)) << log_.Text();
  const ProjectIO::Project project = ProjectIO::OpenProject(fs::path(Output()) / "movie" / "movie.vqg");
  ASSERT_TRUE(project.Valid());
  EXPECT_EQ(project.GetFrameCount(), 3);
}

}  // namespace
