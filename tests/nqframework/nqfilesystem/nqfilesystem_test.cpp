#include "nqframework/nqfilesystem/nqfilesystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqmemorystorage.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "nqframework/nqfilesystem/ziptestsupport.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"

namespace {

namespace fs = boost::filesystem;
using NQ::FileHandle;
using NQ::FileSystem;
using NQ::IFile;
using NQ::Location;
using testing_support::LogCapture;
using testing_support::TempFolder;
using ziptest::BuildArchive;
using ziptest::HandleOver;

// Points every location at folders inside a temporary home, and puts the
// environment back afterwards.
class FileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    Set("HOME", m_home.Path().string());
    Set("XDG_CONFIG_HOME", (m_home / "config").string());
    Set("XDG_DATA_HOME", (m_home / "data").string());
    Set("XDG_PICTURES_DIR", (m_home / "pictures").string());
    Set("XDG_DOCUMENTS_DIR", std::nullopt);
    Set("XDG_VIDEOS_DIR", std::nullopt);
    Set("XDG_MUSIC_DIR", std::nullopt);
    Set("TEMP", (m_home / "temp").string());
    Set("VELQUOR_PROGRAM_DATA", (m_home / "programdata").string());
    Set("VELQUOR_PROGRAM_FILES", (m_home / "programfiles").string());
    fs::create_directories(m_home / "config");
    fs::create_directories(m_home / "temp");
    m_home.WriteFile("config/user-dirs.dirs", "# written by a test\nXDG_DOCUMENTS_DIR=\"$HOME/docs\"\n");
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!m_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // Mounts an archive holding `files` (name to contents; names ending in a
  // slash are folders) for the rest of the test; returns it.
  NQ::ZipReaderPtr MountArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string bytes = BuildArchive([&](NQ::ZipWriter& writer) {
      for (const auto& [name, contents] : files) {
        if (name.back() == '/') writer.AddDirectory(name.c_str());
        else writer.AddFile(name, HandleOver(contents), 8);
      }
    });
    auto archive = std::make_shared<NQ::ZipReader>(HandleOver(bytes, "mounted.zip"));
    m_mounts.push_back(std::make_unique<testing_support::ScopedMount>(archive));
    return archive;
  }
  // Adds a search path for the rest of the test.
  void AddSearchPath(const fs::path& folder) {
    m_mounts.push_back(std::make_unique<testing_support::ScopedMount>(folder));
  }

  TempFolder m_home;
  std::map<std::string, std::optional<std::string>> m_saved;
  std::vector<std::unique_ptr<testing_support::ScopedMount>> m_mounts;
};

TEST_F(FileSystemTest, LocationsFollowTheEnvironment) {
  const fs::path home = m_home.Path();
  const std::pair<Location::Type, fs::path> cases[] = {
      {Location::Resources, "."},
      {Location::RoamingAppData, home / "config"},
      {Location::LocalAppData, home / "data"},
      {Location::UserPictures, home / "pictures"},
      {Location::UserVideos, home / "Videos"},
      {Location::ProgramData, home / "programdata"},
      {Location::ProgramFiles, home / "programfiles"},
      {Location::Documents, home / "docs"},
      {Location::Temp, home / "temp"},
      {Location::WorkingDir, "."},
      {Location::UserMusic, home / "Music"},
      {Location::User, home},
      {Location::InstallationDir, (fs::current_path() / "../..").lexically_normal()},
      {static_cast<Location::Type>(13), "."},
  };
  for (const auto& [location, expected] : cases)
    EXPECT_EQ(FileSystem::GetSystemPath(location), expected) << location;
  EXPECT_EQ(FileSystem::GetAbsolutePath("x.txt", Location::Documents), home / "docs/Velquor/x.txt");

  Set("TEMP", std::nullopt);
  Set("TMPDIR", (home / "tmpdir").string());
  EXPECT_EQ(FileSystem::GetSystemPath(Location::Temp), home / "tmpdir");
  Set("TMPDIR", std::nullopt);
  EXPECT_EQ(FileSystem::GetSystemPath(Location::Temp), "/tmp");
}

