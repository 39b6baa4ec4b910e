// Slide-show archives: exporting a folder of the supplemental library with
// its order, importing it on another machine, and archives from outside
// that must not reach beyond their new folder or replace anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "datalibraries/slideshowarchive.h"
#include "datalibraries/supplementallibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/supplementalfolder.h"

namespace fs = boost::filesystem;
using path = SupplementalLibrary::path;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace {

using Library = SupplementalLibrary;

// Writing leaves the position at the end, so the file is wound back for the zip writer to read it
// from the first byte.
NQ::FileHandle Bytes(const std::string& text) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  file.Write(text.data(), text.size());
  file.Seek(0);
  return file;
}

// The string is sized from the file before the read, and an empty file is not read at all. Winding
// back makes the result independent of earlier reads.
std::string Text(const NQ::FileHandle& file) {
  std::string text(file.GetSize(), '\0');
  file.Seek(0);
  if (!text.empty()) file.Read(text.data(), text.size());
  return text;
}

// The archives live at Outside(), apart from the program data folder, so a test can delete the
// library's folder and still import what it exported earlier.
class SlideShowArchiveTest : public testing_support::SupplementalFolder {
 protected:
  // supplemental/Lecture with b.mp4 (index 0), a.png (index 1) and S
  // (index 2) holding c.png (index 0).
  void MakeLecture(Library& library) {
    Make("supplemental/Lecture/a.png", "picture a");
    Make("supplemental/Lecture/b.mp4", "video b");
    Make("supplemental/Lecture/S/c.png", "picture c");
    // The reload has to follow the files, since it is what puts them into the library before their
    // positions are set.
    library.ReloadLibrary();
    // Positions 0, 1, 2 in this order, whatever the directory order.
    const std::vector<path> order = {"supplemental/Lecture/b.mp4", "supplemental/Lecture/a.png",
                                     "supplemental/Lecture/S"};
    for (size_t i = 0; i < order.size(); ++i) {
      // The present index is looked up just before each call, so it is right even when an earlier
      // move has shifted the remaining entries.
      library.UpdateIndex(static_cast<int>(i), library.GetIndexByPath(order[i]), order[i]);
    }
  }
  // An archive of the given entries (a name ending in "/" is a folder).
  fs::path WriteArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path archive = Outside(name);
    NQ::ZipWriter writer(NQ::FileSystem::OpenFile(archive, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir));
    for (const auto& [entry, content] : entries) {
      // The check for an empty name comes first because back() on an empty string is undefined.
      if (!entry.empty() && entry.back() == '/') {
        writer.AddDirectory(entry.c_str());
      } else {
        // Method 0 stores the bytes as they are; the understated archive below uses 8, which is
        // deflate in the ZIP format.
        writer.AddFile(entry, Bytes(content), 0);
      }
    }
    // A ZIP file carries its directory at the end, so the archive is complete only after closing,
    // and the path is returned after that.
    writer.Close();
    return archive;
  }

  // One deflated entry "big.png" of 100000 zeros whose header claims 10
  // bytes.
  fs::path WriteUnderstatedArchive(const std::string& name) {
    const fs::path archive = Outside(name);
    {
      // The inner block destroys the writer before the same file is opened again for patching.
      NQ::ZipWriter writer(NQ::FileSystem::OpenFile(archive, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir));
      writer.AddFile(std::string("big.png"), Bytes(std::string(100000, '\0')), 8);
      writer.Close();
    }
    // The local header (30 bytes), the name, then the ZIP64 field's id and
    // length before its uncompressed size.
    std::fstream file(archive.string(), std::ios::in | std::ios::out | std::ios::binary);
    // "big.png" is 7 characters, and the field's id and length take 2 bytes each, so the size
    // starts at offset 30 + 7 + 4 = 41. Opening for both reading and writing keeps the existing
    // contents.
    file.seekp(30 + 7 + 4);
    // The number 10 as eight little-endian bytes. Exactly these bytes are replaced, so the data
    // still unpacks to 100000 zeros, far more than the header admits.
    const char claimed[8] = {10, 0, 0, 0, 0, 0, 0, 0};
    file.write(claimed, sizeof claimed);
    return archive;
  }

  testing_support::LogCapture log_;
};

