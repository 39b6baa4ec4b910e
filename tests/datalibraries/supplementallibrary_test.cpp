// The supplemental library: its file, classification, adding pictures and
// files, the active file list, the edits and ordering, and the refusal of
// paths outside the library.
#include "datalibraries/supplementallibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/supplementalfolder.h"

namespace fs = boost::filesystem;
using path = SupplementalLibrary::path;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;

namespace {

using Library = SupplementalLibrary;

// The test framework builds a new fixture object for each test, so no records and no log text pass
// from one test to the next. The tests follow one pattern: lay out files on disk, call
// ReloadLibrary so that the library takes its records from the folder or from its file, make an
// edit, then compare lists, indices, disk and saved file. Library paths are relative and begin
// with "supplemental/"; Absolute gives the matching place on disk, and Outside gives a place the
// library does not own.
class SupplementalLibraryTest : public testing_support::SupplementalFolder {
 protected:
  // Gives the listed names of one folder the indices 0, 1, 2... in the
  // order given, whatever the directory order.
  void Order(Library& library, const std::vector<path>& entries) {
    // Slots are filled from the left, and a move from a higher slot down to i shifts just the
    // entries between the two, so slots already filled stay put. With a, b, c at 0, 1, 2 and the
    // wanted order c, a, b, the first step gives c 0, a 1, b 2, and the next two steps find their
    // entries in place.
    for (size_t i = 0; i < entries.size(); ++i) {
      // The old index is looked up again in each turn because the moves before it may have shifted
      // this entry.
      const int old = library.GetIndexByPath(entries[i]);
      library.UpdateIndex(static_cast<int>(i), old, entries[i]);
    }
  }
  std::map<path, int> IndicesOf(Library& library, const std::vector<path>& entries) {
    std::map<path, int> indices;
    // GetIndexByPath also records a path it does not know yet, so this helper suits entries that
    // exist. Tests that want to prove an entry is gone ask GetIndexMap instead.
    for (const path& entry : entries) indices[entry] = library.GetIndexByPath(entry);
    return indices;
  }
  // The log gathers over the whole test, so a match may come from any earlier call in it. Several
  // checks print the full text on failure for that reason.
  testing_support::LogCapture log_;
};

TEST_F(SupplementalLibraryTest, AFirstStartWithoutFilesSavesNullAndLoadsEmpty) {
  Library library;
  library.ReloadLibrary();
  // With no records the saved document is a JSON null and not an empty array, so code that reads
  // this file has to accept null.
  EXPECT_EQ(Read(LibraryFile()), "null\n");
  EXPECT_FALSE(fs::exists(LibraryFile().string() + ".tmp"));
  EXPECT_FALSE(fs::exists(LibraryFile().string() + ".bak"));
  // An object where the list of records is expected must load as no records, without an exception.
  WriteLibrary("{}");
  library.ReloadLibrary();
  EXPECT_THAT(library.GetFolders(), IsEmpty());
  EXPECT_THAT(library.GetActiveFilesList(), IsEmpty());
}

TEST_F(SupplementalLibraryTest, AFirstStartScansTheFolderByPositionAndFormat) {
  Make("supplemental/Week 1/heart.png");
  Make("supplemental/notes");
  Make("supplemental/clip.MP4");
  Library library;
  // With no library file present the reload scans the folder and then saves what it found, which
  // is why the file can be checked at the end of this test.
  library.ReloadLibrary();
  // Loading classifies by name: a file without an extension is a folder.
  EXPECT_THAT(library.GetFolders(), UnorderedElementsAre(path("supplemental/Week 1"), path("supplemental/notes")));
  // The map is copied into a local variable so that operator[] can be used on it and one snapshot
  // serves the three checks.
  Library::SupplementalFileMap files = library.GetFiles();
  EXPECT_THAT(files[Library::PNG], ElementsAre(path("supplemental/Week 1/heart.png")));
  EXPECT_THAT(files[Library::MP4], ElementsAre(path("supplemental/clip.MP4")));
  // Folders are reported by GetFolders alone; the FOLDER slot of the file map stays empty even
  // though two folders were found.
  EXPECT_THAT(files[Library::FOLDER], IsEmpty());
  // Indices count within one parent folder. heart.png is alone in its folder and gets 0, although
  // the level above uses 0 to 2 as well.
  EXPECT_EQ(library.GetIndexByPath("supplemental/Week 1/heart.png"), 0);
  std::vector<int> top;
  for (const char* name : {"supplemental/Week 1", "supplemental/notes", "supplemental/clip.MP4"}) {
    top.push_back(library.GetIndexByPath(name));
  }
  // The scan numbers entries in directory order, which the platform does not fix, so the test asks
  // only that 0, 1 and 2 are each given once.
  EXPECT_THAT(top, UnorderedElementsAre(0, 1, 2));
  EXPECT_NE(Read(LibraryFile()).find("\"path\" : \"supplemental/Week 1/heart.png\""), std::string::npos);
}

TEST_F(SupplementalLibraryTest, FormatsComeFromTheUpperCasedExtension) {
  // Only the last extension counts, compared without regard to case: "e.tar.gz" is judged by ".gz"
  // and "f.pngx" is not taken for a PNG. The function looks at the name alone, so none of these
  // files has to exist.
  const std::vector<std::pair<const char*, Library::SupplementalFileFormat>> cases = {
      {"a.png", Library::PNG},      {"a.Png", Library::PNG},     {"dir/b.VQC", Library::VQC},
      {"c.mp4", Library::MP4},      {"d.jpeg", Library::Unknown}, {"d.jpg", Library::Unknown},
      {"notes", Library::FOLDER},   {"e.tar.gz", Library::Unknown}, {"f.pngx", Library::Unknown},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(Library::GetFileFormat(name), format) << name;
}

TEST_F(SupplementalLibraryTest, AddedPicturesAreScaledToTheLongestSideAndKeepTheirOrientation) {
  struct Case {
    glm::ivec2 size;
    glm::ivec2 stored;
  };
  Library library;
  library.ReloadLibrary();
  // The longer side is brought down to 1080 and the other follows in proportion, with the fraction
  // cut off: 1920x1080 gives 1080 * 1080 / 1920 = 607.5, stored as 607, and 500x2000 gives 500 *
  // 1080 / 2000 = 270. A 40x30 picture is below the limit and is not enlarged.
  for (const Case& c : {Case{{1920, 1080}, {1080, 607}}, Case{{1080, 1080}, {1080, 1080}},
                        Case{{500, 2000}, {270, 1080}}, Case{{40, 30}, {40, 30}}}) {
    const std::string name = std::to_string(c.size.x) + "x" + std::to_string(c.size.y) + ".png";
    const fs::path source = Outside(name);
    WritePicture(source, c.size.x, c.size.y);
    library.AddFile(source, "");
    const Raster stored = ReadPicture(Absolute(path("supplemental") / name));
    EXPECT_EQ(glm::ivec2(stored.GetSize()), c.stored) << name;
    // The picture's top rows are white, its bottom rows black.
    ASSERT_GT(stored.GetSize().y, 2) << name;
    // Row 0 must still be white after decoding, scaling and encoding. If one of these steps
    // flipped the rows, the two values would change places.
    EXPECT_EQ(stored.GetScanLinePtr(0)[0], 255) << name;
    EXPECT_EQ(stored.GetScanLinePtr(stored.GetSize().y - 1)[0], 0) << name;
  }
  EXPECT_EQ(library.GetFiles()[Library::PNG].size(), 4u);
}

// A picture the disk cannot take whole is neither left in the library nor
// listed, and the warning names the file and the cause.
TEST_F(SupplementalLibraryTest, APictureTheDiskCannotTakeIsNeitherStoredNorListed) {
  Library library;
  library.ReloadLibrary();
  const fs::path source = Outside("full.png");
  WritePicture(source, 40, 30);
  {
    // The fault storage is declared before the scope that installs it, so it is destroyed after it
    // and is never in use once gone. The block ends before the checks, which then run with the
    // usual storage back in place.
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    library.AddFile(source, "");
  }
  // For a picture the warning names the place in the library where it should have gone, not the
  // source file.
  EXPECT_TRUE(log_.Contains(Absolute(path("supplemental") / "full.png").string())) << log_.Text();
  EXPECT_TRUE(log_.Contains(std::strerror(ENOSPC))) << log_.Text();
  EXPECT_TRUE(library.GetFiles()[Library::PNG].empty());
  // The folder must hold no entry at all, which also rules out a half-written or temporary file
  // under another name.
  EXPECT_EQ(std::distance(fs::directory_iterator(Absolute(path("supplemental"))), {}), 0);
}

TEST_F(SupplementalLibraryTest, OtherFilesAreCopiedAsTheyAreAndIndexedByTheFolderCount) {
  Make("supplemental/old.png");
  Library library;
  library.ReloadLibrary();
  // The active list is built before the file is added, so the checks below show that AddFile
  // itself extends the list and raises the dirty flag.
  library.SetActiveFilesList("");
  std::ofstream(Outside("photo.JPG").string(), std::ios::binary) << "jpeg bytes";
  library.AddFile(Outside("photo.JPG"), "");
  EXPECT_EQ(Read(Absolute("supplemental/photo.JPG")), "jpeg bytes");
  EXPECT_THAT(library.GetFiles()[Library::Unknown], ElementsAre(path("supplemental/photo.JPG")));
  // old.png is the one name already in the folder, so the new file takes the count, 1, as its
  // index.
  EXPECT_EQ(library.GetIndexByPath("supplemental/photo.JPG"), 1);
  EXPECT_THAT(library.GetActiveFilesList(), Contains(path("supplemental/photo.JPG")));
  EXPECT_TRUE(library.GetIsActiveDirectoryDirty());

  // A prefix places the copy in a subfolder; the index still counts the
  // names of "supplemental" itself.
  MakeFolder("supplemental/Week 1");
  library.AddFile(Outside("photo.JPG"), "Week 1/");
  EXPECT_EQ(Read(Absolute("supplemental/Week 1/photo.JPG")), "jpeg bytes");
  // At this point "supplemental" holds old.png, photo.JPG and Week 1, hence 3, although the copy
  // is the first file in its own subfolder.
  EXPECT_EQ(library.GetIndexByPath("supplemental/Week 1/photo.JPG"), 3);

  // A file that cannot be copied is not listed.
  library.AddFile(Outside("missing.txt"), "");
  EXPECT_THAT(library.GetFiles()[Library::Unknown], Not(Contains(path("supplemental/missing.txt"))));
}

TEST_F(SupplementalLibraryTest, AFileTheDiskCannotTakeLeavesTheOneItWouldReplaceAsItWas) {
  Library library;
  library.ReloadLibrary();
  std::ofstream(Outside("clip.mp4").string(), std::ios::binary) << "first video";
  library.AddFile(Outside("clip.mp4"), "");
  // The second content is longer and differs from its first letter on, so a write straight into
  // the existing file would show up in the comparison below.
  std::ofstream(Outside("clip.mp4").string(), std::ios::binary) << "second, longer video";
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    library.AddFile(Outside("clip.mp4"), "");
  }
  EXPECT_EQ(Read(Absolute("supplemental/clip.mp4")), "first video");
  // No work file may stay behind after the failure, or a later scan could pick it up as an entry.
  EXPECT_FALSE(fs::exists(Absolute("supplemental/clip.mp4.tmp")));
  // For a plain copy the warning names the source file, unlike the picture case, which names the
  // destination.
  EXPECT_TRUE(log_.Contains(Outside("clip.mp4").string() + " cannot be added")) << log_.Text();
  EXPECT_TRUE(log_.Contains(std::strerror(ENOSPC))) << log_.Text();
}

TEST_F(SupplementalLibraryTest, TheActiveListHoldsFilesDepthFirstInIndexOrder) {
  for (const char* file : {"supplemental/W/a.png", "supplemental/W/b.png", "supplemental/W/S/c.png",
                           "supplemental/W/notes", "supplemental/top.png"}) {
    Make(file);
  }
  Library library;
  library.ReloadLibrary();
  // This gives b.png 0, S 1, a.png 2 and notes 3. The subfolder sits between two files on purpose:
  // its contents must appear at the folder's own position, not before or after all the files.
  Order(library, {"supplemental/W/b.png", "supplemental/W/S", "supplemental/W/a.png", "supplemental/W/notes"});
  // The active folder is given relative to "supplemental", without that prefix, while the paths in
  // the resulting list carry it.
  library.SetActiveFilesList("W");
  EXPECT_EQ(library.GetActivePath(), path("W"));
  // The choice is also written to the settings, so the two places have to agree.
  EXPECT_EQ(ConfigManager::GetStringVariable(Library::kActiveFolderSetting), "W");
  // A name without an extension is never a slide.
  EXPECT_THAT(library.GetActiveFilesList(),
              ElementsAre(path("supplemental/W/b.png"), path("supplemental/W/S/c.png"), path("supplemental/W/a.png")));

  // The empty folder is all of "supplemental".
  library.SetActiveFilesList("");
  EXPECT_THAT(library.GetActiveFilesList(), Contains(path("supplemental/top.png")));

  // A file copied in by other means takes index 0 and is saved from then on.
  Make("supplemental/W/late.png");
  library.SetActiveFilesList("W");
  // The index is read from the map because GetIndexByPath would create a record for a missing path
  // and so could not prove that SetActiveFilesList had made it.
  EXPECT_EQ(library.GetIndexMap().at("supplemental/W/late.png"), 0);
  library.SaveLibrary();
  EXPECT_NE(Read(LibraryFile()).find("supplemental/W/late.png"), std::string::npos);
}

TEST_F(SupplementalLibraryTest, OfTwoEntriesWithOneIndexOnlyOneIsASlide) {
  Make("supplemental/W/a.png");
  Make("supplemental/W/b.png");
  // Both pictures claim index 0 within W, while the record of W itself counts in the parent folder
  // and does not clash with them. The list keeps one of the two, and the test leaves open which.
  WriteLibrary(R"([{"index": 0, "path": "supplemental/W"}, {"index": 0, "path": "supplemental/W/a.png"},
                   {"index": 0, "path": "supplemental/W/b.png"}])");
  Library library;
  library.ReloadLibrary();
  library.SetActiveFilesList("W");
  EXPECT_EQ(library.GetActiveFilesList().size(), 1u);
}