// "user-dirs.dirs" as xdg-user-dirs writes it (a shell-escaped path after
// "$HOME/" or "/" in double quotes) and as users edit it: blanks around
// the name and "=", text after the closing quote, the last line of a name
// winning. Lines of any other form are not read.
TEST_F(FileSystemTest, TheUserDirsFileIsReadAsXdgUserDirsWritesIt) {
  const fs::path home = m_home.Path();
  const std::pair<std::string, fs::path> cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n", home / "My Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\$1 \\\\ \\`x\\`\"\n", home / "My \"Docs\" $1 \\ `x`"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"  XDG_DOCUMENTS_DIR = \"$HOME/spaced\"\n", home / "spaced"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/dos\"\r\n", home / "dos"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/noted\" # mine\n", home / "noted"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n", home / "second"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
      {"XDG_DOCUMENTS_DIR=\"$HOME/last\"", home / "last"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEDIR/x\"\n", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/open\n", home / "Documents"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/commented\"\n", home / "Documents"},
      {"XDG_DOCUMENTS_DIRS=\"$HOME/other\"\n", home / "Documents"},
      {"", home / "Documents"},
  };
  for (const auto& [file, expected] : cases) {
    m_home.WriteFile("config/user-dirs.dirs", file);
    EXPECT_EQ(FileSystem::GetSystemPath(Location::Documents), expected) << file;
  }
}

// A file copied into a user location whose folder cannot be made (here a
// file stands where it should be; a Temp without write right does the same)
// is not copied, and nothing is raised: a start that unpacks a picture into
// Temp goes on without it.
TEST_F(FileSystemTest, CopyingAFileWhereNoFolderCanBeMadeCopiesNothingAndRaisesNothing) {
  const fs::path blocker = m_home.WriteFile("blocker", "x");
  Set("TEMP", blocker.string());
  const fs::path source = m_home.WriteFile("source.txt", "bytes");
  EXPECT_NO_THROW(FileSystem::Copy(source, Location::WorkingDir, "copy.txt", Location::Temp));
  EXPECT_FALSE(FileSystem::IsFile("copy.txt", Location::Temp));
}

// A copy the disk cannot take whole leaves the file at the destination as
// it was, with nothing beside it.
TEST_F(FileSystemTest, ACopyTheDiskCannotTakeLeavesTheDestinationAsItWas) {
  const fs::path source = m_home.WriteFile("source.txt", "new bytes");
  const fs::path target = m_home.WriteFile("copy.txt", "old bytes");
  const auto entries = [this] { return std::distance(fs::directory_iterator(m_home.Path()), {}); };
  const auto before = entries();
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    FileSystem::Copy(source, Location::WorkingDir, target, Location::WorkingDir);
  }
  EXPECT_EQ(m_home.ReadFile("copy.txt"), "old bytes");
  EXPECT_EQ(entries(), before);
  FileSystem::Copy(source, Location::WorkingDir, target, Location::WorkingDir);
  EXPECT_EQ(m_home.ReadFile("copy.txt"), "new bytes");
}

TEST_F(FileSystemTest, WritingInAUserLocationCreatesTheFolders) {
  FileHandle file = FileSystem::OpenFile("a/b/c.txt", IFile::FILE_WRITE, Location::Documents);
  ASSERT_TRUE(file.Valid());
  EXPECT_EQ(file.GetPath(), m_home / "docs/Velquor/a/b/c.txt");
  EXPECT_TRUE(file.Write("abc", 3));
  file.Close();
  EXPECT_EQ(m_home.ReadFile("docs/Velquor/a/b/c.txt"), "abc");
  EXPECT_TRUE(FileSystem::IsFile("a/b/c.txt", Location::Documents));
  EXPECT_TRUE(FileSystem::IsNonEmptyFile("a/b/c.txt", Location::Documents));
  EXPECT_TRUE(FileSystem::IsDirectory("a/b", Location::Documents));
}

TEST_F(FileSystemTest, ANameWithoutExtensionNamesAFolder) {
  EXPECT_FALSE(FileSystem::OpenFile("logs", IFile::FILE_READ, Location::LocalAppData).Valid());
  EXPECT_TRUE(fs::is_directory(m_home / "data/Velquor/logs"));
  // Writing such a name makes a file, which then stands where the folder
  // would go.
  EXPECT_THROW(FileSystem::OpenFile("config", IFile::FILE_WRITE, Location::LocalAppData),
               fs::filesystem_error);
}