TEST_F(SlideShowArchiveTest, AnExportHoldsTheFolderTheFilesAndTheirOrderAndLeavesTheFolderAsItWas) {
  Library library;
  MakeLecture(library);
  // The path is given with a trailing slash here and without one in the import test; both must
  // work. The target has no extension, and the export adds ".vqSlides".
  ASSERT_TRUE(library.ExportSlideShow("supplemental/Lecture/", Outside("Lecture")));
  // The index belongs in the archive alone. Left in the folder, it would turn up as a file of the
  // slide show.
  EXPECT_FALSE(fs::exists(Absolute("supplemental/Lecture/indices.json")));
  EXPECT_FALSE(fs::exists(Outside("Lecture.vqSlides.tmp")));

  NQ::ZipReader reader(NQ::FileSystem::OpenFile(Outside("Lecture.vqSlides"), NQ::IFile::FILE_READ,
                                                NQ::Location::WorkingDir));
  ASSERT_TRUE(reader.IsValid());
  EXPECT_TRUE(reader.DirExists("S"));
  // A set checks which files are present without fixing their order; the position of the index is
  // checked separately below.
  std::set<std::string> names;
  for (const NQ::ZipFileEntry& entry : reader.GetEntries()) {
    names.insert(entry.filename);
    EXPECT_EQ(entry.header.CompressionMethod, 0) << entry.filename;
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.png", "b.mp4", "S/c.png", "indices.json"}));
  EXPECT_EQ(reader.GetEntries().back().filename, "indices.json");
  EXPECT_EQ(Text(reader.OpenFile("S/c.png")), "picture c");

  Json::Value index;
  std::istringstream(Text(reader.OpenFile("indices.json"))) >> index;
  std::map<std::string, int> order;
  // Paths in the index are relative to the exported folder, so "a.png" stands without
  // "supplemental/Lecture/". This is what lets an import put the show under another folder name.
  for (const Json::Value& element : index) order[element["path"].asString()] = element["index"].asInt();
  // Positions count within each folder, so c.png has 0 inside S while b.mp4 has 0 in the folder
  // above.
  EXPECT_EQ(order, (std::map<std::string, int>{{"a.png", 1}, {"b.mp4", 0}, {"S/c.png", 0}, {"S", 2}}));
  // The subfolder comes after the files.
  EXPECT_EQ(index[index.size() - 1]["path"].asString(), "S");
}

TEST_F(SlideShowArchiveTest, AnImportMakesANewFolderWithTheExportedOrderAndNeverOverwrites) {
  Library exporter;
  MakeLecture(exporter);
  ASSERT_TRUE(exporter.ExportSlideShow("supplemental/Lecture", Outside("Lecture")));
  // Wiping the program data stands in for another machine: the new library starts with nothing and
  // has the archive as its only source.
  fs::remove_all(ProgramData());

  Library library;
  library.ReloadLibrary();
  const std::vector<path> imported = library.ImportSlideShow(Outside("Lecture.vqSlides"));
  // The five paths are the new folder, which comes first, the three files and the subfolder S.
  ASSERT_EQ(imported.size(), 5u);
  EXPECT_EQ(imported[0], path("supplemental/Lecture"));
  for (const char* entry : {"supplemental/Lecture/a.png", "supplemental/Lecture/b.mp4",
                            "supplemental/Lecture/S/c.png", "supplemental/Lecture/S"}) {
    EXPECT_THAT(imported, Contains(path(entry)));
  }
  EXPECT_EQ(Read(Absolute("supplemental/Lecture/S/c.png")), "picture c");
  // The index is used for the order and is not unpacked as a slide.
  EXPECT_FALSE(fs::exists(Absolute("supplemental/Lecture/indices.json")));
  // a.png gets 1 and b.mp4 gets 0 as exported, the reverse of their alphabetical order, so the
  // positions must come from the index.
  EXPECT_EQ(library.GetIndexByPath("supplemental/Lecture/a.png"), 1);
  EXPECT_EQ(library.GetIndexByPath("supplemental/Lecture/b.mp4"), 0);
  EXPECT_THAT(library.GetFolders(), ElementsAre(path("supplemental/Lecture/S"), path("supplemental/Lecture")));
  // The library file already names the imported slide, so the import saves without being asked.
  EXPECT_NE(Read(LibraryFile()).find("supplemental/Lecture/S/c.png"), std::string::npos);
  // The import leaves the active list and its flag to the caller.
  library.SetIsActiveDirectoryDirty(false);

  // A second import of the same show goes beside the first.
  Make("supplemental/Lecture/a.png", "edited here");
  // "supplemental/Lecture" is taken, so the show lands in "Lecture 2". The edited a.png shows
  // whether the first folder was written to.
  const std::vector<path> again = library.ImportSlideShow(Outside("Lecture.vqSlides"));
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0], path("supplemental/Lecture 2"));
  EXPECT_EQ(Read(Absolute("supplemental/Lecture/a.png")), "edited here");
  EXPECT_EQ(Read(Absolute("supplemental/Lecture 2/a.png")), "picture a");
  // The flag was cleared after the first import, so it would be true here if the second one had
  // set it.
  EXPECT_FALSE(library.GetIsActiveDirectoryDirty());
  EXPECT_FALSE(fs::exists(Absolute("supplementalImport.tmp")));
}