TEST_F(SupplementalLibraryTest, AReloadTakesTheFileAsStoredAndKeepsIndicesItNoLongerNames) {
  Make("supplemental/a.png");
  Library library;
  library.ReloadLibrary();
  // Asking for the index of an unknown path records it. That record exists in memory only, and the
  // reload below must not lose it, as the last check in this test shows.
  library.GetIndexByPath("supplemental/gone.png");
  // In the raw string both backslashes reach the JSON parser, which reads them as one, and the
  // library turns that one into a slash. The list also mixes in an absolute path, a path that
  // climbs out by "..", and a bare number; none of them may stop the valid records from loading.
  WriteLibrary(R"([{"index": 4, "path": "supplemental\\A"}, {"index": 2, "path": "supplemental/b.vqc"},
                   {"index": 1, "path": "/etc/passwd"}, {"index": 1, "path": "supplemental/../x.png"}, 7])");
  library.ReloadLibrary();
  // A path without an extension loads as a folder, whether or not it is one.
  EXPECT_THAT(library.GetFolders(), ElementsAre(path("supplemental/A")));
  EXPECT_THAT(library.GetFiles()[Library::VQC], ElementsAre(path("supplemental/b.vqc")));
  // The stored index is taken as it stands: 4 is kept although no siblings fill 0 to 3.
  EXPECT_EQ(library.GetIndexByPath("supplemental/A"), 4);
  // Paths outside the library are not taken in.
  EXPECT_TRUE(log_.Contains("outside its folder"));
  EXPECT_EQ(library.GetIndexMap().count("/etc/passwd"), 0u);
  library.SaveLibrary();
  EXPECT_NE(Read(LibraryFile()).find("supplemental/gone.png"), std::string::npos);
}