TEST_F(FileSystemTest, ArchiveEntriesWinOverTheSearchPaths) {
  TempFolder search;
  fs::create_directories(search / "winner/shaders");
  fs::create_directories(search / "winner/folderonly");
  search.WriteFile("winner/shaders/x.glsl", "disk");
  search.WriteFile("winner/shaders/y.glsl", "disk only");
  AddSearchPath(search.Path());
  MountArchive({{"winner/", ""}, {"winner/shaders/", ""}, {"winner/shaders/x.glsl", "archive"}});

  const FileHandle fromArchive = FileSystem::OpenFile("winner/shaders/x.glsl");
  EXPECT_EQ(ziptest::Bytes(fromArchive), "archive");
  EXPECT_EQ(FileSystem::GetAbsolutePath("winner/shaders/x.glsl"), "winner/shaders/x.glsl");
  EXPECT_TRUE(FileSystem::IsNonEmptyFile("winner/shaders/x.glsl"));

  const FileHandle fromDisk = FileSystem::OpenFile(std::string("winner/shaders/y.glsl"));
  EXPECT_TRUE(fromDisk.Valid());
  EXPECT_EQ(fromDisk.GetPath(), search / "winner/shaders/y.glsl");
  EXPECT_EQ(FileSystem::GetAbsolutePath("winner/shaders/y.glsl"), search / "winner/shaders/y.glsl");

  // A folder is found but does not open as a file.
  const FileHandle folder = FileSystem::OpenFile("winner/folderonly");
  EXPECT_FALSE(folder.Valid());
  EXPECT_EQ(folder.GetPath(), search / "winner/folderonly");
  EXPECT_TRUE(FileSystem::IsDirectory("winner/folderonly"));
  EXPECT_FALSE(FileSystem::OpenFile("winner/none.glsl").Valid());
  EXPECT_TRUE(FileSystem::GetAbsolutePath("winner/none.glsl").empty());
}

TEST_F(FileSystemTest, ARemovedArchiveNoLongerAnswersWhileTheOthersStillDo) {
  const NQ::ZipReaderPtr first = MountArchive({{"taken/", ""}, {"taken/a.txt", "first"}});
  const NQ::ZipReaderPtr second = MountArchive({{"taken/", ""}, {"taken/a.txt", "second"}, {"taken/b.txt", "b"}});
  EXPECT_EQ(ziptest::Bytes(FileSystem::OpenFile("taken/a.txt")), "first");
  FileSystem::RemoveArchive(first);
  EXPECT_EQ(ziptest::Bytes(FileSystem::OpenFile("taken/a.txt")), "second");
  // Neither one no longer mounted nor null takes anything away.
  FileSystem::RemoveArchive(first);
  FileSystem::RemoveArchive(nullptr);
  EXPECT_EQ(ziptest::Bytes(FileSystem::OpenFile("taken/b.txt")), "b");
  FileSystem::RemoveArchive(second);
  EXPECT_FALSE(FileSystem::OpenFile("taken/a.txt").Valid());
}

TEST_F(FileSystemTest, RestoringMountsDropsTheSearchPathsAndArchivesAddedSince) {
  TempFolder search;
  fs::create_directories(search / "restored");
  search.WriteFile("restored/disk.txt", "disk");
  const FileSystem::Mounts before = FileSystem::GetMounts();
  FileSystem::AddResourcesSearchPath(search.Path());
  MountArchive({{"restored/", ""}, {"restored/zip.txt", "zip"}});
  EXPECT_TRUE(FileSystem::OpenFile("restored/disk.txt").Valid());
  EXPECT_TRUE(FileSystem::OpenFile("restored/zip.txt").Valid());
  FileSystem::RestoreMounts(before);
  EXPECT_FALSE(FileSystem::OpenFile("restored/disk.txt").Valid());
  EXPECT_FALSE(FileSystem::OpenFile("restored/zip.txt").Valid());
  EXPECT_EQ(FileSystem::GetMounts().searchPaths, before.searchPaths);
  EXPECT_EQ(FileSystem::GetMounts().archives, before.archives);
}

