// The project library: its file (layout, older files, damage), the entry
// and hash tables, the folders and renaming projects with their files.
#include "datalibraries/volumelibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>
#include <atomic>
#include <map>
#include <iterator>
#include <string>
#include <vector>

#include "datalibraries/iprogressbar.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/openers.h"
#include "projectfileio/dbaccessor.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "projectfileio/projectcreation.h"
#include "support/faultstorage.h"
#include "support/foldernames.h"
#include "support/heldworkers.h"
#include "support/logcapture.h"
#include "support/progressrecorder.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using Entry = VolumeLibrary::LibraryEntry;

namespace {

// The program data folder is redirected for each test and is not created here, so a test that
// writes nothing first sees a true first start. Tests either put a library file of some layout in
// place and load it, or edit a loaded library and then look at the saved file, directly or through
// a second VolumeLibrary that reads it afresh. The log is captured throughout because failures
// while loading are reported there and not by exceptions.
class VolumeLibraryTest : public testing::Test {
 protected:
  fs::path ProgramData() const { return folders_.Root() / "programdata" / "Velquor"; }
  fs::path LibraryFile() const { return ProgramData() / VolumeLibrary::kFileName; }

  void WriteProgramData(const std::string& name, const std::string& text) const {
    fs::create_directories(ProgramData());
    std::ofstream(ProgramData() / name, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The document is parsed from disk on each call, so it shows what was really saved. Malformed
  // text makes the extraction throw and fails the test.
  Json::Value SavedDocument() const {
    Json::Value document;
    std::istringstream(Read(LibraryFile())) >> document;
    return document;
  }
  // Members that are not set here keep the defaults of an entry, among them dense type, grade 0
  // and isSigned 2. Some export tests depend on that last value.
  static Entry MakeEntry(const std::string& name, const std::string& path, const std::string& shownIn = "") {
    Entry entry;
    entry.name = name;
    entry.path = path;
    entry.displayPath = shownIn;
    return entry;
  }
  static std::vector<std::string> Names(const VolumeLibrary& library) {
    std::vector<std::string> names;
    for (const Entry& entry : library.GetLibraryEntries()) names.push_back(entry.name);
    return names;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

TEST_F(VolumeLibraryTest, AFreshStartWritesTheEmptyCurrentLayoutAndLeavesNoWorkFiles) {
  VolumeLibrary library;
  library.ReloadLibrary();
  const std::string text = Read(LibraryFile());
  // The whole text is compared because the layout itself is fixed: members in sorted order and
  // three spaces a level. With no entries "Projects" is null while both folder lists are empty
  // arrays, and "Hashes" is missing until a hash is stored.
  EXPECT_EQ(text,
            "{\n"
            "   \"Folders\" : [],\n"
            "   \"Projects\" : null,\n"
            "   \"SyncedFolders\" : [],\n"
            "   \"Version\" : \"1.2\"\n"
            "}\n");
  // Neither the work file nor the backup used while saving may stay behind after a good save.
  EXPECT_FALSE(fs::exists(ProgramData() / "VelquorProjectsLibrary.json.tmp"));
  EXPECT_FALSE(fs::exists(ProgramData() / "VelquorProjectsLibrary.json.bak"));
  EXPECT_EQ(library.GetFilePath(), LibraryFile().string());
}

TEST_F(VolumeLibraryTest, EntriesAndHashesAreWrittenStyledWithEveryMember) {
  VolumeLibrary library;
  library.ReloadLibrary();
  Entry entry = MakeEntry("Brain", "/data/Brain/Brain.vqg", "Neurons");
  entry.type = Entry::SPARSE;
  entry.grade = 3;
  // 0 differs from the default of 2, so reading it back shows that the value was stored and not
  // filled in.
  entry.isSigned = 0;
  library.PutEntry(entry, "hash1");
  const Json::Value document = SavedDocument();
  const Json::Value& saved = document["Projects"]["Brain"];
  // JsonCpp returns the names sorted. A member added to or dropped from the saved entry breaks
  // this check, so a change of the file's layout cannot pass unnoticed.
  EXPECT_EQ(saved.getMemberNames(),
            (std::vector<std::string>{"creationDate", "dataType", "displayPath", "grade", "local", "mandatory", "name",
                                      "notes", "path", "signed", "thumbnail", "type", "voxelSize"}));
  EXPECT_EQ(saved["type"].asString(), "sparse");
  EXPECT_EQ(saved["signed"].asInt(), 0);
  // The hash table leads from the hash to the entry's name, so looking up a project by hash takes
  // two steps, and a rename has to update this table as well.
  EXPECT_EQ(document["Hashes"]["hash1"].asString(), "Brain");
  EXPECT_NE(Read(LibraryFile()).find("\n         \"grade\" : 3,\n"), std::string::npos) << "three spaces a level";

  VolumeLibrary reread;
  reread.ReloadLibrary();
  const Entry back = reread.GetEntry("Brain");
  EXPECT_EQ(back.type, Entry::SPARSE);
  EXPECT_EQ(back.displayPath, "Neurons");
  EXPECT_EQ(back.grade, 3);
  EXPECT_EQ(back.isSigned, 0);
  EXPECT_EQ(reread.GetProjectByHash("hash1").path, "/data/Brain/Brain.vqg");
}

TEST_F(VolumeLibraryTest, ALoneOldestLibraryIsConvertedAndKept) {
  // The oldest layout is a bare object of entries with no version, folder list or hashes. Its keys
  // "a" and "b" are not the names; those come from the "name" member.
  WriteProgramData(VolumeLibrary::kOldestFileName,
                   R"({"a": {"name": "Alpha", "path": "/p/Alpha.vqg", "displayPath": "Library\\Cells"},
                       "b": {"name": "Beta", "path": "/p/Beta.vqg", "type": "sparse"}})");
  VolumeLibrary library;
  library.ReloadLibrary();
  EXPECT_THAT(Names(library), ElementsAre("Alpha", "Beta"));
  // The leading "Library" is cut from the shown folder, while the folder list stays empty:
  // converting does not derive folders from the entries.
  EXPECT_EQ(library.GetEntry("Alpha").displayPath, "Cells");
  EXPECT_EQ(library.GetEntry("Beta").type, Entry::SPARSE);
  EXPECT_THAT(library.GetFolders(), IsEmpty());
  EXPECT_EQ(SavedDocument()["Version"].asString(), "1.2");
  EXPECT_TRUE(fs::exists(ProgramData() / VolumeLibrary::kOldestFileName));
}

TEST_F(VolumeLibraryTest, ThePreviousNameIsCopiedAndTheCurrentFileWins) {
  WriteProgramData(VolumeLibrary::kPreviousFileName, R"({"Projects": {"x": {"name": "Old", "path": "o"}}})");
  VolumeLibrary library;
  library.ReloadLibrary();
  EXPECT_THAT(Names(library), ElementsAre("Old"));
  // The first reload has already written the current file, so this change to the older one must
  // have no effect.
  WriteProgramData(VolumeLibrary::kPreviousFileName, R"({"Projects": {"x": {"name": "Other", "path": "o"}}})");
  library.ReloadLibrary();
  EXPECT_THAT(Names(library), ElementsAre("Old")) << "the older file is read only while the current one is missing";
}

TEST_F(VolumeLibraryTest, VersionOneOneLosesTheLibraryRootAndVersionOneTwoKeepsIt) {
  // The same body is loaded under both version numbers. In version 1.1 "Library" is the root: it
  // is dropped from the list, and "Library\Cells" becomes "Cells". In version 1.2 it is an
  // ordinary folder name and stays, so the cut must depend on the version or it would be repeated
  // at each load.
  const std::string body = R"("Folders": ["Library", "Library\\Cells"],
      "Projects": {"k": {"name": "N", "path": "n", "displayPath": "Library\\Cells"}}})";
  WriteProgramData(VolumeLibrary::kFileName, R"({"Version": "1.1", )" + body);
  VolumeLibrary library;
  library.ReloadLibrary();
  EXPECT_THAT(library.GetFolders(), ElementsAre("Cells"));
  EXPECT_EQ(library.GetEntry("N").displayPath, "Cells");
  WriteProgramData(VolumeLibrary::kFileName, R"({"Version": "1.2", )" + body);
  library.ReloadLibrary();
  EXPECT_THAT(library.GetFolders(), ElementsAre("Library", "Library\\Cells"));
  EXPECT_EQ(library.GetEntry("N").displayPath, "Library\\Cells");
}

TEST_F(VolumeLibraryTest, AnUnreadableFileIsSetAsideBeforeAnythingIsSavedOverIt) {
  const std::string damaged = R"({"Projects": {"k": {"name": "Kept")";
  WriteProgramData(VolumeLibrary::kFileName, damaged);
  VolumeLibrary library;
  library.ReloadLibrary();
  EXPECT_TRUE(log_.Contains("Failed to parse volume library"));
  EXPECT_THAT(library.GetLibraryEntries(), IsEmpty());
  // This save replaces the library file. The damaged text must be kept elsewhere before that, or
  // the projects named in it would be lost.
  library.PutEntry(MakeEntry("New", "n"));
  EXPECT_EQ(Read(ProgramData() / "VelquorProjectsLibrary.json.corrupt"), damaged);
  EXPECT_TRUE(library.HasEntry("New"));

  WriteProgramData(VolumeLibrary::kFileName, "[1, 2]");
  library.ReloadLibrary();
  EXPECT_THAT(library.GetLibraryEntries(), IsEmpty()) << "a document that is no object is set aside too";
  // The second damaged file takes the place of the first under the same ".corrupt" name, so only
  // the latest one is kept.
  EXPECT_EQ(Read(ProgramData() / "VelquorProjectsLibrary.json.corrupt"), "[1, 2]");
}

TEST_F(VolumeLibraryTest, MembersOfTheWrongTypeReadAsAbsent) {
  // Each member has a type the reader does not expect. Values JsonCpp can convert are converted,
  // and the others fall back to the entry's defaults, so one bad member costs neither the entry
  // nor the file.
  WriteProgramData(VolumeLibrary::kFileName, R"({"Version": 7, "Folders": "no list", "SyncedFolders": [1, ["x"]],
      "Hashes": {"h": 5},
      "Projects": {"a": {"name": "A", "path": ["p"], "grade": "high", "signed": true, "local": "yes",
                         "mandatory": {}, "type": 1},
                   "b": "not an entry"}})");
  VolumeLibrary library;
  library.ReloadLibrary();
  const Entry a = library.GetEntry("A");
  EXPECT_EQ(a.path, "");
  EXPECT_EQ(a.grade, 0);
  EXPECT_EQ(a.isSigned, 1) << "true converts to 1";
  // "yes" is no boolean, so the default for this member, true, stays. The empty object for
  // "mandatory" likewise ends as false.
  EXPECT_TRUE(a.local);
  EXPECT_FALSE(a.mandatory);
  EXPECT_EQ(a.type, Entry::DENSE);
  EXPECT_THAT(library.GetFolders(), IsEmpty());
  // The number 1 converts to the text "1", while the nested array has no text form and is skipped.
  EXPECT_THAT(library.GetFolders(true), ElementsAre("1"));
  EXPECT_THAT(Names(library), ElementsAre("A")) << "a non-object entry has no name and is not stored";
  EXPECT_EQ(library.GetHashByProject("5"), "h");
}

TEST_F(VolumeLibraryTest, AProgramDataFolderThatCannotBeMadeLeavesTheLibraryInMemory) {
  std::ofstream(folders_.Root() / "blocker") << "a file where the folder would go";
  // This replaces the folder set up by the fixture with a path that is a regular file, so no
  // folder can be made there. setenv copies the text, which matters because the path object ends
  // with this statement.
  setenv("VELQUOR_PROGRAM_DATA", (folders_.Root() / "blocker").c_str(), 1);
  VolumeLibrary library;
  // Saving fails in each call here, yet neither may throw, and the entry must remain usable in
  // memory.
  EXPECT_NO_THROW(library.ReloadLibrary());
  EXPECT_NO_THROW(library.PutEntry(MakeEntry("A", "a")));
  EXPECT_TRUE(library.HasEntry("A"));
  EXPECT_TRUE(log_.Contains("cannot be opened"));
}

TEST_F(VolumeLibraryTest, DefaultsLookupsAndHashTable) {
  VolumeLibrary library;
  library.ReloadLibrary();
  const Entry none = library.GetEntry("missing");
  EXPECT_EQ(none.isSigned, 2);
  EXPECT_TRUE(none.local);
  EXPECT_FALSE(none.mandatory);
  EXPECT_EQ(none.type, Entry::DENSE);
  EXPECT_EQ(none.grade, 0);
  EXPECT_EQ(none.name, "");

  library.PutEntry(MakeEntry("", "ignored"));
  EXPECT_THAT(library.GetLibraryEntries(), IsEmpty());
  library.PutEntry(MakeEntry("b", "/same"), "h2");
  library.PutEntry(MakeEntry("a", "/same"), "h1");
  library.PutEntry(MakeEntry("c", "/other"), "h3", false);
  library.PutEntry(MakeEntry("a", "/same"), "h0");
  // "a" and "b" share one path and "b" was put first, but the lookup returns "a": entries are
  // searched in order of their names.
  EXPECT_EQ(library.GetEntryFromPath("/same").name, "a");
  EXPECT_TRUE(library.HasProjectFile("/other"));
  EXPECT_FALSE(library.HasProjectFile("/nowhere"));
  // Two hashes now lead to "a", and the search returns the first in hash order, "h0", before "h1".
  EXPECT_EQ(library.GetHashByProject("a"), "h0");
  EXPECT_EQ(library.GetProjectByHash("unknown").name, "");
  EXPECT_EQ(Entry::GetTypeString(static_cast<Entry::Type>(5)), "");

  library.DeleteEntry("a");
  EXPECT_FALSE(library.HasEntry("a"));
  // Deleting removes the pair found first, "h0", so "h1" remains and still names the deleted
  // entry. Code that uses a hash must therefore expect that no entry stands behind it.
  EXPECT_EQ(library.GetHashByProject("a"), "h1") << "one hash pair goes with the entry";
  EXPECT_TRUE(library.HasEntry("c")) << "the reload reads what was saved";
}

TEST_F(VolumeLibraryTest, FoldersMoveDropAndRenameWithTheirEntries) {
  VolumeLibrary library;
  library.ReloadLibrary();
  library.AddFolder("Neurons");
  library.AddFolder("Neurons\\Cells");
  // This name starts with "Neurons" but is not below it. It is here to show that edits to a folder
  // stop at the backslash and do not match by text alone.
  library.AddFolder("NeuronsOld");
  library.PutEntry(MakeEntry("deep", "d", "Neurons\\Cells"));
  library.PutEntry(MakeEntry("old", "o", "NeuronsOld"));
  Entry mandatory = MakeEntry("must", "m", "Neurons");
  mandatory.mandatory = true;
  library.PutEntry(mandatory);

  // Adding a listed folder again takes it and the folders below it out of the list and appends it
  // at the end, so "Neurons\Cells" disappears. Entries keep their shown folder, even one that is
  // no longer listed.
  library.AddFolder("Neurons");
  EXPECT_THAT(library.GetFolders(), ElementsAre("NeuronsOld", "Neurons"));
  EXPECT_EQ(library.GetEntry("deep").displayPath, "Neurons\\Cells");

  library.AddFolder("Neurons\\Cells");
  // The target is already a folder, so the rename must change nothing; otherwise two folders would
  // merge.
  library.UpdateFolder("Neurons", "NeuronsOld");
  EXPECT_THAT(library.GetFolders(), ElementsAre("NeuronsOld", "Neurons", "Neurons\\Cells")) << "target listed";
  // The new name replaces the front part of each folder below and of the entries shown there:
  // "Neurons\Cells" becomes "Brain\Cells" in both places.
  library.UpdateFolder("Neurons", "Brain");
  EXPECT_THAT(library.GetFolders(), ElementsAre("NeuronsOld", "Brain", "Brain\\Cells"));
  EXPECT_EQ(library.GetEntry("deep").displayPath, "Brain\\Cells");
  EXPECT_EQ(library.GetEntry("old").displayPath, "NeuronsOld");

  // Deleting a folder also deletes the entries shown in it and below it, here "deep". The entry
  // "must" is mandatory and followed the rename to "Brain", so it is moved instead of deleted.
  library.DeleteFolder("Brain");
  EXPECT_THAT(library.GetFolders(), ElementsAre("NeuronsOld"));
  EXPECT_FALSE(library.HasEntry("deep"));
  EXPECT_TRUE(library.HasEntry("old"));
  EXPECT_EQ(library.GetEntry("must").displayPath, "") << "a mandatory entry moves to the root";

  library.AddFolder("Shared", true);
  mandatory.displayPath = "Shared";
  // Putting an entry under a name that exists replaces it, which moves "must" into the synced
  // folder.
  library.PutEntry(mandatory);
  library.DeleteFolder("Shared", true, true);
  EXPECT_FALSE(library.HasEntry("must")) << "synced folders take mandatory entries with them";
  EXPECT_THAT(library.GetFolders(true), IsEmpty());

  // The call only builds an entry, but it has a side effect: the root is added to the folder list,
  // and that list is saved, as the second instance shows.
  const Entry created = library.CreateEntryFromPath("/x/new.vqg", "new");
  EXPECT_EQ(created.displayPath, "");
  EXPECT_FALSE(library.HasEntry("new")) << "the caller stores it";
  EXPECT_THAT(library.GetFolders(), ElementsAre("NeuronsOld", ""));
  VolumeLibrary reread;
  reread.ReloadLibrary();
  EXPECT_THAT(reread.GetFolders(), ElementsAre("NeuronsOld", ""));
}

TEST_F(VolumeLibraryTest, MandatoryProjectsJoinAndComeBackAfterDeletion) {
  fs::create_directories(ProgramData() / VolumeLibrary::kMandatoryFolder);
  // The content is no project at all, so the entry must be built from the file's name and place
  // without opening it.
  std::ofstream(ProgramData() / VolumeLibrary::kMandatoryFolder / "Demo.vqg") << "not a real project";
  VolumeLibrary library;
  library.ReloadLibrary();
  const Entry demo = library.GetEntry("Demo");
  EXPECT_TRUE(demo.mandatory);
  EXPECT_EQ(demo.isSigned, 1);
  EXPECT_EQ(demo.path, (ProgramData() / "mandatory" / "Demo.vqg").string());
  library.DeleteEntry("Demo");
  // Deleting drops the record but leaves the file in the mandatory folder, and the reload that
  // follows finds it again.
  EXPECT_TRUE(library.HasEntry("Demo"));
}

// A converted project with side files and the experiments "default" and
// "Live".
class RenameEntryTest : public VolumeLibraryTest {
 protected:
  // A failed ASSERT in here keeps the test body from running, so the tests can count on a complete
  // project. The order matters too: the project is converted, given its second experiment and
  // closed before files are added around it and its entry is stored.
  void SetUp() override {
    ConversionDriver driver;
    // An empty volume of 16 voxels a side is enough, since the tests care about the files of the
    // project and not about its data.
    driver.SetInput(OpenEmptyReader(glm::ivec3(16), ProjectIO::SingleChannel, ProjectIO::UINT8));
    ProjectIO::Project created = ProjectIO::CreateProject(projects_.Path(), "Brain", false);
    driver.SetOutput(created);
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    ProjectIO::DBAccessor database = created.GetDBAccessor();
    // The experiment exists as a directory inside the project's own database. The two "Brain_Live"
    // files below belong to it by name.
    ASSERT_TRUE(database.CreateDirectory("Live"));
    database.Pack();
    created.Close();
    folder_ = projects_.Path() / "Brain";
    for (const char* name : {"Brain.bak", "Brain.meshz", "Brain.vqk", "Brain.mib", "Brain_Live.vqk", "Brain_Live.mib"}) {
      // Each file holds its own original name, so a test can tell after a rename where a file came
      // from.
      std::ofstream(folder_ / name) << name;
    }
    fs::create_directories(folder_ / "Brain_meshes");
    library_.ReloadLibrary();
    Entry entry = MakeEntry("Brain", (folder_ / "Brain.vqg").string(), "Neurons");
    // Both values differ from the defaults so that a rename can show which members it carries
    // over: the grade stays, the mandatory mark is cleared.
    entry.mandatory = true;
    entry.grade = 4;
    library_.PutEntry(entry, "hash");
    // The listener writes into renames_, which is declared before library_ and so outlives it.
    library_.SetRenameListener([this](const std::string& from, const std::string& to) {
      renames_.push_back(from + " to " + to);
    });
  }

