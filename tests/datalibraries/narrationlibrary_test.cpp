// The narration library: its file, the per-folder order, creating and
// replacing narrations, the file operations and the narration record.
#include "datalibraries/narrationlibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "misc/csharpcallback.h"
#include "datalibraries/narrationfileio.h"
#include "datalibraries/narrationfilewriter.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/projectmodule.h"
#include "support/recordingbuilder.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using path = NarrationLibrary::path;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// Stands in for the host side of the callbacks. Strings are kept in the order they arrive, so a
// test can check both what was announced and in which order, while calls without an argument are
// counted.
class StringCallback : public CSharpCallback {
 public:
  void PerformVoidCallbackStringArg(const std::string& value) override { values.push_back(value); }
  void PerformVoidCallback() override { ++calls; }
  std::vector<std::string> values;
  int calls = 0;
};

// The image is 2 by 3 by 1 with four bytes a pixel, so 24 bytes all hold the fill value and a test
// can check a single byte at an index below 24.
Raster SmallImage(uint8_t fill) {
  Raster image = Raster::ConstructEmpty(Raster::RGBA8, {2, 3, 1});
  std::fill(image.GetData(), image.GetData() + 2 * 3 * 4, fill);
  return image;
}

// Handles are copied cheaply and share one embedded file, so writing through the local copy still
// puts the bytes into the caller's file, even though the parameter is const.
void WriteBytes(const NQ::FileHandle& file, const std::string& bytes) {
  NQ::FileHandle target = file;
  target.Write(bytes.data(), bytes.size());
}

// Gives each test its own redirected user folders and a captured log. Library paths such as
// "narration/a.vqn" are relative to ProgramData(), and the helpers turn them into disk paths, so a
// test can look at the disk without going through the library.
class NarrationLibraryTest : public testing::Test {
 protected:
  fs::path ProgramData() const { return folders_.Root() / "programdata" / "Velquor"; }
  fs::path LibraryFile() const { return ProgramData() / NarrationLibrary::kFileName; }
  fs::path Absolute(const path& libraryPath) const { return ProgramData() / libraryPath; }

  // Writes straight to disk and replaces a file already there. The library is not told, so a file
  // made after a load stays unlisted until something adds it. The default text "x" is not a
  // readable narration, which is enough for tests that deal with names and order.
  void Make(const path& libraryPath, const std::string& text = "x") const {
    fs::create_directories(Absolute(libraryPath).parent_path());
    std::ofstream(Absolute(libraryPath).string(), std::ios::binary) << text;
  }
  void MakeFolder(const path& libraryPath) const { fs::create_directories(Absolute(libraryPath)); }
  // Replaces the library file as a whole. A library object takes up the new text at its next
  // ReloadLibrary().
  void WriteLibrary(const std::string& text) const {
    fs::create_directories(ProgramData());
    std::ofstream(LibraryFile().string(), std::ios::binary) << text;
  }
  // A file that does not exist gives an empty string rather than an error, so where presence
  // matters the tests check fs::exists as well.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Builds a small record whose values (77, 12, "packets", "audio") are easy to recognise after a
  // round trip. The version is a parameter because the writer chooses the layout by it.
  static NarrationFile RecordOfVersion(uint16_t version) {
    NarrationFile record;
    record.header.formatVersion = version;
    record.header.minBuildNumber = 77;
    record.projectNames = {"Brain"};
    record.narration.narrationDurationSeconds = 12;
    WriteBytes(record.narration.recording, "packets");
    WriteBytes(record.audioTrack, "audio");
    return record;
  }
  // Opens the file through the file system and not through a library object, so the result shows
  // what was really written to disk.
  NarrationFile ReadRecord(const path& libraryPath) const {
    NarrationFile record;
    NQSerialisation::ReadNarrationFile(
        NQ::FileSystem::OpenFile(libraryPath, NQ::IFile::FILE_READ, NQ::Location::ProgramData), record);
    return record;
  }
  // Rewinds before reading, so the result does not depend on where an earlier read or write
  // stopped. The position is left at the end, also for other handles to the same embedded file. An
  // empty file skips the read.
  static std::string Bytes(const NQ::FileHandle& file) {
    std::string bytes(file.GetSize(), '\0');
    file.Seek(0);
    if (!bytes.empty()) file.Read(bytes.data(), bytes.size());
    return bytes;
  }