// What a run of the engine mounted goes with it: taken out, an entry is
// searched no more, and of one added twice the other stays.
TEST_F(FileSystemTest, RemovedSearchPathsAndArchivesAreSearchedNoMore) {
  TempFolder first;
  TempFolder second;
  first.WriteFile("taken.txt", "first");
  second.WriteFile("taken.txt", "second");
  FileSystem::AddResourcesSearchPath(first.Path());
  FileSystem::AddResourcesSearchPath(second.Path());
  FileSystem::AddResourcesSearchPath(first.Path());
  const NQ::ZipReaderPtr archive = MountArchive({{"taken.txt", "archive"}});
  EXPECT_EQ(ReadFileToString(FileSystem::OpenFile("taken.txt")), "archive");

  FileSystem::RemoveArchive(archive);
  EXPECT_EQ(ReadFileToString(FileSystem::OpenFile("taken.txt")), "first");
  FileSystem::RemoveArchive(archive);  // nothing left to take out
  FileSystem::RemoveResourcesSearchPath(first.Path());
  EXPECT_EQ(ReadFileToString(FileSystem::OpenFile("taken.txt")), "first") << "the earlier entry stays";
  FileSystem::RemoveResourcesSearchPath(first.Path());
  EXPECT_EQ(ReadFileToString(FileSystem::OpenFile("taken.txt")), "second");
  FileSystem::RemoveResourcesSearchPath(second.Path());
  EXPECT_FALSE(FileSystem::OpenFile("taken.txt").Valid());
  EXPECT_FALSE(FileSystem::IsFile("taken.txt"));
}

TEST_F(FileSystemTest, OpenFileAutoFallsBackToTheWorkingFolderThenLocalData) {
  const fs::path previous = fs::current_path();
  fs::current_path(m_home.Path());
  m_home.WriteFile("auto-working.txt", "working");
  EXPECT_EQ(FileSystem::OpenFileAuto("auto-working.txt").GetPath(), "auto-working.txt");
  fs::create_directories(m_home / "data/Velquor");
  m_home.WriteFile("data/Velquor/auto-local.txt", "local");
  EXPECT_EQ(FileSystem::OpenFileAuto("auto-local.txt").GetPath(), m_home / "data/Velquor/auto-local.txt");
  fs::current_path(previous);
}