  std::vector<std::string> renames_;
  testing_support::TempFolder projects_;
  fs::path folder_;
  VolumeLibrary library_;
};

TEST_F(RenameEntryTest, TheProjectItsSideFilesAndEachExperimentsMasksAreRenamed) {
  const std::string renamed = library_.RenameEntry("Cortex", (folder_ / "Brain.vqg").string());
  EXPECT_EQ(renamed, (folder_ / "Cortex.vqg").string());
  // Cortex.vqm and the metadata folder come from creating the project, not from the files added in
  // SetUp, so the rename has to cover both kinds.
  for (const char* name : {"Cortex.vqg", "Cortex.vqm", "Cortex.bak", "Cortex.meshz", "Cortex.vqk", "Cortex.mib",
                           "Cortex_Live.vqk", "Cortex_Live.mib"}) {
    EXPECT_TRUE(fs::is_regular_file(folder_ / name)) << name;
  }
  EXPECT_TRUE(fs::is_directory(folder_ / "Cortex_meshes"));
  EXPECT_TRUE(fs::is_directory(folder_ / "Cortex_metadata"));
  EXPECT_FALSE(fs::exists(folder_ / "Brain_metadata"));
  EXPECT_FALSE(fs::exists(folder_ / "Brain.vqg"));
  // The old name as content proves that the file was moved as it was and not created anew.
  EXPECT_EQ(Read(folder_ / "Cortex_Live.mib"), "Brain_Live.mib");
  EXPECT_FALSE(library_.HasEntry("Brain"));
  const Entry entry = library_.GetEntry("Cortex");
  EXPECT_EQ(entry.path, renamed);
  EXPECT_EQ(entry.displayPath, "Neurons");
  EXPECT_EQ(entry.grade, 4);
  EXPECT_FALSE(entry.mandatory);
  // The hash must follow the entry to its new name, or a lookup by hash would end at a name that
  // is gone.
  EXPECT_EQ(library_.GetHashByProject("Cortex"), "hash");
  // Opening the project shows that it still finds its parts under the new name.
  EXPECT_NO_THROW(ProjectIO::OpenProject(renamed).Close());
  EXPECT_THAT(renames_, testing::ElementsAre("Brain to Cortex"));
}

TEST_F(RenameEntryTest, NothingIsRenamedOverAnotherProjectOrEntryOrForAnUnknownPath) {
  const std::string path = (folder_ / "Brain.vqg").string();
  library_.PutEntry(MakeEntry("Taken", "/elsewhere/Taken.vqg"));
  std::ofstream(folder_ / "OnDisk.vqg") << "another project";
  // Each name is refused on other grounds: "Taken" is an entry whose file lies elsewhere, "OnDisk"
  // is a file without an entry, and the next two would lead out of the project's folder or into a
  // subfolder.
  for (const char* name : {"Taken", "OnDisk", "../Escaped", "a/b", ""}) {
    EXPECT_EQ(library_.RenameEntry(name, path), "") << name;
    EXPECT_TRUE(fs::exists(folder_ / "Brain.vqg")) << name;
    EXPECT_TRUE(library_.HasEntry("Brain")) << name;
  }
  EXPECT_EQ(Read(folder_ / "OnDisk.vqg"), "another project");
  EXPECT_EQ(library_.GetEntry("Taken").path, "/elsewhere/Taken.vqg");
  // The project is identified by its path, so a path that no entry has leaves nothing to rename.
  EXPECT_EQ(library_.RenameEntry("New", "/no/such/project.vqg"), "");
  EXPECT_THAT(renames_, testing::IsEmpty());
}

// A project's files stay together under one name: the disk refusing one
// rename part way, or a side file already there under the new name, left
// the project renamed without its masks (or the entry on a file that was
// not there). Now every rename made is undone and the entry stays.
TEST_F(RenameEntryTest, ARenameTheDiskRefusesPartWayOrOntoATakenSideFileLeavesEveryFileAndTheEntry) {
  const std::string path = (folder_ / "Brain.vqg").string();
  const auto listing = [&] { return testing_support::SortedFolderNames(folder_); };
  // The names are sorted, so the lists can be compared directly, and the check covers the whole
  // folder, including leftovers under the new name.
  const std::vector<std::string> before = listing();
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The fault hits one experiment's mask and not the project file, so undoing renames made
    // before it is part of what is tested.
    faults.FailNthOn(testing_support::FaultStorage::Operation::kRename, 1, folder_ / "Brain_Live.vqk", EACCES);
    EXPECT_EQ(library_.RenameEntry("Cortex", path), "");
  }
  EXPECT_TRUE(log_.Contains("Brain_Live.vqk could not be renamed to Cortex_Live.vqk"));
  EXPECT_EQ(listing(), before);
  // Here the disk would allow the rename, but one side file already exists under the new name. It
  // must be neither replaced nor moved, and the project keeps all of its own files.
  std::ofstream(folder_ / "Cortex.meshz") << "left from an earlier project";
  EXPECT_EQ(library_.RenameEntry("Cortex", path), "");
  EXPECT_TRUE(log_.Contains("Cortex.meshz already exists"));
  EXPECT_EQ(Read(folder_ / "Cortex.meshz"), "left from an earlier project");
  EXPECT_EQ(Read(folder_ / "Brain.meshz"), "Brain.meshz");
  EXPECT_TRUE(library_.HasEntry("Brain"));
  EXPECT_EQ(library_.GetEntry("Brain").path, path);
  EXPECT_NO_THROW(ProjectIO::OpenProject(path).Close());
  EXPECT_THAT(renames_, testing::IsEmpty());
}