  // Members are constructed in this order and destroyed in reverse, so the redirected folders
  // exist before the log capture starts and outlast it.
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

TEST_F(NarrationLibraryTest, AnEmptyLibrarySavesNullAndLeavesNoWorkFiles) {
  NarrationLibrary library;
  library.ReloadLibrary();
  // With no entries the JSON value stays null instead of becoming an empty array, and the load
  // itself already writes it.
  EXPECT_EQ(Read(LibraryFile()), "null\n");
  EXPECT_FALSE(fs::exists(LibraryFile().string() + ".tmp"));
  EXPECT_FALSE(fs::exists(LibraryFile().string() + ".bak"));
  EXPECT_THAT(library.GetFiles(), IsEmpty());
  // A root that is an object instead of an array is accepted as a library without entries.
  WriteLibrary("{}");
  library.ReloadLibrary();
  EXPECT_THAT(library.GetFolders(), IsEmpty());
}

// Without a library file the load lists what it finds under narration. An entry whose extension is
// not that of a narration or module goes to GetFolders(), which is why notes.txt turns up there
// beside the real folder Trips.
TEST_F(NarrationLibraryTest, AFirstStartScansTheFolderAndOnlyNarrationsAndModulesStayFiles) {
  Make("narration/Trips/a.vqn");
  Make("narration/notes.txt");
  NarrationLibrary library;
  library.ReloadLibrary();
  EXPECT_THAT(library.GetFiles(), UnorderedElementsAre(path("narration/Trips/a.vqn")));
  EXPECT_THAT(library.GetFolders(), UnorderedElementsAre(path("narration/Trips"), path("narration/notes.txt")));
  // Indices count within one folder: a.vqn is alone in Trips and so gets 0, whatever lies in
  // narration itself.
  EXPECT_EQ(library.GetIndexByPath("narration/Trips/a.vqn"), 0);
  EXPECT_NE(Read(LibraryFile()).find("\"path\" : \"narration/Trips/a.vqn\""), std::string::npos);

  // Once a library file exists, its entries are taken as they stand: these three are not on disk,
  // yet they are listed, and Trips/a.vqn, which is on disk, is not added. The escaped backslash is
  // read as a folder separator, and the upper-case extension still counts as a narration.
  WriteLibrary(R"([{"index": 1, "path": "narration\\A.VQN"}, {"index": 2, "path": "narration/b.vqa"},
                   {"index": 3, "path": "narration/c.mp3"}])");
  NarrationLibrary reread;
  reread.ReloadLibrary();
  EXPECT_THAT(reread.GetFiles(), ElementsAre(path("narration/A.VQN"), path("narration/b.vqa")));
  EXPECT_THAT(reread.GetFolders(), ElementsAre(path("narration/c.mp3")));
  // The lookup needs the exact file name, with matching case and with its extension. A miss
  // returns an empty path.
  EXPECT_EQ(reread.GetPathFromFilename("A.VQN"), path("narration/A.VQN"));
  EXPECT_TRUE(reread.GetPathFromFilename("a.vqn").empty());
  EXPECT_TRUE(reread.GetPathFromFilename("A").empty());
}

TEST_F(NarrationLibraryTest, AnUnparsableLibraryIsSetAsideBeforeAnySave) {
  Make("narration/a.vqn");
  // Index 4 marks the entry as coming from this file: a fresh scan would give the lone narration
  // index 0, so finding 4 again at the end shows that the loaded records survived.
  WriteLibrary(R"([{"index": 4, "path": "narration/a.vqn"}])");
  NarrationLibrary library;
  library.ReloadLibrary();
  WriteLibrary("[{ broken");
  // The failed load keeps the entries of the earlier one in memory and saves the broken text under
  // .corrupt, so the SaveLibrary() below cannot destroy the one copy of it.
  library.ReloadLibrary();
  EXPECT_TRUE(log_.Contains("Failed to parse narration library"));
  EXPECT_EQ(Read(LibraryFile().string() + ".corrupt"), "[{ broken");
  EXPECT_THAT(library.GetFiles(), ElementsAre(path("narration/a.vqn")));
  library.SaveLibrary();
  EXPECT_NE(Read(LibraryFile()).find("\"index\" : 4"), std::string::npos);
}

// One move of p.vqn and the sibling indices it should lead to. A sibling's name holds its starting
// index, and the slot that p.vqn takes at the start has no sibling.
struct IndexMove {
  int newIndex;
  int oldIndex;
  std::vector<int> expected;  // siblings that started at 0, 1, 2, 3 (besides the moved one), 4
};

