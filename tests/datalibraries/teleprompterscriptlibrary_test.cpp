// The teleprompter script library: script files, the entry edits with their
// dirty flag, and names that must not leave the script folder.
#include "datalibraries/teleprompterscriptlibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Each test gets redirected user folders, an existing script folder and a library that is already
// loaded and marked as not dirty, so what a test sees comes from its own edits. The tests then
// compare three things that have to stay in step: the entries in memory, the script files, and the
// records file that a second library instance can load.
class TeleprompterScriptLibraryTest : public testing::Test {
 protected:
  TeleprompterScriptLibraryTest() {
    fs::create_directories(Folder());
    library_.ReloadLibrary();
    // The flag is cleared after loading so that a raised flag in a test can only stem from an edit
    // made there.
    library_.SetIsDirty(false);
  }
  fs::path Folder() const { return folders_.Root() / "programdata" / "Velquor" / "scripts"; }
  // The bytes are read unconverted, since the scripts begin with a binary length. A file that
  // cannot be opened reads as no bytes, so tests for absence use fs::exists.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The order of these members matters: the folders are redirected before the library is built,
  // and the library is destroyed first.
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  TeleprompterScriptLibrary library_;
};

TEST_F(TeleprompterScriptLibraryTest, ANewScriptIsALengthPrefixedFileAndAnEntryAtTheEnd) {
  EXPECT_TRUE(library_.CreateScript("intro", "Hello"));
  // A script is stored as a four-byte length, lowest byte first, followed by the text: 5, 0, 0, 0,
  // then "Hello", 9 bytes in all. The count is passed to std::string because the text would
  // otherwise end at the first zero byte.
  EXPECT_EQ(Read(Folder() / "intro.txt"), std::string("\x05\0\0\0Hello", 9));
  EXPECT_TRUE(library_.GetIsDirty());
  ASSERT_EQ(library_.GetEntries().size(), 1u);
  EXPECT_EQ(library_.GetEntries()[0].path, "scripts/intro.txt");
  EXPECT_TRUE(fs::exists(Folder() / "ScriptRecords.bin"));
  EXPECT_EQ(library_.GetScript("intro"), "Hello");

  EXPECT_TRUE(library_.CreateScript("empty", ""));
  EXPECT_EQ(Read(Folder() / "empty.txt"), std::string(4, '\0'));
  EXPECT_EQ(library_.GetScript("empty"), "");
}

TEST_F(TeleprompterScriptLibraryTest, CreatingAListedNameRewritesOnlyItsText) {
  library_.CreateScript("a", "one");
  // The result tells whether a new entry was made, not whether the text was written: here it is
  // false, and the file holds "two" all the same.
  EXPECT_FALSE(library_.CreateScript("a", "two"));
  EXPECT_EQ(library_.GetEntries().size(), 1u);
  EXPECT_EQ(library_.GetScript("a"), "two");
  library_.ReplaceScriptText("a", "three");
  EXPECT_EQ(library_.GetScript("a"), "three");
  // Replacing text works on listed scripts only and must not create a file for another name.
  library_.ReplaceScriptText("unlisted", "x");
  EXPECT_FALSE(fs::exists(Folder() / "unlisted.txt"));
}

TEST_F(TeleprompterScriptLibraryTest, RenamingMovesTheFileButNeverOverAnotherScript) {
  library_.CreateScript("a", "A");
  library_.CreateScript("c", "C");
  library_.RenameScript("a", "b");
  EXPECT_TRUE(library_.HasScript("b"));
  EXPECT_FALSE(library_.HasScript("a"));
  EXPECT_TRUE(fs::exists(Folder() / "b.txt"));
  EXPECT_FALSE(fs::exists(Folder() / "a.txt"));
  // The entry's path still shows the name the script was created under, while the file is now
  // b.txt. The text is therefore found through the entry's name, and the path must not be used to
  // open it.
  EXPECT_EQ(library_.GetEntries()[0].path, "scripts/a.txt");

  library_.RenameScript("b", "c");
  EXPECT_EQ(library_.GetScript("c"), "C");
  EXPECT_EQ(library_.GetScript("b"), "A");
  // This file exists on disk but has no entry, so checking the entries for a taken name is not
  // enough; the disk has to be checked too.
  std::ofstream(Folder() / "d.txt") << "unlisted";
  EXPECT_FALSE(library_.RenameScript("b", "d"));
  EXPECT_EQ(Read(Folder() / "d.txt"), "unlisted");
  EXPECT_TRUE(library_.HasScript("b"));

  // The disk refusing the rename renamed the entry alone: "e" named no
  // file and the text of "b" was out of reach.
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The fault is tied to b.txt, so a rename of some other file does not use it up.
    faults.FailNthOn(testing_support::FaultStorage::Operation::kRename, 1, Folder() / "b.txt", EACCES);
    EXPECT_FALSE(library_.RenameScript("b", "e"));
  }
  EXPECT_TRUE(log_.Contains("The script file scripts/b.txt could not be renamed to scripts/e.txt"));
  EXPECT_TRUE(library_.HasScript("b"));
  EXPECT_FALSE(library_.HasScript("e"));
  EXPECT_EQ(library_.GetScript("b"), "A");
  // The same rename works once the fault is gone, which shows that the refusal left both the entry
  // and the file usable.
  EXPECT_TRUE(library_.RenameScript("b", "e"));
  EXPECT_EQ(library_.GetScript("e"), "A");
}