TEST_F(RenameEntryTest, TheSameNameOrAnImarisFileRenamesOnlyTheEntry) {
  const std::string path = (folder_ / "Brain.vqg").string();
  // Renaming to the same name returns the path and still clears the mandatory mark, but it moves
  // no file and does not call the listener.
  EXPECT_EQ(library_.RenameEntry("Brain", path), path);
  EXPECT_FALSE(library_.GetEntry("Brain").mandatory);
  EXPECT_TRUE(fs::exists(folder_ / "Brain.bak"));

  // No file exists at this path, so the success below shows that for an .ims entry only the name
  // in the library changes and the disk is not touched.
  library_.PutEntry(MakeEntry("Scan", "/data/scan.ims"));
  EXPECT_EQ(library_.RenameEntry("Scan2", "/data/scan.ims"), "/data/scan.ims");
  EXPECT_EQ(library_.GetEntry("Scan2").path, "/data/scan.ims");
  EXPECT_THAT(renames_, testing::ElementsAre("Scan to Scan2")) << "the same name is no rename";
}

// Zipped projects: the export of the project above, unpacking it and
// listing it again.
class ProjectExportTest : public RenameEntryTest {
 protected:
  using ProgressRecorder = testing_support::ProgressRecorder;

  void SetUp() override {
    // The project and its entry have to exist before the output folder is set up beside them.
    RenameEntryTest::SetUp();
    out_ = projects_.Path() / "out";
    fs::create_directories(out_);
  }
  // Lets the queued work run, then the main-thread jobs it posted.
  static void Drain() {
    // The order counts: jobs for the main thread are posted by the queued work, so Update would
    // miss them if it ran first.
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
  }
  // Entry name to compression method.
  static std::map<std::string, int> Entries(const fs::path& archive) {
    // The archive is opened by its path as given. In the ZIP format method 0 means stored as it is
    // and 8 means deflated.
    NQ::ZipReader reader(NQ::FileSystem::OpenFile(archive, NQ::IFile::FILE_READ, NQ::Location::WorkingDir));
    std::map<std::string, int> entries;
    for (const NQ::ZipFileEntry& entry : reader.GetEntries()) {
      entries[entry.filename] = entry.header.CompressionMethod;
    }
    return entries;
  }
  void MakeMeshes() const {
    // Two experiments with two files each make four meshes, the number on which the progress
    // fractions below are based.
    for (const char* experiment : {"default", "Live"}) {
      fs::create_directories(folder_ / "Brain_meshes" / experiment);
      for (const char* mesh : {"a.obj", "b.obj"}) std::ofstream((folder_ / "Brain_meshes" / experiment / mesh).string()) << mesh;
    }
  }