TEST_F(FileSystemTest, ListsArchiveFoldersAndDiskFoldersWithTheirPatterns) {
  MountArchive({{"listmenus/", ""}, {"listmenus/b.xml", "b"}, {"listmenus/a.xml", "a"},
                {"listmenus/c.txt", "c"}});
  std::vector<std::string> names;
  EXPECT_TRUE(FileSystem::GetFileList("listmenus/*.xml", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.xml"}));
  names.clear();
  EXPECT_TRUE(FileSystem::GetFileList("listmenus/*.xml", names, true));
  EXPECT_EQ(names.size(), 2u);

  TempFolder disk;
  disk.WriteFile("one.dat", "1");
  disk.WriteFile("two.dat", "2");
  disk.WriteFile("three.txt", "3");
  const int busy = open((disk / "two.dat").c_str(), O_RDONLY);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  EXPECT_TRUE(FileSystem::IsBeingWritten(disk / "two.dat"));
  names.clear();
  EXPECT_TRUE(FileSystem::GetFileList((disk / "*.dat").string(), names));
  EXPECT_EQ(names, std::vector<std::string>{"one.dat"});
  close(busy);
  names.clear();
  EXPECT_TRUE(FileSystem::GetFileList((disk / "*.dat").string(), names, true));
  EXPECT_EQ(names.size(), 2u);

  names.clear();
  EXPECT_FALSE(FileSystem::GetFileList((disk / "missing/*").string(), names));
  EXPECT_TRUE(names.empty());
}

TEST_F(FileSystemTest, SortedListsPutTheOldestFileFirst) {
  TempFolder disk;
  disk.WriteFile("b.dat", "older");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  disk.WriteFile("a.dat", "newer");
  if (!FileSystem::IsCreatedBefore(disk.Path(), "b.dat", "a.dat"))
    GTEST_SKIP() << "this file system keeps no creation times";
  EXPECT_FALSE(FileSystem::IsCreatedBefore(disk.Path(), "a.dat", "b.dat"));
  EXPECT_FALSE(FileSystem::IsCreatedBefore(disk.Path(), "b.dat", "missing.dat"));
  std::vector<std::string> names;
  EXPECT_TRUE(FileSystem::GetFileList((disk / "*.dat").string(), names, true));
  EXPECT_EQ(names, (std::vector<std::string>{"b.dat", "a.dat"}));
}

TEST_F(FileSystemTest, LocalFilesAndPermissionsForEveryone) {
  const fs::path file = m_home.WriteFile("shared.txt", "x");
  fs::permissions(file, fs::owner_read | fs::owner_write);
  FileSystem::GrantAllUsersFilePermission(file);
  EXPECT_EQ(fs::status(file).permissions() & fs::all_all,
            fs::owner_read | fs::owner_write | fs::group_read | fs::group_write | fs::others_read |
                fs::others_write);
  EXPECT_TRUE(FileSystem::IsLocal(file, Location::WorkingDir));
  EXPECT_FALSE(FileSystem::IsLocal(m_home / "missing.txt", Location::WorkingDir));
}

TEST_F(FileSystemTest, ResourcesAreNeverWritten) {
  MountArchive({{"readonly.txt", "r"}});
  EXPECT_FALSE(FileSystem::Delete("readonly.txt", Location::Resources));
  EXPECT_FALSE(FileSystem::Rename("readonly.txt", "other.txt", Location::Resources));
  EXPECT_TRUE(FileSystem::IsFile("readonly.txt"));
}

TEST_F(FileSystemTest, RenameAndDeleteInUserAndWorkingLocations) {
  FileSystem::OpenFile("old.txt", IFile::FILE_WRITE, Location::RoamingAppData).Write("x", 1);
  EXPECT_TRUE(FileSystem::Rename("old.txt", "new.txt", Location::RoamingAppData));
  EXPECT_TRUE(fs::exists(m_home / "config/Velquor/new.txt"));
  EXPECT_FALSE(FileSystem::Rename("old.txt", "again.txt", Location::RoamingAppData));
  EXPECT_TRUE(FileSystem::Delete("new.txt", Location::RoamingAppData));
  EXPECT_FALSE(fs::exists(m_home / "config/Velquor/new.txt"));

  fs::create_directories(m_home / "tree/sub");
  m_home.WriteFile("tree/sub/leaf.txt", "leaf");
  EXPECT_TRUE(FileSystem::Delete(m_home / "tree", Location::WorkingDir));
  EXPECT_FALSE(fs::exists(m_home / "tree"));
}

// An absolute path names the same file whatever the location, as
// GetAbsolutePath answers: a caller handing one to a user location never
// finds it copied into the engine folder.
TEST_F(FileSystemTest, AnAbsolutePathInAUserLocationIsThePathItself) {
  const TempFolder elsewhere;
  const fs::path file = elsewhere / "sub" / "old.txt";
  FileHandle handle = FileSystem::OpenFile(file, IFile::FILE_WRITE, Location::ProgramData);
  ASSERT_TRUE(handle.Valid());
  EXPECT_EQ(handle.GetPath(), file);
  EXPECT_TRUE(handle.Write("x", 1));
  handle.Close();
  EXPECT_EQ(elsewhere.ReadFile("sub/old.txt"), "x");
  EXPECT_FALSE(fs::exists(m_home / "programdata")) << "nothing in the engine folder";
  EXPECT_EQ(FileSystem::GetAbsolutePath(file, Location::ProgramData), file);
  EXPECT_TRUE(FileSystem::IsFile(file, Location::ProgramData));
  const fs::path renamed = elsewhere / "sub" / "new.txt";
  EXPECT_TRUE(FileSystem::Rename(file, renamed, Location::ProgramData));
  EXPECT_TRUE(fs::exists(renamed));
  EXPECT_TRUE(FileSystem::Delete(renamed, Location::ProgramData));
  EXPECT_FALSE(fs::exists(renamed));
}

// Files and folders of the user locations live in the current storage:
// with a memory storage in place the same calls work and the disk is left
// alone.
TEST_F(FileSystemTest, UserLocationsGoThroughTheCurrentStorage) {
  NQ::MemoryStorage memory;
  NQ::ScopedStorage scope(memory);
  ASSERT_TRUE(
      FileSystem::OpenFile("a/old.txt", IFile::FILE_WRITE, Location::Documents).Write("x", 1));
  EXPECT_TRUE(memory.IsFile(m_home / "docs/Velquor/a/old.txt"));
  EXPECT_TRUE(FileSystem::IsNonEmptyFile("a/old.txt", Location::Documents));
  EXPECT_TRUE(FileSystem::Rename("a/old.txt", "a/new.txt", Location::Documents));
  std::vector<std::string> names;
  ASSERT_TRUE(FileSystem::GetFileList((m_home / "docs/Velquor/a/*.txt").string(), names));
  EXPECT_EQ(names, std::vector<std::string>{"new.txt"});
  EXPECT_TRUE(FileSystem::Delete("a", Location::Documents));
  EXPECT_FALSE(FileSystem::IsDirectory("a", Location::Documents));
  EXPECT_FALSE(fs::exists(m_home / "docs"));
}

TEST_F(FileSystemTest, CopiesFilesAndWholeFolders) {
  fs::create_directories(m_home / "source/inner");
  m_home.WriteFile("source/top.txt", "top");
  m_home.WriteFile("source/inner/deep.txt", "deep");
  FileSystem::Copy(m_home / "source", Location::WorkingDir, "copied", Location::Documents);
  EXPECT_EQ(m_home.ReadFile("docs/Velquor/copied/top.txt"), "top");
  EXPECT_EQ(m_home.ReadFile("docs/Velquor/copied/inner/deep.txt"), "deep");

  FileSystem::Copy("copied/top.txt", Location::Documents, m_home / "single.txt");
  EXPECT_EQ(m_home.ReadFile("single.txt"), "top");
  FileSystem::Copy(m_home / "source", Location::WorkingDir, m_home / "sibling");
  EXPECT_EQ(m_home.ReadFile("sibling/inner/deep.txt"), "deep");
}

TEST_F(FileSystemTest, MkDirNeedsAnExistingParent) {
  EXPECT_TRUE(FileSystem::MkDir(m_home / "made"));
  EXPECT_FALSE(FileSystem::MkDir(m_home / "made"));
  EXPECT_THROW(FileSystem::MkDir(m_home / "missing/made"), fs::filesystem_error);
}

TEST_F(FileSystemTest, TimesComeFromTheFileOrStayUnchanged) {
  time_t created = 1, accessed = 2, written = 3;
  FileSystem::GetTimes(m_home / "missing.txt", created, accessed, written);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(accessed, 2);
  EXPECT_EQ(written, 3);
  const fs::path file = m_home.WriteFile("dated.txt", "x");
  fs::last_write_time(file, 1700000000);
  FileSystem::GetTimes(file, created, accessed, written);
  EXPECT_EQ(created, 1700000000);
  EXPECT_EQ(accessed, 1700000000);
  EXPECT_EQ(written, 1700000000);
}

TEST_F(FileSystemTest, NamesAndPathStrings) {
  const std::regex form(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})");
  EXPECT_TRUE(std::regex_match(FileSystem::GenDateTimeSecStr(), form));
  Set("TZ", "UTC");
  tzset();
  const std::string local = FileSystem::GenDateTimeSecStr();
  const std::string utc = FileSystem::GenDateTimeSecStrGMT();
  EXPECT_TRUE(std::regex_match(utc, form));
  // Both read the clock once; they agree unless a second passed in between.
  EXPECT_EQ(local.substr(0, 16), utc.substr(0, 16));
  Set("TZ", std::nullopt);
  tzset();

  EXPECT_EQ(FileSystem::GetNativeParentPathString("a/b.txt"), "a/");
  EXPECT_EQ(FileSystem::GetNativeParentPathString("b.txt"), "/");
  EXPECT_EQ(FileSystem::GetPathFromBytes("\xC3\xBC.txt"), fs::path("\xC3\xBC.txt"));
}

TEST_F(FileSystemTest, DumpSystemPathsLogsEachFolder) {
  LogCapture log;
  FileSystem::DumpSystemPaths();
  EXPECT_TRUE(log.Contains(std::string(74, '-')));
  EXPECT_TRUE(log.Contains("LocalAppData: " + (m_home / "data").string()));
  EXPECT_TRUE(log.Contains("Temp: " + (m_home / "temp").string()));
}

}  // namespace