// Moving p from 3 to 0 pushes s0, s1 and s2 up to 1, 2 and 3 and leaves s4 at 4. Moving it from 1
// to 3 brings s2 and s3 down to 1 and 2 and leaves s0 and s4 alone.
TEST_F(NarrationLibraryTest, UpdateIndexShiftsOnlyTheSiblingsBetweenBothPlaces) {
  for (const IndexMove& move : {IndexMove{0, 3, {1, 2, 3, 4}}, IndexMove{3, 1, {0, 1, 2, 4}}}) {
    SCOPED_TRACE(move.newIndex);
    // Both moves run in the same redirected folder, so the files and the library of the first must
    // go before the second starts.
    fs::remove_all(ProgramData());
    const std::vector<std::string> siblings = move.oldIndex == 3 ? std::vector<std::string>{"s0", "s1", "s2", "s4"}
                                                                 : std::vector<std::string>{"s0", "s2", "s3", "s4"};
    std::string text = "[";
    for (const std::string& name : siblings) {
      Make("narration/" + name + ".vqn");
      // The digit after the "s" becomes the index. The trailing comma is valid because the entries
      // for p and o always follow and close the array.
      text += R"({"index": )" + name.substr(1) + R"(, "path": "narration/)" + name + R"(.vqn"},)";
    }
    Make("narration/p.vqn");
    // This file sits in another folder at index 2, inside the range of both moves, and shows that
    // siblings are matched by folder and not by index alone.
    Make("narration/other/o.vqn");
    text += R"({"index": )" + std::to_string(move.oldIndex) +
            R"(, "path": "narration/p.vqn"}, {"index": 2, "path": "narration/other/o.vqn"}])";
    WriteLibrary(text);
    NarrationLibrary library;
    library.ReloadLibrary();
    library.UpdateIndex(move.newIndex, move.oldIndex, "narration/p.vqn");
    // A second library reads the order back from disk, so the test also fails if UpdateIndex
    // changes the indices without saving them.
    NarrationLibrary reread;
    reread.ReloadLibrary();
    std::vector<int> indices;
    for (const std::string& name : siblings) indices.push_back(reread.GetIndexByPath("narration/" + name + ".vqn"));
    EXPECT_EQ(indices, move.expected);
    EXPECT_EQ(reread.GetIndexByPath("narration/p.vqn"), move.newIndex);
    EXPECT_EQ(reread.GetIndexByPath("narration/other/o.vqn"), 2);
  }
}

TEST_F(NarrationLibraryTest, CreatingTheSameNameNumbersItPutsItFirstAndTellsTheHost) {
  // This Walk lies in a subfolder, yet a new Walk in narration itself still becomes Walk2: a name
  // must be unique across the library's folders, not just within one.
  Make("narration/Lecture/Walk.vqn");
  NarrationLibrary library;
  library.ReloadLibrary();
  StringCallback saved;
  library.SetNarrationStrSavedCallback(&saved);
  std::vector<path> created;
  std::vector<std::string> names;
  for (const char* given : {"Tour", "Tour", "Tour", "Walk"}) {
    std::string name = given;
    // The name is passed by reference and comes back as the one really used, so the caller can
    // show "Tour2" after asking for "Tour".
    created.push_back(library.CreateNarrationFile(3, name, NewEmbeddedFile(), 9, {"Brain"}, {}, NewEmbeddedFile(),
                                                  NewEmbeddedFile(), {}, {}));
    names.push_back(name);
  }
  EXPECT_THAT(created, ElementsAre(path("narration/Tour.vqn"), path("narration/Tour2.vqn"),
                                   path("narration/Tour3.vqn"), path("narration/Walk2.vqn")));
  EXPECT_THAT(names, ElementsAre("Tour", "Tour2", "Tour3", "Walk2"));
  EXPECT_THAT(saved.values, ElementsAre("narration/Tour.vqn", "narration/Tour2.vqn", "narration/Tour3.vqn",
                                        "narration/Walk2.vqn"));
  // Each new narration takes index 0 and pushes its siblings down by one, so Tour, made first,
  // ends at 3 after three more. Lecture/Walk.vqn is in another folder and does not count.
  EXPECT_EQ(library.GetIndexByPath("narration/Walk2.vqn"), 0);
  EXPECT_EQ(library.GetIndexByPath("narration/Tour3.vqn"), 1);
  EXPECT_EQ(library.GetIndexByPath("narration/Tour2.vqn"), 2);
  EXPECT_EQ(library.GetIndexByPath("narration/Tour.vqn"), 3);
  const uint16_t version = ReadRecord("narration/Tour2.vqn").header.formatVersion;
  // A narration built from separate parts is written in version 5, while one created from a
  // finished record keeps the version in its header.
  EXPECT_EQ(version, 5);
  // The callback was declared after the library and is destroyed before it, so the pointer is
  // cleared while both still exist.
  library.SetNarrationStrSavedCallback(nullptr);
}