TEST_F(SupplementalLibraryTest, ADamagedFileIsSetAsideAndTheRecordsInMemoryStay) {
  Make("supplemental/a.png");
  Library library;
  library.ReloadLibrary();
  // The text breaks off in the middle of a record, so parsing fails.
  WriteLibrary("[{\"index\": ");
  library.ReloadLibrary();
  EXPECT_TRUE(log_.Contains("Failed to parse supplemental library"));
  EXPECT_TRUE(log_.Contains("File:"));
  EXPECT_EQ(Read(LibraryFile().string() + ".corrupt"), "[{\"index\": ");
  // A failed parse must not clear the lists, since these records are what the next save writes
  // back in place of the damaged file.
  EXPECT_THAT(library.GetFiles()[Library::PNG], ElementsAre(path("supplemental/a.png")));
  library.SaveLibrary();
  EXPECT_NE(Read(LibraryFile()).find("supplemental/a.png"), std::string::npos);
}

TEST_F(SupplementalLibraryTest, NamesAreFoundExactlyAndStemsIgnoreTheExtension) {
  Make("supplemental/Week 1/heart.png");
  Library library;
  library.ReloadLibrary();
  EXPECT_EQ(library.GetPath("heart.png"), "supplemental/Week 1/heart.png");
  EXPECT_EQ(library.GetPath("Heart.png"), "");
  EXPECT_EQ(library.GetPath("heart.PNG"), "");
  // HasFile compares the stem with its case and the extension by format: "heart.PNG" matches
  // heart.png, "Heart.png" differs in the stem, and "heart.mp4" names a format under which no
  // heart is listed. GetPath is stricter and wants the full name letter for letter.
  EXPECT_TRUE(library.HasFile("heart.PNG"));
  EXPECT_FALSE(library.HasFile("Heart.png"));
  EXPECT_FALSE(library.HasFile("heart.mp4"));
}

