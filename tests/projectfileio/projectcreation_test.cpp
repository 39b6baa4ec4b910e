/*
 * Creates projects on disk through ProjectIO::CreateProject, fills them with ConversionDriver, and
 * checks what OpenProject then accepts or refuses. A project "p" lives in its own folder as
 * p/p.vqg, and a conversion writes p.vqg.tmp first, so the presence of either file tells how far a
 * conversion got. The failure cases cover bad names, a failing rename, a project still open, a
 * folder given as a path and a process killed midway. Each test works in a temporary folder, and
 * the log capture is set up before the calls whose messages are checked.
 */
#include "projectfileio/projectcreation.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/openers.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using testing_support::TempFolder;

// Runs one whole conversion into folder/name/name.vqg. The driver is local, so it is gone before
// the caller opens or replaces the project. An error text fails the test here, which makes this
// helper fit only conversions meant to succeed; a test that expects a failure drives its own
// ConversionDriver.
bool Convert(const TempFolder& folder, const std::string& name, const DataProvider& input) {
  ConversionDriver driver;
  driver.SetInput(input);
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
  const bool converted = driver.Start();
  EXPECT_EQ(driver.GetLastError(), "");
  return converted;
}

TEST(ProjectCreationTest, NamesThatAreNotOnePlainComponentAreRefused) {
  TempFolder folder;
  testing_support::LogCapture log;
  // Covers a parent step, a separator of either kind, both dot names and the empty name. The
  // backslash is refused too, although on POSIX systems it is an ordinary character in a file
  // name.
  for (const char* name : {"../velquor-escaped", "a/b", "..", ".", "", "a\\b"}) {
    EXPECT_FALSE(ProjectIO::CreateProject(folder.Path(), name, false).IsConverting()) << name;
  }
  EXPECT_TRUE(log.Contains("A project name must be one plain file name"));
  // Joined to the folder unchecked, the first name would land beside the temporary folder, so that
  // is where a stray project is looked for.
  EXPECT_FALSE(boost::filesystem::exists(folder.Path().parent_path() / "velquor-escaped"));
}

TEST(ProjectCreationTest, CreatingAgainReplacesTheOlderProject) {
  TempFolder folder;
  const auto grey = OpenEmptyReader(glm::ivec3(64, 64, 32), ProjectIO::SingleChannel, ProjectIO::UINT8);
  ASSERT_TRUE(Convert(folder, "p", grey));
  // Stands in for painting that belongs to the 64 x 64 x 32 volume; it must go when a volume of
  // another size takes the name.
  folder.WriteFile("p/p.vqk", "an old mask");
  // Both size and sample type differ from the first project, so the checks below cannot pass on
  // leftovers of it.
  const auto wide = OpenEmptyReader(glm::ivec3(300, 20, 20), ProjectIO::SingleChannel, ProjectIO::UINT16);
  ASSERT_TRUE(Convert(folder, "p", wide));
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "p" / "p.vqg");
  EXPECT_EQ(project.GetUnpaddedImageDimensions(), glm::ivec3(300, 20, 20));
  EXPECT_EQ(project.GetDataType(), ProjectIO::UINT16);
  EXPECT_FALSE(boost::filesystem::exists(folder / "p" / "p.vqk"));
}

// The conversion writes beside the older data file and renames its file
// over it only at the very end: when that rename fails, the older file is
// byte for byte what it was and the new one is gone.
TEST(ProjectCreationTest, ARenameFailingAtTheEndOfAConversionKeepsTheOlderDataFile) {
  TempFolder folder;
  ASSERT_TRUE(Convert(folder, "p", OpenEmptyReader(glm::ivec3(64, 64, 32), ProjectIO::SingleChannel,
                                                   ProjectIO::UINT8)));
  // Read before the faults are installed, after a conversion that had to rename normally.
  const std::string before = folder.ReadFile("p/p.vqg");
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  // Declared after the storage it refers to, so it is destroyed first and the faults outlive their
  // use.
  NQ::ScopedStorage scope(faults);
  faults.FailNthOn(testing_support::FaultStorage::Operation::kRename, 1, folder / "p" / "p.vqg");
  testing_support::LogCapture log;
  ConversionDriver driver;
  driver.SetInput(
      OpenEmptyReader(glm::ivec3(300, 20, 20), ProjectIO::SingleChannel, ProjectIO::UINT16));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "p", false));
  EXPECT_FALSE(driver.Start());
  EXPECT_NE(
      driver.GetLastError().find("the finished file could not replace p.vqg: Injected failure"),
      std::string::npos)
      << driver.GetLastError();
  EXPECT_EQ(folder.ReadFile("p/p.vqg"), before);
  EXPECT_FALSE(boost::filesystem::exists(folder / "p" / "p.vqg.tmp"));
}

TEST(ProjectCreationTest, AProjectOpenInThisProcessIsNotReplaced) {
  TempFolder folder;
  ASSERT_TRUE(Convert(folder, "p", OpenEmptyReader(glm::ivec3(16, 16, 16), ProjectIO::SingleChannel,
                                                   ProjectIO::UINT8)));
  // This handle has to stay alive across CreateProject: it is what makes the replacement fail.
  ProjectIO::Project open = ProjectIO::OpenProject(folder / "p" / "p.vqg");
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  EXPECT_FALSE(ProjectIO::CreateProject(folder.Path(), "p", false).IsConverting());
  EXPECT_TRUE(log.Contains("Couldn't overwrite project, it may be opened by other instance. Failed with error:"));
  EXPECT_TRUE(open.Valid());
  EXPECT_EQ(open.GetUnpaddedImageDimensions(), glm::ivec3(16));
}