TEST_F(NarrationLibraryTest, NamesThatWouldLeaveTheFolderAreMadeSafe) {
  NarrationLibrary library;
  library.ReloadLibrary();
  std::string name = "../../escape";
  const path created = library.CreateNarrationFile(1, name, NewEmbeddedFile(), 1, {}, {}, NewEmbeddedFile(),
                                                   NewEmbeddedFile(), {}, {});
  // Both slashes become underscores, so the name stays one path component and the dots in it no
  // longer lead upwards.
  EXPECT_EQ(created, path("narration/.._.._escape.vqn"));
  EXPECT_TRUE(fs::exists(Absolute(created)));
  // The name ".." holds no separator to replace but would still mean the parent folder, so it gets
  // an underscore in front.
  EXPECT_EQ(SanitisedFileName(".."), "_..");
  EXPECT_EQ(SanitisedFileName("a\\b"), "a_b");
  // The path begins with narration but climbs out of it again. RemoveFile refuses it and reports
  // false.
  EXPECT_FALSE(library.RemoveFile("narration/../narrationLibrary.json"));
  EXPECT_TRUE(fs::exists(LibraryFile()));
}

// Made safe, an empty name became "_": a narration listed and announced as
// _.vqn, a name nobody gave.
TEST_F(NarrationLibraryTest, AnEmptyNameIsRefusedAndNothingIsWrittenOrListed) {
  NarrationLibrary library;
  library.ReloadLibrary();
  StringCallback saved;
  library.SetNarrationStrSavedCallback(&saved);
  // One matcher serves both overloads, the one that takes parts and the one that takes a record,
  // so they have to refuse with the same message.
  const auto refused =
      testing::ThrowsMessage<std::runtime_error>(testing::StrEq("The narration was not written: no name was given"));
  std::string name;
  EXPECT_THAT([&] {
    library.CreateNarrationFile(1, name, NewEmbeddedFile(), 1, {}, {}, NewEmbeddedFile(), NewEmbeddedFile(), {}, {});
  }, refused);
  EXPECT_THAT([&library] { library.CreateNarrationFile(NarrationFile(), ""); }, refused);
  // The refusal must come before the first side effect: no file on disk, no announcement to the
  // host and no entry in the list.
  EXPECT_FALSE(fs::exists(Absolute("narration/_.vqn")));
  EXPECT_THAT(saved.values, IsEmpty());
  EXPECT_EQ(library.GetPathFromFilename("_.vqn"), path());
  library.SetNarrationStrSavedCallback(nullptr);
}

TEST_F(NarrationLibraryTest, FormatVersionsOfMissingShortAndOldFiles) {
  Make("narration/short.vqn", "12345");
  // These files are written before the first load, so that the scan finds and lists them together
  // with the short one.
  NarrationFileWriter::WriteFile(RecordOfVersion(4), "narration/old.vqn");
  NarrationFileWriter::WriteFile(RecordOfVersion(5), "narration/new.vqn");
  NarrationLibrary library;
  library.ReloadLibrary();
  // 0x7FFF is the answer when no version can be read, here for a missing file and for one of just
  // five bytes. It is larger than the real versions used here, so such a file does not look old.
  EXPECT_EQ(library.GetNarrationFormatVersion("narration/missing.vqn"), 0x7FFF);
  EXPECT_EQ(library.GetNarrationFormatVersion("narration/short.vqn"), 0x7FFF);
  EXPECT_EQ(library.GetNarrationFormatVersion("narration/old.vqn"), 4);
  EXPECT_TRUE(library.DoOldFormatNarrationsExist());
  library.RemoveFile("narration/old.vqn");
  // short.vqn and new.vqn are still listed at this point, so neither an unreadable version nor
  // version 5 counts as an old format.
  EXPECT_FALSE(library.DoOldFormatNarrationsExist());
}