TEST_F(SupplementalLibraryTest, FoldersAreMadeBelowTheLibraryOnly) {
  Library library;
  library.ReloadLibrary();
  MakeFolder("supplemental");
  // AddFolder takes the absolute place on disk, while the folder list and the index use the
  // relative path.
  library.AddFolder(Absolute("supplemental/Week 2"));
  EXPECT_TRUE(fs::is_directory(Absolute("supplemental/Week 2")));
  EXPECT_THAT(library.GetFolders(), ElementsAre(path("supplemental/Week 2")));
  EXPECT_EQ(library.GetIndexByPath("supplemental/Week 2"), 0);
}

TEST_F(SupplementalLibraryTest, PathsOutsideTheLibraryAreRefusedAndTouchNothing) {
  Make("supplemental/a.png");
  const fs::path sentinel = Outside("keep.png");
  std::ofstream(sentinel.string()) << "mine";
  Library library;
  library.ReloadLibrary();
  const path active = library.GetActivePath();
  // The text is taken after the reload because the first load writes the file itself. From here
  // on, a refused call must leave it byte for byte the same.
  const std::string before = Read(LibraryFile());
  // This path begins with the library's own folder name and climbs out afterwards, so its first
  // part alone does not tell where it leads.
  const fs::path relativeSentinel = fs::path("supplemental/../..") / sentinel.lexically_relative(ProgramData());
  library.AddFile(sentinel, "../");
  library.AddPath("/etc/passwd");
  library.AddFolder(Outside("made"));
  library.RemoveFile(relativeSentinel);
  // The library's root folder is no entry of the library, and removing it would take the whole
  // content along.
  library.RemoveFile("supplemental");
  // The target starts inside the library but resolves to a.png beside it, which is the place
  // checked further down.
  library.RenameFile("supplemental/a.png", "supplemental/../a.png");
  library.MoveFilePath("supplemental/a.png", "../a.png", 0);
  library.UpdateIndex(1, 0, "/tmp/x.png");
  library.SetActiveFilesList("../..");
  EXPECT_EQ(Read(sentinel), "mine");
  EXPECT_FALSE(fs::exists(Outside("made")));
  EXPECT_TRUE(fs::exists(Absolute("supplemental/a.png")));
  EXPECT_FALSE(fs::exists(ProgramData() / "a.png"));
  EXPECT_EQ(Read(LibraryFile()), before);
  EXPECT_EQ(library.GetActivePath(), active);
  EXPECT_TRUE(log_.Contains("refused"));
}

