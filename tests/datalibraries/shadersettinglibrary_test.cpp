// The shader setting library: capturing rendering keys from one project's
// experiment and applying them to another's, and the record layout.
#include "datalibraries/shadersettinglibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"
#include "projectfileio/projectcreation.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

// Two projects with different experiment names let a test capture from one and apply to the other,
// so a key that kept its old experiment prefix would show up as missing in the target.
class ShaderSettingLibraryTest : public testing::Test {
 protected:
  ShaderSettingLibraryTest()
      : day_(MakeProject("Day", "Day1")), night_(MakeProject("Night", "Night2")) {
    // Only the folder above shaderSettings is made here. Tests that write a record file directly
    // need shaderSettings to exist too, and they rely on the reload that follows.
    fs::create_directories(Records().parent_path().parent_path());
    library_.ReloadLibrary();
  }
  ~ShaderSettingLibraryTest() override {
    // The destructor body runs before any member is destroyed, so both projects are closed while
    // their temporary folder still exists.
    day_.Close();
    night_.Close();
  }
  ProjectIO::Project MakeProject(const std::string& name, const std::string& experiment) {
    ProjectIO::Project project = ProjectIO::CreateProject(projects_.Path(), name, false);
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    // These are EXPECT and not ASSERT checks because a fatal assertion returns without a value,
    // which a function returning a project cannot do.
    EXPECT_TRUE(db.CreateDirectory(experiment));
    EXPECT_TRUE(db.SetCurrentExperiment(experiment));
    return project;
  }
  fs::path Records() const {
    return folders_.Root() / "programdata" / "Velquor" / "shaderSettings" / "ShaderSettingRecords.bin";
  }
  std::string ReadRecords() const {
    std::ifstream in(Records().string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Gives the stored bytes undecoded, so a test can tell a written zero from a key that was never
  // written.
  static std::string Raw(const ProjectIO::Project& project, const std::string& key) {
    std::string value;
    project.GetDBAccessor().Get(key, value);
    return value;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  // Must stay declared before the two projects: members are built in this order, and MakeProject
  // already uses the folder's path in the constructor's initialiser list. The reverse order of
  // destruction also removes the folder after the projects.
  testing_support::TempFolder projects_;
  ProjectIO::Project day_;
  ProjectIO::Project night_;
  ShaderSettingLibrary library_;
};

TEST_F(ShaderSettingLibraryTest, ALookCapturedUnderOneExperimentLandsUnderTheTargetsExperiment) {
  ProjectIO::DBAccessor source = day_.GetDBAccessor();
  source.PutRecord("Day1::activeRenderer", std::string("Surface"));
  // The palette is stored as a plain 4-byte little-endian number, here 7, so it goes in through
  // Put and is compared through Raw.
  source.Put("Day1::palette", std::string("\x07\0\0\0", 4));
  source.PutRecord("Day1::renders::Surface", std::string("{\"a\":1}"));
  source.PutRecord("Day1::renders::Cinematic", std::string("{\"b\":2}"));
  // The colour switch key ends in "::" with nothing after it; the whole list sits under that one
  // key.
  source.PutIntList("Day1::colorSwitch::", {3, 4});
  ASSERT_TRUE(library_.AddShaderSetting("look", day_));

  // A second library reads the record from disk, so the checks below cover the saved form and not
  // just the capture in memory.
  ShaderSettingLibrary reloaded;
  reloaded.ReloadLibrary();
  ASSERT_EQ(reloaded.GetRecords().size(), 1u);
  const ShaderSettingRecord& record = reloaded.GetRecords()[0];
  EXPECT_EQ(record.version, 2u);
  EXPECT_EQ(record.activeRenderer, "Surface");
  EXPECT_EQ(record.palette, 7);
  // A record keeps the full source keys, prefix included, and lists them in key order: Cinematic
  // comes before Surface although it was put second.
  EXPECT_THAT(record.renders, ElementsAre(Pair("Day1::renders::Cinematic", "{\"b\":2}"),
                                          Pair("Day1::renders::Surface", "{\"a\":1}")));
  EXPECT_THAT(record.colorSwitch, ElementsAre(3, 4));

  // Loading swaps the experiment prefix, so "Day1::renders::Surface" is written as
  // "Night2::renders::Surface" with its value unchanged.
  reloaded.LoadShaderSetting("look", night_);
  const ProjectIO::DBAccessor target = night_.GetDBAccessor();
  EXPECT_EQ(target.GetString("Night2::activeRenderer"), "Surface");
  EXPECT_EQ(Raw(night_, "Night2::palette"), std::string("\x07\0\0\0", 4));
  EXPECT_EQ(target.GetString("Night2::renders::Surface"), "{\"a\":1}");
  EXPECT_EQ(target.GetString("Night2::renders::Cinematic"), "{\"b\":2}");
  EXPECT_THAT(target.GetIntList("Night2::colorSwitch::"), ElementsAre(3, 4));
}

TEST_F(ShaderSettingLibraryTest, AnExperimentWithoutRenderingKeysGivesAnEmptyLook) {
  library_.AddShaderSetting("empty", day_);
  night_.GetDBAccessor().PutRecord("Night2::renders::Keep", std::string("kept"));
  library_.LoadShaderSetting("empty", night_);
  // Values absent from the source are still written to the target. An empty text is a length of 0,
  // the palette is 0 and an empty list is a count of 0, so each is four zero bytes.
  EXPECT_EQ(Raw(night_, "Night2::activeRenderer"), std::string(4, '\0'));
  EXPECT_EQ(Raw(night_, "Night2::palette"), std::string(4, '\0'));
  EXPECT_EQ(Raw(night_, "Night2::colorSwitch::"), std::string(4, '\0'));
  // Loading adds renders but does not clear those the target already has.
  EXPECT_EQ(night_.GetDBAccessor().GetString("Night2::renders::Keep"), "kept");
}

TEST_F(ShaderSettingLibraryTest, VersionOneRecordsReadWithoutColourSwitchAndLeaveItAlone) {
  // One record: version 1, name "v1", renderer "", palette 5, no renders.
  std::string bytes("\x01\0\0\0", 4);
  // With the count in front this makes 26 bytes, ending at the renders count. A version 2 record
  // would go on with the colour switch list, so a reader that ignored the version would run past
  // the end.
  bytes += std::string("\x01\0\0\0", 4) + std::string("\x02\0\0\0v1", 6) + std::string(4, '\0') +
           std::string("\x05\0\0\0", 4) + std::string(4, '\0');
  std::ofstream(Records().string(), std::ios::binary) << bytes;
  library_.ReloadLibrary();
  ASSERT_EQ(library_.GetShaderSettingNames(), std::vector<std::string>{"v1"});
  // Set before loading, so that the 9 seen afterwards shows the list was not touched. A version 2
  // record with an empty list would have replaced it.
  night_.GetDBAccessor().PutIntList("Night2::colorSwitch::", {9});
  library_.LoadShaderSetting("v1", night_);
  EXPECT_THAT(night_.GetDBAccessor().GetIntList("Night2::colorSwitch::"), ElementsAre(9));
  EXPECT_EQ(Raw(night_, "Night2::palette"), std::string("\x05\0\0\0", 4));
}

TEST_F(ShaderSettingLibraryTest, RepeatedNamesActOnTheFirstAndMovesStopAtTheEdges) {
  // The renderer text tells the two records named "n" apart, because the name alone cannot show
  // which one a call used.
  day_.GetDBAccessor().PutRecord("Day1::activeRenderer", std::string("first"));
  library_.AddShaderSetting("n", day_);
  day_.GetDBAccessor().PutRecord("Day1::activeRenderer", std::string("second"));
  library_.AddShaderSetting("n", day_);
  library_.AddShaderSetting("m", day_);
  EXPECT_TRUE(library_.HasShaderSetting("n"));
  library_.LoadShaderSetting("n", night_);
  EXPECT_EQ(night_.GetDBAccessor().GetString("Night2::activeRenderer"), "first");

  const std::string before = ReadRecords();
  // "m" is already last and "absent" is not in the list, so the file must stay as it was.
  library_.IncreasePosition("m");
  library_.DecreasePosition("absent");
  EXPECT_EQ(ReadRecords(), before);
  EXPECT_THAT(library_.GetShaderSettingNames(), ElementsAre("n", "n", "m"));
  library_.DecreasePosition("m");
  EXPECT_THAT(library_.GetShaderSettingNames(), ElementsAre("n", "m", "n"));
  // The list is n, m, n at this point. Removing takes position 0, which leaves the later capture,
  // "second", at position 1.
  library_.RemoveShaderSetting("n");
  EXPECT_THAT(library_.GetShaderSettingNames(), ElementsAre("m", "n"));
  EXPECT_EQ(library_.GetRecords()[1].activeRenderer, "second");
}

TEST_F(ShaderSettingLibraryTest, AKeyOutsideRendersIsSkippedNotThrown) {
  // A record written elsewhere, with a key a capture never makes.
  std::string bytes("\x01\0\0\0\x02\0\0\0", 8);
  // Name "odd", an empty renderer and palette 0. The renders count of 2 follows, then "elsewhere"
  // with the value "x", which has no "::renders::" part to map to the target.
  bytes += std::string("\x03\0\0\0odd", 7) + std::string(4, '\0') + std::string(4, '\0');
  bytes += std::string("\x02\0\0\0", 4) + std::string("\x09\0\0\0elsewhere", 13) + std::string("\x01\0\0\0x", 5);
  // 0x10 is 16, the length of "Day1::renders::v". This valid key must still arrive in the target
  // although the record also holds the odd one.
  bytes += std::string("\x10\0\0\0Day1::renders::v", 20) + std::string("\x01\0\0\0y", 5);
  bytes += std::string(4, '\0');
  std::ofstream(Records().string(), std::ios::binary) << bytes;
  library_.ReloadLibrary();
  ASSERT_EQ(library_.GetRecords().size(), 1u);
  EXPECT_NO_THROW(library_.LoadShaderSetting("odd", night_));
  EXPECT_EQ(night_.GetDBAccessor().GetString("Night2::renders::v"), "y");
}

}  // namespace