TEST_F(NarrationLibraryTest, RecordsRoundTripInTheirOwnLayoutAndCopiesShareEmbeddedFiles) {
  NarrationLibrary library;
  library.ReloadLibrary();
  NarrationFile record = RecordOfVersion(3);
  // The index is keyed by a floating-point time. 1.5 has an exact binary form, so the lookup after
  // the round trip can compare for equality.
  NarrationFile::NarrationIndexEntry& entry = record.narrationIndex[1.5];
  entry.state.ResetToDefaults();
  entry.fileOffset = 42;
  const path created = library.CreateNarrationFile(record, "Old");
  const NarrationFile back = ReadRecord(created);
  const uint16_t version = back.header.formatVersion;
  EXPECT_EQ(version, 3);
  const uint32_t build = back.header.minBuildNumber;
  EXPECT_EQ(build, 77u);
  EXPECT_THAT(back.projectNames, ElementsAre("Brain"));
  EXPECT_EQ(back.narration.narrationDurationSeconds, 12);
  EXPECT_EQ(Bytes(back.narration.recording), "packets");
  EXPECT_EQ(Bytes(back.audioTrack), "audio");
  // This has to stop the test when the entry is missing, because at() on the next line would
  // throw.
  ASSERT_EQ(back.narrationIndex.count(1.5), 1u);
  EXPECT_EQ(back.narrationIndex.at(1.5).fileOffset, 42u);

  NarrationFile copy = record;
  // Copying a record copies its handles, not the embedded files, and the position belongs to the
  // shared file. A seek through the copy therefore moves the original too.
  copy.audioTrack.Seek(2);
  EXPECT_EQ(record.audioTrack.Tell(), 2u) << "one embedded file behind both handles";
  { NarrationFile temporary = record; }
  // The copy destroyed just before must not close or empty the shared file while another handle
  // still refers to it.
  EXPECT_EQ(Bytes(record.audioTrack), "audio");
}

TEST_F(NarrationLibraryTest, ThumbnailsAreReplacedThroughATemporaryFileAndReadBack) {
  NarrationLibrary library;
  library.ReloadLibrary();
  const path created = library.CreateNarrationFile(RecordOfVersion(5), "Thumbs");
  // A narration without a thumbnail gives an invalid raster. That is a normal state and not a
  // corrupt file, so the check further down expects no log line for it.
  EXPECT_FALSE(library.GetThumbnailImage(created).Valid());
  library.SetThumbnailImage(created, SmallImage(9));
  const Raster thumbnail = library.GetThumbnailImage(created);
  // The size is asserted first so that reading byte 5 below stays within the 24 bytes of the
  // image.
  ASSERT_EQ(thumbnail.GetSize(), glm::ivec3(2, 3, 1));
  EXPECT_EQ(thumbnail.GetData()[5], 9);
  // Setting the thumbnail rewrites the whole narration, so the recording and the header have to
  // come through unchanged.
  const NarrationFile back = ReadRecord(created);
  EXPECT_EQ(Bytes(back.narration.recording), "packets");
  const uint32_t build = back.header.minBuildNumber;
  EXPECT_EQ(build, 77u);
  EXPECT_FALSE(fs::exists(Absolute(created).string() + ".tmp"));
  EXPECT_FALSE(log_.Contains("Ignoring the thumbnail"));

  // The first 20 bytes of a good file make one that opens but ends too early. The caller gets an
  // invalid raster and the log gives the reason, naming the file without its folder.
  Make("narration/cut.vqn", Read(Absolute(created)).substr(0, 20));
  EXPECT_FALSE(library.GetThumbnailImage("narration/cut.vqn").Valid());
  EXPECT_TRUE(log_.Contains("Ignoring the thumbnail for narration scene \"cut.vqn\" because its file is corrupt: "));
  EXPECT_FALSE(library.GetThumbnailImage("narration/none.vqn").Valid());
}