// --- Edits and ordering ---

TEST_F(SupplementalLibraryTest, RemovingAnEntryClosesTheGapAmongItsSiblings) {
  for (const char* file : {"supplemental/W/a.png", "supplemental/W/b.png", "supplemental/W/c.png"}) Make(file);
  const std::vector<path> entries = {"supplemental/W/a.png", "supplemental/W/b.png", "supplemental/W/c.png"};
  Library library;
  library.ReloadLibrary();
  Order(library, entries);
  // Removal deletes the file, drops its record and moves later siblings down by one: a 0, b 1, c 2
  // becomes a 0, c 1. Indices of one folder thus stay without gaps, which the moves rely on.
  library.RemoveFile("supplemental/W/b.png");
  EXPECT_FALSE(fs::exists(Absolute("supplemental/W/b.png")));
  EXPECT_EQ(library.GetIndexByPath("supplemental/W/a.png"), 0);
  EXPECT_EQ(library.GetIndexByPath("supplemental/W/c.png"), 1);
  EXPECT_THAT(library.GetFiles()[Library::PNG], Not(Contains(path("supplemental/W/b.png"))));
  library.RemoveFile("supplemental/W/a.png");
  EXPECT_EQ(library.GetIndexByPath("supplemental/W/c.png"), 0);
}