TEST_F(SlideShowArchiveTest, ArchivesThatReachOutsideOrCannotBeReadChangeNothing) {
  const std::string index = R"([{"index": 0, "path": "a.png"}])";
  struct Case {
    const char* name;
    fs::path archive;
    const char* logged;
  };
  // "S/../" leads back to the new folder itself and is refused all the same. The oversized index
  // is one byte above kMaxIndexBytes, the smallest size that must fail.
  std::vector<Case> cases = {
      {"climbing entry", WriteArchive("Climb.vqSlides", {{"a.png", "a"}, {"../evil.png", "x"}, {"indices.json", index}}),
       "outside itself"},
      {"absolute entry", WriteArchive("Absolute.vqSlides", {{"/tmp/evil.png", "x"}, {"indices.json", index}}),
       "outside itself"},
      {"climbing folder", WriteArchive("Folder.vqSlides", {{"S/", ""}, {"S/../", ""}, {"indices.json", index}}),
       "outside itself"},
      {"oversized index", WriteArchive("Index.vqSlides", {{"indices.json", std::string(SlideShowArchive::kMaxIndexBytes + 1, ' ')}}),
       "too large"},
      {"understated size", WriteUnderstatedArchive("Bomb.vqSlides"), "is damaged"},
      {"not an archive", Outside("Text.vqSlides"), "not a readable archive"},
      {"missing", Outside("Missing.vqSlides"), "cannot be opened"},
  };
  // Written after the table, which holds only its path. Missing.vqSlides is deliberately never
  // created.
  std::ofstream(Outside("Text.vqSlides").string()) << "no zip here";
  Library library;
  library.ReloadLibrary();
  // Taken after the reload and before the first import, so the final comparison shows that none of
  // the refused archives changed the saved library.
  const std::string saved = Read(LibraryFile());
  for (const Case& c : cases) {
    EXPECT_THAT(library.ImportSlideShow(c.archive), IsEmpty()) << c.name;
    EXPECT_TRUE(log_.Contains(c.logged)) << c.name;
    // The folder would be named after the archive, so Climb.vqSlides would have given
    // "supplemental/Climb". A refused archive must not leave even an empty one.
    EXPECT_FALSE(fs::exists(Absolute(path("supplemental") / c.archive.stem()))) << c.name;
  }
  EXPECT_FALSE(fs::exists(ProgramData() / "evil.png"));
  EXPECT_FALSE(fs::exists(Absolute("supplemental/evil.png")));
  EXPECT_FALSE(fs::exists(Absolute("supplementalImport.tmp")));
  EXPECT_THAT(library.GetFolders(), IsEmpty());
  EXPECT_EQ(Read(LibraryFile()), saved);
}

// A disk that takes no more, or a folder that refuses the files, is named as
// the cause: the archive itself is fine, and no slide cut short is listed.
TEST_F(SlideShowArchiveTest, AnImportTheDiskCannotTakeNamesTheCauseAndListsNothing) {
  using Operation = testing_support::FaultStorage::Operation;
  // Built before any fault is set up, so making the archive cannot use up the failure meant for
  // the import.
  const fs::path archive = WriteArchive("Lecture.vqSlides", {{"a.png", "picture a"},
                                                             {"indices.json", R"([{"index": 0, "path": "a.png"}])"}});
  const struct {
    Operation operation;
    int errorNumber;
  } failures[] = {{Operation::kWrite, ENOSPC}, {Operation::kOpen, EACCES}};
  Library library;
  library.ReloadLibrary();
  for (const auto& failure : failures) {
    {
      // The faults last for this block only. The checks after it, and the next round, work on the
      // ordinary disk again.
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      NQ::ScopedStorage scope(faults);
      // The first operation of the chosen kind fails: a write with ENOSPC in one round, an open
      // with EACCES in the other.
      faults.FailNth(failure.operation, 1, failure.errorNumber);
      EXPECT_THAT(library.ImportSlideShow(archive), IsEmpty());
    }
    // The log has to give both the entry that failed and the system's own text for the error
    // number, so a full disk can be told from a refused folder.
    EXPECT_TRUE(log_.Contains(std::string("The slide show entry a.png could not be written to ")) &&
                log_.Contains(std::strerror(failure.errorNumber)))
        << log_.Text();
    // A failed write and a failed unpacking both stop the import, but "is damaged" would send the
    // user to replace an archive that is intact.
    EXPECT_FALSE(log_.Contains("is damaged")) << log_.Text();
    EXPECT_FALSE(fs::exists(Absolute("supplemental/Lecture")));
    EXPECT_FALSE(fs::exists(Absolute("supplementalImport.tmp")));
    EXPECT_THAT(library.GetFolders(), IsEmpty());
  }
}