TEST(ProjectCreationTest, OpeningWhatIsNotAFinishedProjectThrows) {
  TempFolder folder;
  testing_support::LogCapture log;
  EXPECT_THROW(ProjectIO::OpenProject(folder / "missing.vqg"), std::runtime_error);
  // The file exists, so this refusal comes from its content, unlike the missing one above.
  folder.WriteFile("junk.vqg", "velq but nothing else");
  EXPECT_THROW(ProjectIO::OpenProject(folder / "junk.vqg"), std::runtime_error);
  // Created but never converted: no data file yet.
  ProjectIO::Project created = ProjectIO::CreateProject(folder.Path(), "fresh", false);
  // Closed without a conversion, so that opening meets only what CreateProject left on disk.
  created.Close();
  EXPECT_THROW(ProjectIO::OpenProject(folder / "fresh" / "fresh.vqg"), std::runtime_error);
  // Created again over a finished project: the older data file is still
  // there, but its metadata now belongs to the conversion that never ran.
  ASSERT_TRUE(Convert(folder, "again", OpenEmptyReader(glm::ivec3(16), ProjectIO::SingleChannel,
                                                       ProjectIO::UINT8)));
  ProjectIO::Project recreated = ProjectIO::CreateProject(folder.Path(), "again", false);
  recreated.Close();
  EXPECT_THROW(ProjectIO::OpenProject(folder / "again" / "again.vqg"), std::runtime_error);
  EXPECT_TRUE(log.Contains("its conversion did not finish"));
}

// A folder named where a project file is wanted (a project's own folder,
// most often) is said to be one, with the project file inside it when
// there is one, not said to be missing.
TEST(ProjectCreationTest, OpeningAFolderSaysItIsOneAndNamesTheProjectFileInIt) {
  TempFolder folder;
  testing_support::LogCapture log;
  ASSERT_TRUE(Convert(folder, "p", OpenEmptyReader(glm::ivec3(8), ProjectIO::SingleChannel, ProjectIO::UINT8)));
  boost::filesystem::create_directories(folder / "empty");
  // Built from the same path pieces as the cases, so the expected text has the platform's own
  // separators.
  const std::string inside = (folder / "p" / "p.vqg").string();
  const struct {
    boost::filesystem::path path;
    std::string reason;
  } cases[] = {
      {folder / "p", "it is a folder, not a project file; the project file in it is " + inside},
      {folder / "p" / "", "it is a folder, not a project file; the project file in it is " + inside},
      {folder / "empty", "it is a folder, not a project file"},
      {folder / "missing.vqg", "the file does not exist"},
  };
  for (const auto& c : cases) {
    try {
      ProjectIO::OpenProject(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const std::runtime_error& error) {
      // The whole message is compared. It repeats the path as it was given, so the second case
      // keeps its trailing separator there, while the project file named in the reason has no
      // doubled one.
      EXPECT_EQ(std::string(error.what()), "Could not open the project " + c.path.string() + ": " + c.reason);
    }
  }
}

// A reader that ends the process in the middle of a conversion.
class KillingReader : public IReader {
 public:
  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up. The test is on
    // where a read starts: one at z = 192 still returns its block, one at z = 200 ends the
    // process. With a depth of 256, both sides of the limit exist.
    if (offset.z >= 200) std::raise(SIGKILL);
    Raster block = Raster::ConstructEmpty(Raster::R8, size);
    std::memset(block.GetData(), 7, block.GetLength());
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(64, 64, 256); }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return false; }
};

TEST(ProjectCreationTest, AConversionKilledMidwayLeavesNoFinishedProject) {
  // The dying conversion runs in a fresh run of this test binary, which
  // finds the parent's folder in the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kFolderVariable = "VELQUOR_KILLED_CONVERSION_FOLDER";
  // Stays null in the child process, so only the parent removes the folder, after it has looked at
  // what the child left.
  std::unique_ptr<TempFolder> owned;
  boost::filesystem::path folder;
  // The child runs this test again from its top; without the inherited path it would convert into
  // a folder of its own that the parent never sees.
  if (const char* inherited = std::getenv(kFolderVariable)) {
    folder = inherited;
  } else {
    owned = std::make_unique<TempFolder>();
    folder = owned->Path();
    // Must be set before EXPECT_EXIT starts the child, which gets a copy of the environment at
    // that moment.
    setenv(kFolderVariable, folder.c_str(), 1);
  }
  // Should the conversion return instead of dying, the child exits with 0, which the signal check
  // rejects.
  EXPECT_EXIT(
      {
        ConversionDriver driver;
        driver.SetInput(DataProvider(std::make_shared<KillingReader>()));
        driver.SetOutput(ProjectIO::CreateProject(folder, "k", false));
        driver.Start();
        std::exit(0);
      },
      testing::KilledBySignal(SIGKILL), "");
  // Otherwise a repeated run in this process would take the variable for a parent's and use a
  // folder already deleted.
  unsetenv(kFolderVariable);
  // The temporary file shows that the kill came after writing had begun, so the missing k.vqg is
  // not just a conversion that never started.
  EXPECT_TRUE(boost::filesystem::exists(folder / "k" / "k.vqg.tmp"));
  EXPECT_FALSE(boost::filesystem::exists(folder / "k" / "k.vqg"));
  testing_support::LogCapture log;
  EXPECT_THROW(ProjectIO::OpenProject(folder / "k" / "k.vqg"), std::runtime_error);
}

}  // namespace