// Narrations and learning modules name their projects; a project renamed
// in the volume library was no longer found by any of them.
TEST_F(NarrationLibraryTest, ARenamedProjectIsFollowedByTheFilesThatNameItAndOthersStayAsTheyWere) {
  NarrationLibrary library;
  library.ReloadLibrary();
  // Builds a narration that names the project in three places: the project list, a packet of the
  // recording and the saved state of an index entry. A rename has to reach each of them.
  const auto naming = [](uint16_t version, const std::string& project) {
    NarrationFile record = RecordOfVersion(version);
    record.projectNames = {project};
    record.narration.recording = testing_support::RecordingBuilder().Packet(1.0).Project(project).Build();
    NarrationFile::NarrationIndexEntry& entry = record.narrationIndex[1.5];
    entry.state.ResetToDefaults();
    entry.state.GetStateBuffer().SetString(StateBuffer::OpenedProject, project);
    entry.fileOffset = 16;
    return record;
  };
  // Both layouts are covered, since a rewrite must keep a file in the version it already has.
  for (const uint16_t version : {3, 5}) {
    library.CreateNarrationFile(naming(version, "Brain"), "v" + std::to_string(version));
  }
  library.CreateNarrationFile(naming(5, "Other"), "other");
  const LearningModuleRecord module = testing_support::ModuleNaming("Quiz", {"Brain", "Other"});
  NQSerialisation::Serialise(NQ::FileSystem::OpenFile("narration/quiz.vqa", NQ::IFile::FILE_WRITE,
                                                      NQ::Location::ProgramData), module);
  // The module was written directly to disk after the load, so it must be added here or the rename
  // would not visit it.
  library.AddLearningModuleFile("narration/quiz.vqa");
  // What a rewrite would lose or cannot read stays as it is.
  const path newer = library.CreateNarrationFile(naming(5, "Brain"), "newer");
  // The record in front is complete and readable, but rewriting it would drop the extra bytes at
  // the end, so the rename must leave this file alone.
  Make(newer, Read(Absolute(newer)) + "more of a later format");
  const path cut = library.CreateNarrationFile(naming(5, "Brain"), "cut");
  // The file is created properly first, which gets it listed, and then cut to 30 bytes so that
  // reading it fails during the rename.
  Make(cut, Read(Absolute(cut)).substr(0, 30));
  // Holds the exact bytes of the three files that must not change: one names another project, one
  // has extra content and one cannot be read.
  std::map<path, std::string> kept;
  for (const path& file : {path("narration/other.vqn"), newer, cut}) kept[file] = Read(Absolute(file));

  // The rename is not all or nothing. Files that can follow are rewritten, the others are logged
  // and kept, and false reports that some were left behind.
  EXPECT_FALSE(library.RenameProject("Brain", "Cortex")) << "two files could not follow";
  for (const char* file : {"narration/v3.vqn", "narration/v5.vqn"}) {
    const NarrationFile back = ReadRecord(file);
    EXPECT_THAT(back.projectNames, ElementsAre("Cortex")) << file;
    // Reads the names from the recording's packets, which shows that the packets were rewritten
    // and not just the list in the record.
    EXPECT_THAT(NarrationFileWriter::GetNarrationProjects(back.narration.recording), ElementsAre("Cortex")) << file;
    std::string opened;
    back.narrationIndex.at(1.5).state.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
    EXPECT_EQ(opened, "Cortex") << file;
    // "Cortex" is one byte longer than "Brain", so the recording grows by one byte ahead of this
    // offset and the entry has to move from 16 to 17 to point at the same packet.
    EXPECT_EQ(back.narrationIndex.at(1.5).fileOffset, 17u) << file;
    const uint16_t version = back.header.formatVersion;
    EXPECT_EQ(version, file == std::string("narration/v3.vqn") ? 3 : 5) << "the layout stays the file's own";
    EXPECT_EQ(Bytes(back.audioTrack), "audio") << file;
  }
  LearningModuleRecord moduleBack;
  NQSerialisation::Deserialise(
      NQ::FileSystem::OpenFile("narration/quiz.vqa", NQ::IFile::FILE_READ, NQ::Location::ProgramData), moduleBack);
  // The module names each project in three places. Those for Brain change and those for Other
  // stay, in their old order.
  EXPECT_THAT(testing_support::NamesInModule(moduleBack),
              ElementsAre("Cortex", "Cortex", "Cortex", "Other", "Other", "Other"));
  for (const auto& [file, bytes] : kept) EXPECT_EQ(Read(Absolute(file)), bytes) << file;
  EXPECT_TRUE(log_.Contains("narration/newer.vqn could not follow the project Brain to its new name Cortex: it holds "
                            "more than this version can write back"));
  EXPECT_TRUE(log_.Contains("narration/cut.vqn could not follow the project Brain to its new name Cortex: IO Error"));
  // Rewrites go through temporary files, and none may remain, whether the file was renamed or left
  // as it was.
  for (const fs::directory_entry& entry : fs::directory_iterator(Absolute("narration"))) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST_F(NarrationLibraryTest, UpdatingReplacesTheFileAndPutsItLast) {
  NarrationLibrary library;
  library.ReloadLibrary();
  library.CreateNarrationFile(RecordOfVersion(5), "A");
  library.CreateNarrationFile(RecordOfVersion(5), "B");
  NarrationFile replacement = RecordOfVersion(5);
  // 99 differs from the 12 that RecordOfVersion sets, so reading it back proves that the file was
  // replaced.
  replacement.narration.narrationDurationSeconds = 99;
  library.UpdateNarrationFile(replacement, "B");
  EXPECT_EQ(ReadRecord("narration/B.vqn").narration.narrationDurationSeconds, 99);
  EXPECT_THAT(library.GetFiles(), ElementsAre(path("narration/A.vqn"), path("narration/B.vqn")));
  EXPECT_EQ(library.GetIndexByPath("narration/A.vqn"), 0) << "B at 0 left, A came down from 1";
  EXPECT_EQ(library.GetIndexByPath("narration/B.vqn"), 1) << "the count of the other listed files";
  // Updating needs an existing narration: for an unknown name nothing is written, so the call
  // cannot be used to create one.
  library.UpdateNarrationFile(replacement, "Missing");
  EXPECT_FALSE(fs::exists(Absolute("narration/Missing.vqn")));
}

TEST_F(NarrationLibraryTest, CopiesInAndOutThatCannotBeMadeWholeSayWhyAndKeepTheFileThere) {
  NarrationLibrary library;
  library.ReloadLibrary();
  library.CreateNarrationFile(RecordOfVersion(5), "Tour");
  const std::string tour = Read(Absolute("narration/Tour.vqn"));
  // The outside folder lies beside narration, so its files are not part of the library. This one
  // has the same file name as the listed Tour, so the import aims at a file that is already there.
  Make("outside/Tour.vqn", "a colleague's tour");
  Make("outside/Old.vqn", "last week's export");
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    // Routes file operations through the fault storage until the block ends. The checks after it
    // run on the plain disk again.
    NQ::ScopedStorage scope(faults);
    for (const char* written :
         {"narration/Tour.vqn", "narration/Tour.vqn.tmp", "outside/Old.vqn", "outside/Old.vqn.tmp"}) {
      // The first write fails for the target as well as for its temporary file, so the copy breaks
      // off whichever of the two is written first.
      faults.FailNthOn(testing_support::FaultStorage::Operation::kWrite, 1, Absolute(written), ENOSPC);
    }
    library.ImportFile(Absolute("outside/Tour.vqn"), "");
    EXPECT_FALSE(library.ExportNarration("narration/Tour.vqn", Absolute("outside/Old.vqn")));
  }
  EXPECT_EQ(Read(Absolute("narration/Tour.vqn")), tour);
  EXPECT_EQ(Read(Absolute("outside/Old.vqn")), "last week's export");
  EXPECT_TRUE(log_.Contains("The narration " + Absolute("outside/Tour.vqn").string() + " was not added"));
  EXPECT_TRUE(log_.Contains("narration/Tour.vqn could not be exported to " + Absolute("outside/Old.vqn").string()));
  // A source that does not exist must leave neither a list entry nor an empty target file.
  library.ImportFile(Absolute("outside/Missing.vqn"), "");
  EXPECT_THAT(library.GetFiles(), ElementsAre(path("narration/Tour.vqn")));
  EXPECT_FALSE(fs::exists(Absolute("narration/Missing.vqn")));
}

