#include "projectfileio/projectstaging.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/fakereader.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/projectcreation.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

namespace fs = boost::filesystem;
using testing_support::FaultStorage;

// Every file under `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (!fs::is_regular_file(it->path())) continue;
    std::ifstream file(it->path().string(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    files[fs::relative(it->path(), folder).string()] = std::to_string(std::hash<std::string>()(bytes.str()));
  }
  return files;
}

DataProvider Volume(glm::ivec3 size, double value) {
  return DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::SingleChannel, size,
      [value](int x, int, int, int) { return value + x % 7; }));
}

// Converts into the staging place and commits; false, with the reason in
// `error`, where the conversion or the commit failed (the staging is then
// discarded).
bool ConvertStaged(const fs::path& folder, DataProvider source, std::string& error) {
  ProjectIO::ProjectStaging staging(folder, "scan");
  bool converted = false;
  {
    ProjectIO::Project project = staging.Create();
    if (!project.GetImpl()) {
      error = staging.GetError();
      return false;
    }
    ConversionDriver driver;
    driver.SetInput(source);
    driver.SetOutput(project);
    converted = driver.Start();
    error = driver.GetLastError();
  }
  if (converted && staging.Commit()) return true;
  if (converted) error = staging.GetError();
  staging.Discard();
  return false;
}

TEST(ProjectStagingTest, AFailedReplacementLeavesTheOlderProjectByteIdentical) {
  testing_support::TempFolder folder;
  testing_support::LogCapture log;
  std::string error;
  ASSERT_TRUE(ConvertStaged(folder.Path(), Volume(glm::ivec3(60, 50, 40), 10), error)) << error;
  EXPECT_TRUE(ProjectIO::ProjectStaging(folder.Path(), "scan").TargetExists());
  const std::map<std::string, std::string> before = Snapshot(folder.Path());
  uint64_t largest = 0;  // what the full disk said the project needs at most
  ASSERT_TRUE(before.count("scan/scan.vqg"));
  struct Fault {
    FaultStorage::Operation operation;
    uint64_t nth;
    std::string on;  // "": any name
    std::string said;
    int errorNumber = 0;
  };
  const std::string dataFile = (folder / ".scan.converting/scan/scan.vqg.tmp").string();
  const Fault faults[] = {
      // A block cannot be written.
      {FaultStorage::Operation::kWrite, 3, dataFile, "Failed to write block"},
      // The disk fills up while blocks are written.
      {FaultStorage::Operation::kWrite, 3, dataFile,
       "No space left for " + (folder / ".scan.converting/scan/scan.vqg").string() +
           ": the project needs up to ",
       ENOSPC},
      // The new project cannot be moved in once the old one is aside.
      {FaultStorage::Operation::kRename, 2, (folder / "scan").string(), "cannot move the new project"},
      // The staging folder cannot be made (a read-only or full disk).
      {FaultStorage::Operation::kCreateFolder, 1, "", "cannot create"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.said);
    {
      FaultStorage storage(NQ::Storage::Disk());
      NQ::ScopedStorage scope(storage);
      if (fault.on.empty()) storage.FailNth(fault.operation, fault.nth, fault.errorNumber);
      else storage.FailNthOn(fault.operation, fault.nth, fault.on, fault.errorNumber);
      EXPECT_FALSE(ConvertStaged(folder.Path(), Volume(glm::ivec3(30, 20, 40), 90), error));
    }
    EXPECT_NE(error.find(fault.said), std::string::npos) << error;
    EXPECT_EQ(Snapshot(folder.Path()), before);
    if (fault.errorNumber == ENOSPC) {
      EXPECT_NE(error.find(" bytes were free at the start"), std::string::npos) << error;
      largest = std::stoull(error.substr(error.find("needs up to ") + 12));
    }
  }
  // A replacement that works leaves the new project alone in the folder.
  ASSERT_TRUE(ConvertStaged(folder.Path(), Volume(glm::ivec3(30, 20, 40), 90), error)) << error;
  const ProjectIO::Project replaced =
      ProjectIO::OpenProject(ProjectIO::ProjectStaging(folder.Path(), "scan").GetDataFile());
  EXPECT_EQ(replaced.GetUnpaddedImageDimensions(), glm::ivec3(30, 20, 40));
  const uint64_t written = fs::file_size(ProjectIO::ProjectStaging(folder.Path(), "scan").GetDataFile());
  EXPECT_GE(largest, written);
  EXPECT_LT(largest, written + 2 * (1 << 20)) << "an upper bound, not a wild one";
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder.Path()), end; it != end; ++it) {
    names.push_back(it->path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"scan"});
}

// A failed conversion into folders it had to make leaves none of them; a
// folder that was there stays, with what it holds.
TEST(ProjectStagingTest, AFailedConversionLeavesNoFolderItMade) {
  testing_support::TempFolder folder;
  testing_support::LogCapture log;
  const fs::path kept = folder / "kept";
  fs::create_directories(kept / "notes");
  for (const fs::path& output : {folder / "new" / "deeper", kept}) {
    SCOPED_TRACE(output.string());
    FaultStorage storage(NQ::Storage::Disk());
    NQ::ScopedStorage scope(storage);
    storage.FailNthOn(FaultStorage::Operation::kWrite, 3, output / ".scan.converting/scan/scan.vqg.tmp");
    std::string error;
    EXPECT_FALSE(ConvertStaged(output, Volume(glm::ivec3(30, 20, 40), 90), error));
  }
  EXPECT_FALSE(fs::exists(folder / "new"));
  std::vector<std::string> names;
  for (fs::directory_iterator it(kept), end; it != end; ++it) names.push_back(it->path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"notes"});
}

// A project this process has open is not replaced under its handle: the
// staging refuses it, naming it, and the open project reads on.
TEST(ProjectStagingTest, AProjectOpenInThisProcessIsNotReplaced) {
  testing_support::TempFolder folder;
  testing_support::LogCapture log;
  std::string error;
  ASSERT_TRUE(ConvertStaged(folder.Path(), Volume(glm::ivec3(30, 20, 10), 10), error)) << error;
  ProjectIO::ProjectStaging staging(folder.Path(), "scan");
  {
    const ProjectIO::Project open = ProjectIO::OpenProject(staging.GetDataFile());
    EXPECT_FALSE(staging.Create().GetImpl());
    EXPECT_NE(staging.GetError().find((folder / "scan").string() + " is open"), std::string::npos)
        << staging.GetError();
    EXPECT_FALSE(fs::exists(folder / ".scan.converting"));
    EXPECT_FALSE(open.GetProjectCreationTime().empty());
  }
  // Once it is closed it may be replaced.
  ASSERT_TRUE(ConvertStaged(folder.Path(), Volume(glm::ivec3(8, 6, 4), 90), error)) << error;
  EXPECT_EQ(ProjectIO::OpenProject(staging.GetDataFile()).GetUnpaddedImageDimensions(), glm::ivec3(8, 6, 4));
}

}  // namespace
