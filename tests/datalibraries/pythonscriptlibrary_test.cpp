// The Python script library and the record-file scheme it shares: the
// record layout, the folder scan, the order moves and damaged files.
#include "datalibraries/pythonscriptlibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/logcapture.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Each test builds its library without a path, so the redirected folders are what place the record
// file under Root(), where Folder() and Records() look for it. A new fixture per test means that
// no records carry over from one test to the next.
class PythonScriptLibraryTest : public testing::Test {
 protected:
  fs::path Folder() const { return folders_.Root() / "programdata" / "Velquor" / "pythonScripts"; }
  fs::path Records() const { return Folder() / "PythonScriptRecords.bin"; }
  // The parent folders are made first because an ofstream does not create them. The stream is a
  // temporary, so it is flushed and closed by the end of the statement and a library can read the
  // file at once.
  void Write(const fs::path& path, const std::string& bytes) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary) << bytes;
  }
  // A file that is absent gives an empty string, not an error.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Keeps the library's own order and any repeated names, so ElementsAre can check positions.
  static std::vector<std::string> Names(const PythonScriptLibrary& library) {
    std::vector<std::string> names;
    for (const auto& entry : library.GetEntries()) names.push_back(entry.name);
    return names;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

TEST_F(PythonScriptLibraryTest, OneRecordIsNameThenPathAfterTheCount) {
  fs::create_directories(Folder());
  PythonScriptLibrary library;
  library.ReloadLibrary();
  library.AddScript("ab", "pq");
  // The layout adds up to 16 bytes: a count of 1 (4), the name length 2 (4), "ab" (2), the path
  // length 2 (4) and "pq" (2). The length must be passed because the literal holds zero bytes;
  // without it the string would end after the first byte.
  EXPECT_EQ(Read(Records()), std::string("\x01\0\0\0\x02\0\0\0ab\x02\0\0\0pq", 16));
}

TEST_F(PythonScriptLibraryTest, AFirstStartWithoutTheFolderMakesItAndNothingElse) {
  // Only the parent is made, so the last folder level has to come from the reload.
  fs::create_directories(Folder().parent_path());
  PythonScriptLibrary library;
  library.ReloadLibrary();
  EXPECT_TRUE(fs::is_directory(Folder()));
  EXPECT_FALSE(fs::exists(Records()));
  EXPECT_THAT(library.GetEntries(), IsEmpty());
  EXPECT_FALSE(library.GetIsDirty());
}

TEST_F(PythonScriptLibraryTest, WithoutRecordsTheFolderIsScannedOnceForScripts) {
  Write(Folder() / "b.py", "print(1)");
  Write(Folder() / "a.txt", "");
  PythonScriptLibrary library;
  library.ReloadLibrary();
  ASSERT_EQ(library.GetEntries().size(), 1u);
  // The extension is dropped from both name and path, and a.txt gives no entry. The scan also
  // writes the record file, which the next reload then finds.
  EXPECT_EQ(library.GetEntries()[0].name, "b");
  EXPECT_EQ(library.GetEntries()[0].path, "pythonScripts/b");
  EXPECT_TRUE(library.GetIsDirty());
  EXPECT_TRUE(fs::exists(Records()));

  // Zero records: no scan.
  Write(Records(), std::string(4, '\0'));
  // b.py is still in the folder, so an empty list shows that the presence of a record file stops
  // the scan, even when its count is 0.
  library.ReloadLibrary();
  EXPECT_THAT(library.GetEntries(), IsEmpty());
}

TEST_F(PythonScriptLibraryTest, MovesStopAtTheEdgesAndReachTheFile) {
  fs::create_directories(Folder());
  PythonScriptLibrary library;
  library.ReloadLibrary();
  for (const char* name : {"x", "y", "z"}) library.AddScript(name, name);
  const std::string before = Read(Records());
  // Increasing moves an entry towards the end. "z" is already last, "x" is already first and
  // "missing" is not listed, so none of the three calls may change the file.
  library.IncreasePosition("z");
  library.DecreasePosition("x");
  library.IncreasePosition("missing");
  EXPECT_EQ(Read(Records()), before);
  library.IncreasePosition("x");
  EXPECT_THAT(Names(library), ElementsAre("y", "x", "z"));
  // A second library has only the file to go by, so it proves that the move was saved without a
  // separate call.
  PythonScriptLibrary again;
  again.ReloadLibrary();
  EXPECT_THAT(Names(again), ElementsAre("y", "x", "z"));
  library.DecreasePosition("z");
  EXPECT_THAT(Names(library), ElementsAre("y", "z", "x"));
}

TEST_F(PythonScriptLibraryTest, RemovingTakesTheFirstOfTwoAndItsFileOnly) {
  Write(Folder() / "s.py", "");
  Write(Folder() / "keep.py", "");
  // A count of zero keeps the reload from listing s.py and keep.py, so the two added entries are
  // the whole list.
  Write(Records(), std::string(4, '\0'));
  PythonScriptLibrary library;
  library.ReloadLibrary();
  library.AddScript("s", "p1");
  library.AddScript("s", "p2");
  // Cleared here so that the flag seen after the removal can only come from RemoveScript.
  library.SetIsDirty(false);
  library.RemoveScript("s");
  ASSERT_EQ(library.GetEntries().size(), 1u);
  EXPECT_EQ(library.GetEntries()[0].path, "p2");
  EXPECT_TRUE(library.GetIsDirty());
  // The file is found by the entry's name, not its path "p1", and it goes even though a second "s"
  // stays listed.
  EXPECT_FALSE(fs::exists(Folder() / "s.py"));
  EXPECT_TRUE(fs::exists(Folder() / "keep.py"));
  EXPECT_TRUE(library.HasScript("s"));
  EXPECT_THAT(library.GetScriptNames(), ElementsAre(fs::path("s")));
}

TEST_F(PythonScriptLibraryTest, ANameIsNeverAPathOutOfTheFolder) {
  Write(folders_.Root() / "programdata" / "Velquor" / "victim.py", "");
  Write(Records(), std::string(4, '\0'));
  PythonScriptLibrary library;
  library.ReloadLibrary();
  // Joined to the scripts folder, "../victim" plus ".py" would name the victim.py written above,
  // one level up. Removing must drop the entry and leave that file.
  library.AddScript("../victim", "p");
  library.RemoveScript("../victim");
  EXPECT_THAT(library.GetEntries(), IsEmpty());
  EXPECT_TRUE(fs::exists(folders_.Root() / "programdata" / "Velquor" / "victim.py"));
}

TEST_F(PythonScriptLibraryTest, DamagedRecordsKeepWhatWasReadAndAreSetAside) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  // Numbers are little-endian, so the first count is 2147483647 and the second is -1. The third
  // case promises two records: "a" with path "p" takes the bytes up to 14, then a 5-byte name ends
  // the data at 23 with no path after it, so only "a" is kept.
  const Case cases[] = {
      {"huge count", std::string("\xff\xff\xff\x7f", 4), {}},
      {"negative count", std::string("\xff\xff\xff\xff", 4), {}},
      {"short second record", std::string("\x02\0\0\0\x01\0\0\0a\x01\0\0\0p\x05\0\0\0bcdef", 23), {"a"}},
      {"short count", std::string("\x01\0", 2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Records(), c.bytes);
    PythonScriptLibrary library;
    EXPECT_NO_THROW(library.ReloadLibrary());
    EXPECT_EQ(Names(library), c.names);
    // The cases share one folder, so each round also shows that the new copy replaces the one set
    // aside before it.
    EXPECT_EQ(Read(Folder() / "PythonScriptRecords.bin.corrupt"), c.bytes);
  }
}

}  // namespace