TEST_F(NarrationLibraryTest, FoldersAreRemovedRenamedAndReorderedWithTheirContents) {
  NarrationLibrary library;
  library.ReloadLibrary();
  MakeFolder("narration");
  library.CreateFolder(ProgramData() / "narration" / "A");
  library.CreateFolder(ProgramData() / "narration" / "A" / "Inner");
  Make("outside/x.vqn");
  // The second argument is the target folder relative to narration, so "A/" puts the file in
  // narration/A, and an empty string elsewhere means narration itself.
  library.ImportFile(Absolute("outside/x.vqn"), "A/");
  EXPECT_TRUE(fs::exists(Absolute("narration/A/x.vqn")));
  const int xIndex = library.GetIndexByPath("narration/A/x.vqn");

  // The target lies inside the folder being moved, which no file system can carry out. The request
  // is logged and the folder stays.
  library.RenameFile("narration/A", "narration/A/Inner/B");
  EXPECT_TRUE(log_.Contains("cannot move into itself"));
  EXPECT_TRUE(fs::exists(Absolute("narration/A")));

  library.RenameFile("narration/A", "narration/B");
  EXPECT_TRUE(fs::exists(Absolute("narration/B/x.vqn")));
  // The record of x.vqn follows the folder to its new path. Its index counts within that folder,
  // so it does not change.
  EXPECT_EQ(library.GetIndexByPath("narration/B/x.vqn"), xIndex);
  EXPECT_EQ(library.GetFolders().back(), path("narration/B"));

  EXPECT_TRUE(library.RemoveFile("narration/B"));
  EXPECT_FALSE(fs::exists(Absolute("narration/B")));
  // Removing a folder also has to drop the records of what was inside it, or the lists would name
  // files that are gone.
  for (const path& file : library.GetFiles()) EXPECT_NE(file, path("narration/B/x.vqn"));
  for (const path& folder : library.GetFolders()) EXPECT_NE(folder, path("narration/B/Inner"));
  EXPECT_FALSE(library.RemoveFile("narration/B"));
}