  fs::path out_;
  testing_support::MessageBoxRecorder boxes_;
};

TEST_F(ProjectExportTest, RefusalsNotifyAndLeaveNoFile) {
  std::ofstream((folder_ / "notes.txt").string()) << "not a project";
  library_.PutEntry(MakeEntry("Notes", (folder_ / "notes.txt").string()));
  const struct {
    const char* name;
    fs::path destination;
    const char* notification;
  } cases[] = {
      {"Nobody", out_ / "a.zip", "Cannot export because file entry does not exist"},
      {"Notes", out_ / "a.zip", "Cannot export because entry does not contain a project file"},
      {"Brain", out_, "Cannot export because destination file is invalid"},
      {"Brain", out_ / "missing" / "a.zip", "Cannot export because destination file is invalid"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(library_.ExportProject(c.name, c.destination.string())) << c.notification;
    ASSERT_FALSE(boxes_.Boxes().empty());
    EXPECT_THAT(boxes_.Boxes().back().text, testing::StartsWith(c.notification));
  }
  EXPECT_FALSE(fs::exists(out_ / "a.zip"));
  // The archive is written under the ".part" name first, so a refusal must come before that file
  // is made.
  EXPECT_FALSE(fs::exists(out_ / "a.zip.part"));
  // One path exists but is no project, the other has the right extension but does not exist. Both
  // end in the same log text.
  for (const fs::path& refused : {folder_ / "notes.txt", folder_ / "missing.vqg"}) {
    EXPECT_FALSE(library_.ImportProject(refused.string()));
    EXPECT_TRUE(log_.Contains(refused.string() + " is not added to the volume library: it is no project file"))
        << log_.Text();
  }
  // An import would name its entry after the file, "notes", which differs in case from the "Notes"
  // entry put in above.
  EXPECT_FALSE(library_.HasEntry("notes"));
}

TEST_F(ProjectExportTest, AnExportedProjectUnpacksImportsOnACleanLibraryAndOpens) {
  ProgressRecorder progress;
  const fs::path archive = out_ / "Brain.zip";
  std::ofstream(archive.string()) << "an older export";
  // A true result means that the export was accepted and queued. The archive is there only after
  // Drain, and the progress object must live until then.
  ASSERT_TRUE(library_.ExportProject("Brain", archive.string(), &progress));
  Drain();
  // The default experiment's mask only; the mesh store since isSigned is
  // not 0.
  EXPECT_EQ(Entries(archive), (std::map<std::string, int>{
                                  {"Brain.vqg", 0}, {"Brain.vqm", 0}, {"Brain.vqk", 8}, {"Brain.meshz", 0}}));
  EXPECT_FALSE(fs::exists(out_ / "Brain.zip.part"));
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"open Exporting Project: Brain", "close"}));
  ASSERT_FALSE(progress.fractions.empty());
  // The fraction never reaches 1; the end is reported by closing the bar.
  for (float fraction : progress.fractions) EXPECT_TRUE(fraction >= 0.0f && fraction < 1.0f) << fraction;

  // The entry is removed so that the import below has to make a new one and cannot profit from the
  // folder, grade or hash of the old.
  library_.DeleteEntry("Brain");
  ProgressRecorder unpacking;
  const std::string unpacked = library_.UnzipVQGZ(archive.string(), "", &unpacking);
  // Without a given destination the files go into a folder beside the archive, named after it
  // without its extension.
  EXPECT_EQ(unpacked, (out_ / "Brain" / "Brain.vqg").string());
  EXPECT_EQ(Read(out_ / "Brain" / "Brain.vqk"), "Brain.vqk");
  // The calls to the progress bar are checked only after the main-thread jobs have run.
  Drain();
  EXPECT_EQ(unpacking.calls, (std::vector<std::string>{"open Importing Brain.zip", "close"}));

  ASSERT_TRUE(library_.ImportProject(unpacked));
  const Entry entry = library_.GetEntry("Brain");
  EXPECT_EQ(entry.path, unpacked);
  EXPECT_EQ(entry.isSigned, 0);
  EXPECT_EQ(entry.displayPath, "");
  EXPECT_NO_THROW(ProjectIO::OpenProject(unpacked).Close());

  // A second unpacking finds the earlier one and leaves its files alone.
  std::ofstream((out_ / "Brain" / "Brain.vqk").string()) << "edited";
  // The edited mask shows that an existing unpacked project is returned as it is. Unpacking over
  // it would lose the user's changes.
  EXPECT_EQ(library_.UnzipVQGZ(archive.string()), unpacked);
  EXPECT_EQ(Read(out_ / "Brain" / "Brain.vqk"), "edited");
  EXPECT_EQ(library_.UnzipVQGZ((out_ / "missing.zip").string()), "");
  // This file exists but holds plain text, so opening it as an archive has to fail without an
  // exception.
  EXPECT_EQ(library_.UnzipVQGZ((folder_ / "Brain.vqk").string(), (out_ / "junk").string()), "");
}

