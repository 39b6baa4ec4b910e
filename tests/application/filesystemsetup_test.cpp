/*
 * Checks how start-up finds its data archive, mounts it and reads the resources in it. The build
 * information is parsed from plain strings, and the search runs in a temporary working folder
 * where the test decides which archives exist. The mount tests then use the real packed archive,
 * steering the choice through the environment variable and reading the outcome from the returned
 * reader and the captured log. One test takes the whole path through the application object, and
 * the last compares the archive with the resource folder file by file. Working folder, environment
 * and mounts belong to the whole process, so several tests put them back through scoped helpers.
 */
#include "filesystemsetup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "aboutjsonparser.h"
#include "configsettings/configmanager.h"
#include "fontstyles.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedenvironment.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "vqapplication.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

TEST(BuildInfoTest, TakesTheValuesOfBothKeywordsAndLogsEveryLine) {
  LogCapture log;
  BuildInfo info;
  ReadBuildInfo("BUILD: 1234\nGIT_DESCRIBE: release-7-g1ab\nsomething else\n", info);
  EXPECT_EQ(info.buildNumber, "1234");
  EXPECT_EQ(info.describe, "release-7-g1ab");
  // Each line reaches the log as three calls: the level, the text and the line end. The newline
  // that closes the text does not start an empty fourth line.
  EXPECT_THAT(log.Calls(), ElementsAre("I: ", "BUILD: 1234", "\n", "I: ", "GIT_DESCRIBE: release-7-g1ab",
                                       "\n", "I: ", "something else", "\n"));
}

TEST(BuildInfoTest, ValuesEndAtWhiteSpaceAndEmptyOnesChangeNothing) {
  struct Case {
    const char* text;
    const char* build;
    const char* describe;
  };
  // A value ends at the first white space, so "12 34" gives 12 and the carriage return after 2 is
  // dropped. A missing or blank value keeps the old one, "BUILDS:" is not the keyword, the space
  // after the colon may be absent, and of two builds the later one wins.
  for (const Case& c : {Case{"BUILD: 12 34", "12", "old-describe"},
                        Case{"BUILD:", "old", "old-describe"},
                        Case{"BUILD:   \t", "old", "old-describe"},
                        Case{"", "old", "old-describe"},
                        Case{"BUILDS: 5\nGIT_DESCRIBE:x", "old", "x"},
                        Case{"BUILD: 1\nBUILD: 2\r\n", "2", "old-describe"}}) {
    LogCapture log;
    // Both fields start filled, so a value that was wrongly cleared differs from one left alone.
    BuildInfo info{"old", "old-describe"};
    ReadBuildInfo(c.text, info);
    EXPECT_EQ(info.buildNumber, c.build) << c.text;
    EXPECT_EQ(info.describe, c.describe) << c.text;
  }
}

TEST(BuildInfoTest, LinesWithPercentSignsAreLoggedVerbatim) {
  LogCapture log;
  BuildInfo info;
  // The text must be logged as data and not as a format string: taken as a format, %s and %n would
  // ask for arguments that nobody passed.
  ReadBuildInfo("GIT_DESCRIBE: %s%n%d\n", info);
  EXPECT_TRUE(log.Contains("GIT_DESCRIBE: %s%n%d"));
  EXPECT_EQ(info.describe, "%s%n%d");
}

TEST(BuildInfoTest, TheExportedNumberNeedsANumericBuild) {
  // The number is -1 unless the whole text is digits that fit an int: 99999999999 is above
  // 2147483647, and "12a" does not count as 12. The closing 7 shows that a refused text does not
  // block a later good one.
  for (const auto& [text, number] : std::vector<std::pair<std::string, int>>{
           {"1234", 1234}, {"", -1}, {"12a", -1}, {"-3", -1}, {"99999999999", -1}, {"7", 7}}) {
    SetLoadedBuildNumber(text);
    EXPECT_EQ(GetLoadedBuildNumber(), number) << text;
  }
}

// Runs in a working folder of its own; the previous one comes back after.
class DataArchiveSearchTest : public testing::Test {
 protected:
  // The folder has to exist before it can become the working folder. The previous path is kept
  // first, since the change holds for the whole process.
  void SetUp() override {
    previous_ = boost::filesystem::current_path();
    boost::filesystem::create_directories(root_ / "work");
    boost::filesystem::current_path(root_ / "work");
  }
  // Runs before the members are destroyed, so the process has already left the temporary folder
  // when root_ goes.
  void TearDown() override { boost::filesystem::current_path(previous_); }
  boost::filesystem::path previous_;
  testing_support::RedirectedUserFolders folders_;
  testing_support::TempFolder root_;
};