TEST_F(SupplementalLibraryTest, RemovingAFolderRemovesEverythingBelowItAndRenumbersItsSiblings) {
  for (const char* file : {"supplemental/A/x.png", "supplemental/W/S/f.png", "supplemental/W/g.mp4",
                           "supplemental/Z/y.png"}) {
    Make(file);
  }
  Library library;
  library.ReloadLibrary();
  // W stands between A and Z, so after its removal A must keep 0 and Z must go from 2 to 1.
  Order(library, {"supplemental/A", "supplemental/W", "supplemental/Z"});
  library.RemoveFile("supplemental/W");
  EXPECT_FALSE(fs::exists(Absolute("supplemental/W")));
  EXPECT_THAT(library.GetFolders(), UnorderedElementsAre(path("supplemental/A"), path("supplemental/Z")));
  EXPECT_THAT(library.GetFiles()[Library::MP4], IsEmpty());
  // One copy of the map is taken, and absence is tested on it, since a lookup by path would add
  // the very records that should be gone.
  const std::map<path, int> indices = library.GetIndexMap();
  for (const char* gone : {"supplemental/W", "supplemental/W/S", "supplemental/W/S/f.png", "supplemental/W/g.mp4"}) {
    EXPECT_EQ(indices.count(gone), 0u) << gone;
  }
  EXPECT_EQ(library.GetIndexByPath("supplemental/A"), 0);
  EXPECT_EQ(library.GetIndexByPath("supplemental/Z"), 1);
}

TEST_F(SupplementalLibraryTest, UpdateIndexMovesAnEntryWithinItsFolder) {
  const std::vector<path> entries = {"supplemental/W/a.png", "supplemental/W/b.png", "supplemental/W/c.png"};
  struct Case {
    int newIndex;
    int oldIndex;
    path moved;
    std::vector<int> expected;  // a, b, c
  };
  // Moving c from 2 to 0 pushes a and b up by one, giving 1, 2, 0. Moving a from 0 to 2 pulls b
  // and c down by one, giving 2, 0, 1. The entry named in the call takes the new index, and only
  // entries between the two positions shift.
  for (const Case& c : {Case{0, 2, "supplemental/W/c.png", {1, 2, 0}}, Case{2, 0, "supplemental/W/a.png", {2, 0, 1}},
                        Case{1, 1, "supplemental/W/b.png", {0, 1, 2}}}) {
    for (const path& entry : entries) Make(entry);
    Library library;
    library.ReloadLibrary();
    Order(library, entries);
    const std::string saved = Read(LibraryFile());
    library.UpdateIndex(c.newIndex, c.oldIndex, c.moved);
    const std::map<path, int> indices = IndicesOf(library, entries);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<int>{indices.at(entries[0]), indices.at(entries[1]), indices.at(entries[2])}), c.expected)
        << c.moved;
    // Equal indices change nothing, not even the file.
    if (c.newIndex == c.oldIndex) {
      EXPECT_EQ(Read(LibraryFile()), saved);
    }
    // Each case needs a fresh scan; records saved by the case before would otherwise be loaded and
    // bring its order with them.
    fs::remove_all(ProgramData());
  }
}