// The archive's last bytes reach the disk when it is closed: a full disk
// there leaves the export that was there, and no part beside it.
TEST_F(ProjectExportTest, AnArchiveTheDiskCannotTakeWholeLeavesTheEarlierExport) {
  using Operation = testing_support::FaultStorage::Operation;
  const fs::path archive = out_ / "Brain.zip";
  testing_support::LogCapture log;
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  ASSERT_TRUE(library_.ExportProject("Brain", archive.string()));
  Drain();
  const std::string earlier = Read(archive);
  // The first export measures how many writes an export takes. The same project is then exported
  // again and the write with that number fails, which makes it the last one.
  const uint64_t writes = faults.GetCount(Operation::kWrite);
  faults.FailNth(Operation::kWrite, writes, ENOSPC);
  // The call still succeeds, because the writing happens later in the queue; the failure shows in
  // the log alone.
  ASSERT_TRUE(library_.ExportProject("Brain", archive.string()));
  Drain();
  // The second run has to make as many writes as the first. With fewer, the failing write would
  // not have been the final one and the test would prove something else.
  EXPECT_EQ(faults.GetCount(Operation::kWrite), 2 * writes);
  EXPECT_TRUE(log.Contains("The project archive " + archive.string() + " could not be written")) << log.Text();
  EXPECT_EQ(Read(archive), earlier);
  EXPECT_FALSE(fs::exists(out_ / "Brain.zip.part"));
}