TEST_F(DataArchiveSearchTest, TheFolderAboveTheWorkingFolderComesFirst) {
  // A variable set in the environment would be tried before the places this test is about.
  unsetenv(kDataArchiveVariable);
  root_.WriteFile("data.nq", "above");
  root_.WriteFile("work/data.nq", "here");
  // The working folder is root_/work, so "../data.nq" is the file written as "above". With both
  // present it wins, and once it is removed the file in the working folder is next.
  EXPECT_EQ(FindDataArchive().path, boost::filesystem::path("../data.nq"));
  boost::filesystem::remove(root_ / "data.nq");
  EXPECT_EQ(FindDataArchive().path, boost::filesystem::path("data.nq"));
}

TEST_F(DataArchiveSearchTest, TheVariableNamesTheArchiveToTryFirst) {
  root_.WriteFile("data.nq", "above");
  const auto named = root_.WriteFile("elsewhere.nq", "named");
  setenv(kDataArchiveVariable, named.c_str(), 1);
  const DataArchiveCandidate found = FindDataArchive();
  EXPECT_EQ(found.path, named);
  // The search returns the archive already opened together with its path, so the caller need not
  // open it by name again.
  EXPECT_TRUE(found.file.Valid());
  // The last argument of 1 replaces the value set before. A named file that is missing does not
  // end the search: the usual order applies again.
  setenv(kDataArchiveVariable, (root_ / "missing.nq").c_str(), 1);
  EXPECT_EQ(FindDataArchive().path, boost::filesystem::path("../data.nq"));
}

TEST_F(DataArchiveSearchTest, WithoutAnyArchiveTheLastPlaceIsTheExecutablesParentFolder) {
  unsetenv(kDataArchiveVariable);
  // These are places to try, not files found: the temporary folders hold no archive here, and
  // still five paths come back.
  const std::vector<boost::filesystem::path> candidates = DataArchiveCandidates();
  ASSERT_EQ(candidates.size(), 5u);
  EXPECT_EQ(candidates.back().filename(), "data.nq");
  // Just the folder has to exist. Whether an archive lies in it depends on where the test program
  // was built.
  EXPECT_TRUE(boost::filesystem::exists(candidates.back().parent_path()));
}

// Starts in one process share the reader of an unchanged archive; a copy
// elsewhere, or the same file rewritten, is read again.
TEST(DataArchiveMountTest, OneUnchangedArchiveFileIsReadOnceAndAnotherAgain) {
  testing_support::RedirectedUserFolders folders;
  testing_support::RestoredMounts mounts;
  LogCapture log;
  const NQ::ZipReaderPtr packed = MountDataArchive();
  ASSERT_NE(packed, nullptr);
  // Comparing the pointers shows that the second mount hands out the same reader, not merely an
  // equal one.
  EXPECT_EQ(MountDataArchive(), packed);
  const std::string buildInfo = ReadFileToString(packed->OpenFile("buildInfo.txt"));

  testing_support::TempFolder elsewhere;
  const boost::filesystem::path copy = elsewhere.Path() / "data.nq";
  // The copy has the same bytes under another path. It must get a reader of its own, with the same
  // contents, so sharing goes by the file and not by what is in it.
  boost::filesystem::copy_file(VELQUOR_TEST_DATA_ARCHIVE, copy);
  testing_support::ScopedEnvironmentVariable named(kDataArchiveVariable, copy.c_str());
  const NQ::ZipReaderPtr copied = MountDataArchive();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, packed);
  EXPECT_EQ(ReadFileToString(copied->OpenFile("buildInfo.txt")), buildInfo);

  // The path stays the same and the contents change, so a reader remembered by path alone would be
  // wrong here. The file can be opened but is no archive, and the mount then fails with null
  // instead of going on to the usual places.
  elsewhere.WriteFile("data.nq", "no longer an archive");
  EXPECT_EQ(MountDataArchive(), nullptr);
  EXPECT_TRUE(log.Contains("could not be read"));
}

// A named archive that is not taken is said to be passed over, with the
// reason, before the usual places are tried.
TEST(DataArchiveMountTest, ANamedArchiveThatCannotBeOpenedIsReportedAndTheUsualPlacesTried) {
  testing_support::RedirectedUserFolders folders;
  testing_support::RestoredMounts mounts;
  testing_support::TempFolder elsewhere;
  const boost::filesystem::path folder = elsewhere.Path() / "archive.nq";
  boost::filesystem::create_directories(folder);
  const std::pair<boost::filesystem::path, std::string> cases[] = {
      {folder, "which is a folder"},
      {elsewhere.Path() / "missing.nq", "which does not exist"},
  };
  // The variable and the log capture are made anew in each pass, so a message can come only from
  // the case being tried.
  for (const auto& [named, reason] : cases) {
    testing_support::ScopedEnvironmentVariable variable(kDataArchiveVariable, named.c_str());
    LogCapture log;
    // The mount still succeeds, because a named path that cannot be opened as a file lets the
    // search go on.
    EXPECT_NE(MountDataArchive(), nullptr);
    EXPECT_TRUE(log.Contains(std::string("W: ") + kDataArchiveVariable + " names " + named.string() + ", " +
                             reason + "; the data archive is looked for in the usual places"))
        << log.Text();
  }
}

