/*
 * Checks how DirectoryDescription turns one reference file into a typed, ordered list of files.
 * Tests that inspect a folder first fill a temporary one through the fixture, then call
 * InspectByReferenceFile and read the outcome back from GetFileType and GetFileList. The second
 * argument chooses between the numbered series around the reference file (false) and every file of
 * its type in the folder (true). Type detection is also tested by itself through the static
 * FileTypeOf, and warnings are checked by capturing the log during an inspection.
 */
#include "foundation/voxels/readers/directorydescription.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/voxels/imagefixtures.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using voxel_fixtures::TempFolder;

namespace {

class DirectoryDescriptionTest : public testing::Test {
 protected:
  // Writes a single zero byte, so the type of such a file can only come from its name. The full
  // path is returned because GetFileList is compared against full paths.
  std::string Touch(const std::string& name) {
    voxel_fixtures::WriteBytes(folder_.Path(name), {0});
    return folder_.Path(name);
  }

  // GoogleTest builds a new fixture object for each test, so files touched in one test do not join
  // the series of another.
  TempFolder folder_;
};

TEST_F(DirectoryDescriptionTest, NumberedFilesFormOneSeriesInNumericOrder) {
  std::vector<std::string> expected;
  // Ten files are needed to tell the orders apart: sorted as text, img_10 would come before img_2.
  for (int i = 1; i <= 10; ++i) expected.push_back(Touch("img_" + std::to_string(i) + ".tif"));
  Touch("other.png");
  // These three must stay out: one has another extension, one has no number, and in img_4_b the
  // text after the digits differs.
  Touch("img_3.png");
  Touch("img_x.tif");
  Touch("img_4_b.tif");
  DirectoryDescription description;
  description.InspectByReferenceFile(folder_.Path("img_7.tif"), false);
  EXPECT_EQ(description.GetFileType(), DirectoryDescription::TIFF);
  EXPECT_THAT(description.GetFileList(), ElementsAreArray(expected));
}

TEST_F(DirectoryDescriptionTest, OnlyTheLastRunOfDigitsVaries) {
  // Padding and extension case do not split a series: 01, 002 and 3 count as 1, 2 and 3. The 2 in
  // scan2 belongs to the fixed part, which keeps scan3_z01 out.
  const std::string a = Touch("scan2_z01.TIF"), b = Touch("scan2_z002.tif"), c = Touch("scan2_z3.tif");
  Touch("scan3_z01.tif");
  DirectoryDescription description;
  description.InspectByReferenceFile(c, false);
  EXPECT_THAT(description.GetFileList(), ElementsAre(a, b, c));
}

TEST_F(DirectoryDescriptionTest, FilesWithoutDigitsStandAlone) {
  const std::string volume = Touch("volume.nii.gz");
  Touch("volume2.nii.gz");
  DirectoryDescription description;
  description.InspectByReferenceFile(volume, false);
  EXPECT_EQ(description.GetFileType(), DirectoryDescription::NIfTI);
  EXPECT_THAT(description.GetFileList(), ElementsAre(volume));
}

TEST_F(DirectoryDescriptionTest, WholeFolderListsEveryFileOfTheType) {
  // Numbers inside names still sort by value here, so b9 precedes b10, and the upper-case PNG
  // counts as the same type.
  const std::string a = Touch("b10.png"), b = Touch("a.png"), c = Touch("b9.PNG");
  Touch("notes.txt");
  DirectoryDescription description;
  description.InspectByReferenceFile(a, true);
  EXPECT_EQ(description.GetFileType(), DirectoryDescription::PNG);
  EXPECT_THAT(description.GetFileList(), ElementsAre(b, c, a));
}

TEST_F(DirectoryDescriptionTest, FileTypesComeFromExtensionsOrTheDicomMarker) {
  struct Case {
    const char* name;
    DirectoryDescription::FileType type;
  };
  // None of these files exist on disk, so the extension alone must settle the type, whatever its
  // case.
  for (const Case& c : {Case{"a.ims", DirectoryDescription::Imaris}, Case{"a.dcm", DirectoryDescription::DICOM},
                        Case{"a.TIFF", DirectoryDescription::TIFF}, Case{"a.jpeg", DirectoryDescription::JPEG},
                        Case{"a.vsi", DirectoryDescription::VSI}, Case{"a.oir", DirectoryDescription::OIR},
                        Case{"a.nd2", DirectoryDescription::ND2}, Case{"a.czi", DirectoryDescription::CZI},
                        Case{"a.sld", DirectoryDescription::SLD}, Case{"a.SLDY", DirectoryDescription::SLD}, Case{"a.bmp", DirectoryDescription::BMP},
                        Case{"a.lif", DirectoryDescription::LIF}, Case{"a.TCF", DirectoryDescription::TCF},
                        Case{"a.txt", DirectoryDescription::Unknown}}) {
    EXPECT_EQ(DirectoryDescription::FileTypeOf(c.name), c.type) << c.name;
  }
  // A DICOM file has a 128-byte preamble followed by the letters DICM, so 132 bytes are just
  // enough to hold the marker.
  std::vector<uint8_t> dicom(132, 0);
  std::copy_n("DICM", 4, dicom.begin() + 128);
  voxel_fixtures::WriteBytes(folder_.Path("IM0001"), dicom);
  EXPECT_EQ(DirectoryDescription::FileTypeOf(folder_.Path("IM0001")), DirectoryDescription::DICOM);
  // The dots make ".55" look like an extension; the marker must still be found.
  voxel_fixtures::WriteBytes(folder_.Path("1.2.840.113619.2.55"), dicom);
  EXPECT_EQ(DirectoryDescription::FileTypeOf(folder_.Path("1.2.840.113619.2.55")),
            DirectoryDescription::DICOM);
  // A one-byte file ends long before offset 128 and must simply give Unknown.
  EXPECT_EQ(DirectoryDescription::FileTypeOf(Touch("IM0002")), DirectoryDescription::Unknown);
}

// A series whose numbers skip some is still stacked in order, and a warning
// names the numbers missing; an unbroken one, or one numbered "07" beside
// "7", gets none.
TEST_F(DirectoryDescriptionTest, NumbersASeriesSkipsAreNamed) {
  struct Case {
    std::vector<std::string> names;
    std::string warning;  // empty: none
  };
  // The closing semicolon in the expected text pins the end of the list of gaps. In the third case
  // 2, 4, 6 and 8 are missing: three are named and the last is only counted.
  const std::vector<Case> cases = {
      {{"gap_0.tif", "gap_1.tif", "gap_2.tif", "gap_5.tif", "gap_6.tif"}, "skips the numbers 3 to 4;"},
      {{"one_1.tif", "one_3.tif", "one_7.tif"}, "skips the numbers 2, 4 to 6;"},
      {{"many_1.tif", "many_3.tif", "many_5.tif", "many_7.tif", "many_9.tif"}, "2, 4, 6 and 1 more gaps;"},
      {{"whole_08.tif", "whole_09.tif", "whole_10.tif"}, ""},
      {{"lead_7.tif", "lead_07.tif", "lead_8.tif"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    std::vector<std::string> paths;
    // All cases share one folder, so each uses its own name prefix to remain a separate series.
    for (const std::string& name : c.names) paths.push_back(Touch(name));
    testing_support::LogCapture log;
    DirectoryDescription description;
    description.InspectByReferenceFile(paths.front(), false);
    // Gaps do not cut the series short, and files with equal numbers, such as lead_7 and lead_07,
    // are both kept.
    EXPECT_EQ(description.GetFileList().size(), paths.size());
    if (c.warning.empty()) {
      EXPECT_FALSE(log.Contains("skips the numbers")) << log.Text();
    } else {
      EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
    }
  }
}

TEST_F(DirectoryDescriptionTest, MissingReferenceFileIsReported) {
  testing_support::LogCapture log;
  DirectoryDescription description;
  description.InspectByReferenceFile(folder_.Path("gone_1.tif"), false);
  EXPECT_EQ(description.GetFileType(), DirectoryDescription::Unknown);
  EXPECT_TRUE(description.GetFileList().empty());
  EXPECT_TRUE(log.Contains("Can not inspect the folder of"));
}

}  // namespace