// A rename onto a file already on disk would replace it; a rename the disk
// refuses left the records naming a file that is not there. Both are
// refused with the records as they were.
TEST_F(NarrationLibraryTest, ARenameThatWouldReplaceAFileOrThatTheDiskRefusesKeepsFilesAndRecords) {
  NarrationLibrary library;
  library.ReloadLibrary();
  MakeFolder("narration");
  Make("outside/Tour.vqn", "the tour");
  library.ImportFile(Absolute("outside/Tour.vqn"), "");
  // Made after the load and not imported, so the library has no record of it. The check for a
  // taken name must therefore look at the disk and not just at the list.
  Make("narration/Talk.vqn", "a talk copied in by hand");
  const int index = library.GetIndexByPath("narration/Tour.vqn");

  EXPECT_FALSE(library.RenameFile("narration/Tour.vqn", "narration/Talk.vqn"));
  EXPECT_TRUE(log_.Contains("narration/Tour.vqn cannot be renamed to narration/Talk.vqn: that name is taken"));
  EXPECT_EQ(Read(Absolute("narration/Talk.vqn")), "a talk copied in by hand");
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The rename fails once with EACCES, keyed to the old path. The records may change only after
    // the disk has accepted the move, so the old name and index must still be there below.
    faults.FailNthOn(testing_support::FaultStorage::Operation::kRename, 1, Absolute("narration/Tour.vqn"), EACCES);
    EXPECT_FALSE(library.RenameFile("narration/Tour.vqn", "narration/Trip.vqn"));
  }
  EXPECT_TRUE(log_.Contains("narration/Tour.vqn could not be renamed to narration/Trip.vqn"));
  for (const char* kept : {"narration/Tour.vqn", "narration/Talk.vqn"}) EXPECT_TRUE(fs::exists(Absolute(kept))) << kept;
  EXPECT_FALSE(fs::exists(Absolute("narration/Trip.vqn")));
  EXPECT_THAT(library.GetFiles(), ElementsAre(path("narration/Tour.vqn")));
  EXPECT_EQ(library.GetIndexByPath("narration/Tour.vqn"), index);

  // The same rename succeeds once the fault storage is out of scope, which shows that the refused
  // attempt left nothing in its way. The index is carried over to the new name.
  EXPECT_TRUE(library.RenameFile("narration/Tour.vqn", "narration/Trip.vqn"));
  EXPECT_EQ(Read(Absolute("narration/Trip.vqn")), "the tour");
  EXPECT_THAT(library.GetFiles(), ElementsAre(path("narration/Trip.vqn")));
  EXPECT_EQ(library.GetIndexByPath("narration/Trip.vqn"), index);
}

TEST_F(NarrationLibraryTest, MoveFilePathClosesTheOldGapAndOpensTheNewPlace) {
  // Indices of X, Y, Z and S after moving S (from 1) to the target.
  for (const auto& [target, wanted] : {std::pair{3, std::vector<int>{0, 1, 2, 3}},
                                       std::pair{0, std::vector<int>{1, 2, 3, 0}}}) {
    fs::remove_all(ProgramData());
    for (const char* name : {"X", "S", "Y", "Z"}) Make(std::string("narration/") + name + ".vqn");
    WriteLibrary(R"([{"index": 0, "path": "narration/X.vqn"}, {"index": 1, "path": "narration/S.vqn"},
                     {"index": 2, "path": "narration/Y.vqn"}, {"index": 3, "path": "narration/Z.vqn"}])");
    NarrationLibrary library;
    library.ReloadLibrary();
    // Old and new path are the same, so this is a pure reorder within one folder and no file
    // changes its name.
    library.MoveFilePath("narration/S.vqn", "narration/S.vqn", target);
    std::vector<int> indices;
    for (const char* name : {"X", "Y", "Z", "S"}) {
      indices.push_back(library.GetIndexByPath(std::string("narration/") + name + ".vqn"));
    }
    EXPECT_EQ(indices, wanted) << "to " << target;
  }
}

TEST_F(NarrationLibraryTest, TheVRDeleteCallbackIsCalledOnlyWhenSet) {
  NarrationLibrary library;
  // Without a callback the call must simply return. The count of 1 at the end comes from the
  // second call alone.
  library.NarrationDeletedFromVR();
  StringCallback deleted;
  library.SetNarrationVRDeleteCallback(&deleted);
  library.NarrationDeletedFromVR();
  EXPECT_EQ(deleted.calls, 1);
}

}  // namespace