TEST_F(SlideShowArchiveTest, AnIndexThatClimbsOrIsDamagedListsNoEntryOutsideTheNewFolder) {
  const fs::path climbing = WriteArchive(
      "Climbing.vqSlides",
      {{"a.png", "a"}, {"indices.json", R"([{"index": 3, "path": "../../b.png"}, {"index": 2, "path": "a.png"}])"}});
  const fs::path damaged = WriteArchive("Damaged.vqSlides", {{"a.png", "a"}, {"indices.json", "[{"}});
  Library library;
  library.ReloadLibrary();
  // The climbing element is left out while the valid one beside it is still listed, so one bad
  // order entry does not fail the whole import.
  EXPECT_THAT(library.ImportSlideShow(climbing),
              ElementsAre(path("supplemental/Climbing"), path("supplemental/Climbing/a.png")));
  EXPECT_TRUE(log_.Contains("orders an entry outside itself"));
  // From "supplemental/Climbing", "../../b.png" leads to b.png next to the supplemental folder.
  // Two spellings of that place are checked, because the map is searched by the path as written.
  EXPECT_EQ(library.GetIndexMap().count("b.png"), 0u);
  EXPECT_EQ(library.GetIndexMap().count("supplemental/../b.png"), 0u);

  // With an index that does not parse, only the folder is returned. The slides stay on disk, as
  // the last check shows, but are not listed.
  EXPECT_THAT(library.ImportSlideShow(damaged), ElementsAre(path("supplemental/Damaged")));
  EXPECT_TRUE(log_.Contains("unpacked but not listed"));
  EXPECT_EQ(Read(Absolute("supplemental/Damaged/a.png")), "a");
}

TEST_F(SlideShowArchiveTest, EmptyFoldersSingleFilesAndExistingArchives) {
  Library library;
  MakeFolder("supplemental/Empty");
  Make("supplemental/one.png", "one");
  library.ReloadLibrary();
  ASSERT_TRUE(library.ExportSlideShow("supplemental/Empty", Outside("Empty")));
  NQ::ZipReader empty(NQ::FileSystem::OpenFile(Outside("Empty.vqSlides"), NQ::IFile::FILE_READ,
                                               NQ::Location::WorkingDir));
  ASSERT_EQ(empty.GetEntries().size(), 1u);
  // An archive of an empty folder still holds its index, and an empty index is written as null
  // with a line break.
  EXPECT_EQ(Text(empty.OpenFile("indices.json")), "null\n");

  // A single file is copied as it is, without an extension added.
  ASSERT_TRUE(library.ExportSlideShow("supplemental/one.png", Outside("copy")));
  EXPECT_EQ(Read(Outside("copy")), "one");
  // One that cannot be written (its folder would be made inside a file)
  // answers false: it was reported exported.
  std::ofstream(Outside("file").string()) << "a file";
  // "file" is an ordinary file, so no folder of that name can be made to hold "copy", and the
  // export has to report the failure.
  EXPECT_FALSE(library.ExportSlideShow("supplemental/one.png", Outside("file") / "copy"));
  EXPECT_TRUE(log_.Contains("supplemental/one.png cannot be exported to " + (Outside("file") / "copy").string()));

  // An existing archive is replaced whole.
  std::ofstream(Outside("Empty.vqSlides").string()) << "older";
  // The target exists and is not even an archive; its old contents must not block the export or
  // remain afterwards.
  ASSERT_TRUE(library.ExportSlideShow("supplemental/Empty", Outside("Empty")));
  EXPECT_NE(Read(Outside("Empty.vqSlides")), "older");

  // A file of the folder named like the index would be lost.
  Make("supplemental/Empty/indices.json", "mine");
  // The archive would need two entries called indices.json, so the export is refused before any
  // archive is left, and the user's own file stays unchanged.
  EXPECT_FALSE(library.ExportSlideShow("supplemental/Empty", Outside("Clash")));
  EXPECT_FALSE(fs::exists(Outside("Clash.vqSlides")));
  EXPECT_EQ(Read(Absolute("supplemental/Empty/indices.json")), "mine");

  // Nothing outside the library is exported.
  EXPECT_FALSE(library.ExportSlideShow("supplemental/../..", Outside("Everything")));
  // "supplemental/../.." starts with the library's folder name but resolves to a place above it,
  // so checking the beginning of the path would not be enough.
  EXPECT_FALSE(fs::exists(Outside("Everything.vqSlides")));
}

}  // namespace