TEST_F(SupplementalLibraryTest, RenamingAFolderTakesEverythingBelowItAlong) {
  // WW begins with the same letter as W but is a sibling. It must stay untouched, so paths have to
  // be compared by whole parts and not as text.
  for (const char* file : {"supplemental/W/S/f.png", "supplemental/W/h.vqc", "supplemental/WW/g.png"}) Make(file);
  Library library;
  library.ReloadLibrary();
  const int folderIndex = library.GetIndexByPath("supplemental/W");
  // f.png is alone in its folder and would be numbered 0 by a scan. The unusual value 5 shows that
  // the rename carries the record along and does not make a new one.
  library.UpdateIndex(5, library.GetIndexByPath("supplemental/W/S/f.png"), "supplemental/W/S/f.png");
  library.RenameFile("supplemental/W", "supplemental/X");
  EXPECT_TRUE(fs::exists(Absolute("supplemental/X/S/f.png")));
  EXPECT_EQ(library.GetIndexByPath("supplemental/X/S/f.png"), 5);
  EXPECT_EQ(library.GetIndexByPath("supplemental/X"), folderIndex);
  EXPECT_THAT(library.GetFiles()[Library::PNG],
              UnorderedElementsAre(path("supplemental/X/S/f.png"), path("supplemental/WW/g.png")));
  EXPECT_THAT(library.GetFiles()[Library::VQC], ElementsAre(path("supplemental/X/h.vqc")));
  EXPECT_THAT(library.GetFolders(), Contains(path("supplemental/X/S")));
  EXPECT_THAT(library.GetFolders(), Not(Contains(path("supplemental/W"))));
  EXPECT_EQ(library.GetIndexMap().count("supplemental/W/S/f.png"), 0u);

  // Not into itself, and not over a name that is taken.
  library.RenameFile("supplemental/X", "supplemental/X/S/Y");
  library.RenameFile("supplemental/X", "supplemental/WW");
  EXPECT_TRUE(fs::exists(Absolute("supplemental/X/S/f.png")));
  EXPECT_TRUE(fs::exists(Absolute("supplemental/WW/g.png")));
  EXPECT_TRUE(log_.Contains("cannot move into itself"));
  EXPECT_TRUE(log_.Contains("that name is taken"));
}

TEST_F(SupplementalLibraryTest, RenamingAFileKeepsItsListUntilTheNextReloadAndNeverReplacesAnother) {
  Make("supplemental/heart.png", "heart");
  Make("supplemental/lung.png", "lung");
  Library library;
  library.ReloadLibrary();
  const int index = library.GetIndexByPath("supplemental/heart.png");
  library.RenameFile("supplemental/heart.png", "supplemental/heart.mp4");
  // The rename replaces the path within the list it is in and does not classify it again, so an
  // .mp4 name stands among the PNG files until ReloadLibrary sorts by extension.
  EXPECT_THAT(library.GetFiles()[Library::PNG], Contains(path("supplemental/heart.mp4")));
  EXPECT_EQ(library.GetIndexByPath("supplemental/heart.mp4"), index);
  library.ReloadLibrary();
  EXPECT_THAT(library.GetFiles()[Library::MP4], ElementsAre(path("supplemental/heart.mp4")));

  // The file contents are compared, not just the names, because a rename that replaced lung.png
  // would still leave a file of that name.
  library.RenameFile("supplemental/heart.mp4", "supplemental/lung.png");
  EXPECT_EQ(Read(Absolute("supplemental/lung.png")), "lung");
  EXPECT_EQ(Read(Absolute("supplemental/heart.mp4")), "heart");
}

TEST_F(SupplementalLibraryTest, MovingAFileToAnotherFolderClosesOneGapAndOpensAnother) {
  const std::vector<path> a = {"supplemental/A/w.png", "supplemental/A/x.png", "supplemental/A/z.png"};
  const std::vector<path> b = {"supplemental/B/p.png", "supplemental/B/q.png"};
  for (const path& file : a) Make(file);
  for (const path& file : b) Make(file);
  Library library;
  library.ReloadLibrary();
  Order(library, a);
  Order(library, b);
  // Moving between folders takes two calls in this order: RenameFile moves the file and its path,
  // then MoveFilePath renumbers both folders. It is given the old path as well, to know which
  // folder has the gap.
  library.RenameFile("supplemental/A/x.png", "supplemental/B/x.png");
  library.MoveFilePath("supplemental/A/x.png", "supplemental/B/x.png", 0);
  // Folder A goes from w 0, x 1, z 2 to w 0, z 1. In B, x enters at 0 and pushes p and q from 0
  // and 1 to 1 and 2.
  EXPECT_EQ(library.GetIndexByPath("supplemental/A/w.png"), 0);
  EXPECT_EQ(library.GetIndexByPath("supplemental/A/z.png"), 1);
  EXPECT_EQ(library.GetIndexByPath("supplemental/B/x.png"), 0);
  EXPECT_EQ(library.GetIndexByPath("supplemental/B/p.png"), 1);
  EXPECT_EQ(library.GetIndexByPath("supplemental/B/q.png"), 2);
}

}  // namespace