TEST_F(TeleprompterScriptLibraryTest, ScannedPlainTextReadsItsFirstBytesAsALength) {
  // Without the records file the reload builds its entries from the files in the folder. Such an
  // entry has the path "scripts/plain", without the extension that created scripts carry.
  fs::remove(Folder() / "ScriptRecords.bin");
  // Two bytes are too few for the four-byte length, so reading has to fail with an exception
  // instead of returning part of the file.
  std::ofstream(Folder() / "plain.txt") << "AB";
  library_.ReloadLibrary();
  ASSERT_EQ(library_.GetEntries().size(), 1u);
  EXPECT_EQ(library_.GetEntries()[0].path, "scripts/plain");
  EXPECT_THAT([&] { library_.GetScript("plain"); },
              testing::ThrowsMessage<std::runtime_error>(
                  testing::StartsWith("The script scripts/plain.txt holds no script text as this program saves it")));
  EXPECT_THAT([&] { library_.GetScript("never"); },
              testing::ThrowsMessage<std::runtime_error>("The script scripts/never.txt cannot be opened"));
}

TEST_F(TeleprompterScriptLibraryTest, AnUnlistedScriptFileStillReads) {
  // The second instance works on the same folder after library_ was loaded, so library_ has no
  // entry for "x". GetScript builds the file name from the script's name and reads it anyway.
  TeleprompterScriptLibrary other;
  other.ReloadLibrary();
  other.CreateScript("x", "text");
  EXPECT_FALSE(library_.HasScript("x"));
  EXPECT_EQ(library_.GetScript("x"), "text");
}

TEST_F(TeleprompterScriptLibraryTest, RemovingAndMovingRaiseTheFlagAndKeepTheFileInStep) {
  for (const char* name : {"x", "y", "z"}) library_.CreateScript(name, name);
  library_.SetIsDirty(false);
  // The order x, y, z becomes x, z, y; removing x then leaves z, y. A new instance reads the
  // result, which proves that both edits were saved and not just made in memory.
  library_.DecreasePosition("z");
  EXPECT_TRUE(library_.GetIsDirty());
  library_.RemoveScript("x");
  EXPECT_FALSE(fs::exists(Folder() / "x.txt"));
  TeleprompterScriptLibrary again;
  again.ReloadLibrary();
  EXPECT_THAT(again.GetScriptNames(), ElementsAre(fs::path("z"), fs::path("y")));
}

TEST_F(TeleprompterScriptLibraryTest, NamesThatAreNotPlainFileNamesTouchNoFile) {
  fs::create_directories(Folder().parent_path());
  // With ".txt" appended, "../victim" would name exactly this file next to the script folder, so a
  // write that slipped through would change its content.
  std::ofstream(Folder().parent_path() / "victim.txt") << "keep";
  EXPECT_FALSE(library_.CreateScript("../victim", "x"));
  EXPECT_THROW(library_.GetScript("../victim"), std::runtime_error);
  library_.CreateScript("a", "A");
  // A refused rename must keep the entry under its old name as well as leave the other file alone.
  library_.RenameScript("a", "../victim");
  EXPECT_TRUE(library_.HasScript("a"));
  EXPECT_EQ(Read(Folder().parent_path() / "victim.txt"), "keep");
  EXPECT_THAT(library_.GetEntries().size(), 1u);
}

}  // namespace