// A cancelled export is no export: the one that was there stays, with no
// part beside it.
TEST_F(ProjectExportTest, ACancelledExportLeavesTheEarlierExport) {
  const fs::path archive = out_ / "Brain.zip";
  std::ofstream(archive.string()) << "an older export";
  std::promise<void> cancelled;
  // All workers wait for the promise, so the queued export cannot start before it is cancelled and
  // the test does not depend on timing. The shared future lets several workers wait for one
  // promise.
  testing_support::HoldEveryWorker(TaskManager::GetInstance(), cancelled.get_future().share());
  ASSERT_TRUE(library_.ExportProject("Brain", archive.string()));
  library_.CancelProjectExport();
  // The workers must be released before Drain, which would otherwise wait for them forever.
  cancelled.set_value();
  Drain();
  EXPECT_EQ(Read(archive), "an older export");
  EXPECT_FALSE(fs::exists(out_ / "Brain.zip.part"));
}

TEST_F(ProjectExportTest, AnUnsignedProjectCarriesItsMeshFolderWithItsProgress) {
  MakeMeshes();
  NQ::FileHandle memory(new NQ::MemoryFileAppenable());
  std::vector<float> fractions;
  {
    NQ::ZipWriter writer(memory);
    VolumeLibrary::AddMeshesToZipFile(writer, (folder_ / "Brain.vqg").string(), false,
                                      [&](float fraction) { fractions.push_back(fraction); }, nullptr);
    ASSERT_TRUE(writer.Close());
  }
  // Each of the four files reports its position divided by the total, from 0 / 4 to 3 / 4, so the
  // last report is 0.75 and not 1.
  EXPECT_EQ(fractions, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
  // Writing leaves the position at the end of the memory file, so it is set back before the reader
  // starts.
  memory.Seek(0);
  NQ::ZipReader store(memory);
  // In the separate mesh store the names start at the experiment, whereas a project archive with a
  // mesh folder keeps the "Brain_meshes" level.
  EXPECT_TRUE(store.FileExists("Live/a.obj"));
  EXPECT_TRUE(store.DirExists("default"));
  EXPECT_FALSE(store.DirExists("Brain_meshes"));

  Entry entry = library_.GetEntry("Brain");
  // With isSigned 0 the export takes the loose mesh folder and leaves out Brain.meshz; with the
  // default of 2 the test above found the store instead.
  entry.isSigned = 0;
  library_.PutEntry(entry);
  ASSERT_TRUE(library_.ExportProject("Brain", (out_ / "Brain.zip").string()));
  Drain();
  EXPECT_EQ(Entries(out_ / "Brain.zip").count("Brain.meshz"), 0u);
  NQ::ZipReader exported(NQ::FileSystem::OpenFile(out_ / "Brain.zip", NQ::IFile::FILE_READ, NQ::Location::WorkingDir));
  EXPECT_TRUE(exported.DirExists("Brain_meshes/default"));
  EXPECT_TRUE(exported.FileExists("Brain_meshes/Live/b.obj"));
}

TEST_F(ProjectExportTest, ARaisedCancelFlagStopsThePackingAfterTheFileInHand) {
  MakeMeshes();
  NQ::FileHandle memory(new NQ::MemoryFileAppenable());
  // The flag is raised before packing begins, yet one file is packed: the flag is looked at after
  // a file is complete, so no entry is cut off in the middle.
  const std::atomic<bool> cancel{true};
  int reports = 0;
  {
    NQ::ZipWriter writer(memory);
    VolumeLibrary::AddMeshesToZipFile(writer, (folder_ / "Brain.vqg").string(), true, [&](float) { ++reports; },
                                      &cancel);
    // Closing must still succeed after a cancel, so that the archive can be read.
    ASSERT_TRUE(writer.Close());
  }
  memory.Seek(0);
  NQ::ZipReader store(memory);
  int files = 0;
  // Only the mesh files are counted, because the archive also holds entries for directories.
  for (const NQ::ZipFileEntry& entry : store.GetEntries()) files += entry.filename.ends_with(".obj") ? 1 : 0;
  EXPECT_EQ(files, 1);
  // The progress report of a file comes after the look at the flag, so the one packed file is not
  // reported.
  EXPECT_EQ(reports, 0);
}

TEST_F(ProjectExportTest, UnpackingRefusesEntriesThatClimbOutOfTheDestination) {
  const fs::path archive = out_ / "Fixture.zip";
  {
    NQ::ZipWriter zip(NQ::FileSystem::OpenFile(archive, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir));
    NQ::FileHandle project = NQ::FileSystem::OpenFile(folder_ / "Brain.vqg", NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    // The project file in the archive has another name than the archive itself, so unpacking has
    // to find it by what it is and not by the archive's name.
    ASSERT_TRUE(zip.AddFile(std::string("Inner.vqg"), project, 0));
    zip.AddFile(std::string("../Escaped.vqg"), project, 0);  // the writer may refuse it already
    ASSERT_TRUE(zip.Close());
  }
  EXPECT_EQ(library_.UnzipVQGZ(archive.string()), (out_ / "Fixture" / "Inner.vqg").string());
  // The destination is the folder "Fixture" in out_, so "../Escaped.vqg" would have landed here.
  EXPECT_FALSE(fs::exists(out_ / "Escaped.vqg"));
}

}  // namespace