// The archive the build packed, mounted as start-up mounts it.
TEST(SetupFileSystemTest, MountsThePackedArchiveAndReadsItsResources) {
  testing_support::RedirectedUserFolders folders;
  MessageBoxRecorder boxes;
  LogCapture log;
  vqApplication app;
  app.SetupFileSystem();
  EXPECT_TRUE(boxes.Boxes().empty());
  // The macro is a string literal that the compiler joins to the text before it, so the log must
  // name exactly this archive.
  EXPECT_TRUE(log.Contains("Mounted the data archive " VELQUOR_TEST_DATA_ARCHIVE));
  EXPECT_TRUE(log.Contains("I: BUILD: " + app.GetBuildNumber()));
  EXPECT_FALSE(app.GetGitDescribe().empty());
  // The number given out process-wide has to agree with the application's own text. std::stoi
  // throws on a text that does not start with a number, so the packed archive needs a numeric
  // build.
  EXPECT_EQ(GetLoadedBuildNumber(), std::stoi(app.GetBuildNumber()));
  // Settings from the archive's defaults, written to the user's file.
  EXPECT_FALSE(ConfigManager::GetBoolVariable("childWindow"));
  // Looked for in the redirected folder, so the test leaves the real user's settings file alone.
  EXPECT_TRUE(boost::filesystem::is_regular_file(folders.LocalAppData() / "config.xml"));

  AboutJSONParser about;
  about.ParseAboutInfo();
  EXPECT_EQ(about.GetLicenseEntry("pugixml").license, "MIT");

  // Counts what the loader hands over without building any fonts. Only the presence of typefaces
  // and styles is checked, so the font list can grow without a change here.
  struct Counter : FontStyleReceiver {
    void Init(const std::vector<TypefaceFiles>& list) override { typefaces = list.size(); }
    void AddFontStyle(const std::string&, int, int, int) override { ++styles; }
    size_t typefaces = 0;
    int styles = 0;
  } engine;
  FontStyles::Load(engine);
  EXPECT_GT(engine.typefaces, 0u);
  EXPECT_GT(engine.styles, 0);
}

// Nothing is mounted in this test, and it relies on no earlier one having left an archive behind.
// Both loaders must then return normally: a missing licence list is a warning, a missing font file
// an error, and the font receiver is not called at all.
TEST(ResourceFilesTest, MissingFilesAreReported) {
  LogCapture log;
  AboutJSONParser about;
  about.ParseAboutInfo();
  EXPECT_TRUE(about.GetLicenseList().empty());
  EXPECT_TRUE(log.Contains("I: Reading Licenses JSON file: licenses.json"));
  EXPECT_TRUE(log.Contains("W: Missing About JSON file: licenses.json"));
  struct Ignore : FontStyleReceiver {
    void Init(const std::vector<TypefaceFiles>&) override { called = true; }
    void AddFontStyle(const std::string&, int, int, int) override { called = true; }
    bool called = false;
  } engine;
  FontStyles::Load(engine);
  EXPECT_FALSE(engine.called);
  EXPECT_TRUE(log.Contains("I: Reading Font File: fonts/fonts.xml"));
  EXPECT_TRUE(log.Contains("E: Missing file: fonts/fonts.xml"));
}

}  // namespace

namespace {

// The packed archive holds the resource tree byte for byte, so tests may read
// resources from either.
TEST(ResourceTreeTest, TheArchiveHoldsEveryResourceFileUnchanged) {
  const std::string password = ConfigManager::GetDataArchivePassword();
  NQ::FileHandle file(new NQ::DiskFile(VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ));
  // The archive is opened directly, without mounting, so each name is answered by this file alone.
  // The password string is declared before the reader and so outlives it.
  NQ::ZipReader archive(file, password.c_str());
  ASSERT_TRUE(archive.IsValid());
  const boost::filesystem::path root = VELQUOR_TEST_RESOURCES;
  int files = 0;
  // The default-constructed iterator marks the end of the walk. Folders are met too and skipped,
  // as only files have contents to compare.
  for (boost::filesystem::recursive_directory_iterator it(root), end; it != end; ++it) {
    if (!boost::filesystem::is_regular_file(it->path())) continue;
    // Entries are asked for relative to the root and with forward slashes, for instance
    // "fonts/fonts.xml", on any platform.
    const std::string name = boost::filesystem::relative(it->path(), root).generic_string();
    NQ::FileHandle entry = archive.OpenFile(name.c_str());
    ASSERT_TRUE(entry.Valid()) << name;
    NQ::FileHandle disk(new NQ::DiskFile(it->path(), NQ::IFile::FILE_READ));
    EXPECT_EQ(ReadFileToString(entry), ReadFileToString(disk)) << name;
    ++files;
  }
  // Without a lower bound, an empty or wrong resource folder would pass with nothing compared.
  EXPECT_GE(files, 4);
  EXPECT_TRUE(archive.OpenFile("buildInfo.txt").Valid());
}

}  // namespace
