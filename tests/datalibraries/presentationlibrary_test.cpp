// The presentation library: its index file, folders, entries and the
// reading of presentation headers and thumbnails, encrypted ones (sealed,
// and of the earlier scrambled form) included.
#include "datalibraries/presentationlibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "datalibraries/presentationfile.h"
#include "datalibraries/presentationheader.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;
using path = PresentationLibrary::path;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Drives the presentation library against real files in redirected user folders: loading and
// saving its JSON index, moving and renaming, importing, exporting, encrypting and rewriting
// presentations. The helpers build presentation bytes and put them on disk behind the library's
// back, and the checks then compare the library's answers, the files and the captured log. For
// failures, a fault storage is laid over the disk for the length of a block, so that a chosen
// operation on a chosen path fails. What the tests ask for again and again is that the entries and
// the files agree, whatever went wrong.
Raster Filled(Raster::DataType type, uint8_t fill) {
  Raster image = Raster::ConstructEmpty(type, {4, 2, 1});
  std::fill(image.GetData(), image.GetData() + 4 * 2 * Raster::GetBytesPerVoxel(type), fill);
  return image;
}

// Where the header of a presentation's bytes ends.
size_t BodyStart(const std::string& bytes) {
  // The header holds strings of varying length, so its end is found by reading it and asking for
  // the position.
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  file.Write(bytes.data(), bytes.size());
  file.Seek(0);
  PresentationFileHeader header;
  NQSerialisation::DeserialisePresentationHeader(file, header);
  return file.Tell();
}

// A whole presentation of a header, tags and a preview holding one raster
// record, its body scrambled with `key` when asked.
std::string PresentationBytes(const Raster& preview, bool scrambled, const char* key) {
  PresentationFile record;
  // The flag is bit 15 of the version word, so 5 and the flag give 0x8005 while the layout stays
  // version 5.
  record.header.formatVersion = static_cast<uint16_t>(5 | (scrambled ? PresentationFileHeader::kScrambledBit : 0));
  record.header.title = "Heart";
  record.tags = {"anatomy"};
  record.preview = NQ::FileHandle(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser r = NQSerialisation::Serialiser::ForWriting(record.preview);
  NQSerialisation::WriteRaster(r, preview);
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::WritePresentationFile(file, record);
  std::string bytes(file.GetPointerConst(), file.GetSize());
  const size_t bodyStart = BodyStart(bytes);
  // Just the bytes behind the header are scrambled, in place and without a change of length, so
  // the title and version can still be read without the key.
  if (scrambled) NQ::ScrambleBuffer(bytes.data() + bodyStart, bytes.size() - bodyStart, key);
  return bytes;
}

class PresentationLibraryTest : public testing::Test {
 protected:
  fs::path ProgramData() const { return folders_.Root() / "programdata" / "Velquor"; }
  fs::path IndexFile() const { return ProgramData() / PresentationLibrary::kFileName; }
  // Creates the folders on the way and replaces a file that is there. The temporary stream closes
  // at the end of its statement, so the bytes are on disk when the next call looks.
  void Make(const path& relative, const std::string& bytes) const {
    fs::create_directories((ProgramData() / relative).parent_path());
    std::ofstream((ProgramData() / relative).string(), std::ios::binary) << bytes;
  }
  // A file that is missing reads as an empty string, so comparing with known contents also shows
  // that the file exists.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Parses the index from disk, so it shows what was saved and not what the library holds in
  // memory.
  Json::Value Index() const {
    Json::Value document;
    std::istringstream(Read(IndexFile())) >> document;
    return document;
  }
  // Joins name and folder, such as "b.vqp@A/B"; an entry at the top ends with a bare "@".
  static std::vector<std::string> Names(const PresentationLibrary& library) {
    std::vector<std::string> names;
    for (const auto& entry : library.GetEntries()) names.push_back(entry.fileName + "@" + entry.parentPath.string());
    return names;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

TEST_F(PresentationLibraryTest, AMissingIndexIsRebuiltWithThumbnailsWhereAPreviewCanBeRead) {
  Make("presentation/Heart.vqp", PresentationBytes(Filled(Raster::RGB8, 200), false, ""));
  Make("presentation/Locked.vqp", PresentationBytes(Filled(Raster::RGB8, 9), true, "secret"));
  // No index has been written, so ReloadLibrary has to find both presentations in the folder and
  // save an index of its own.
  PresentationLibrary library;
  library.ReloadLibrary();
  const Json::Value index = Index();
  EXPECT_EQ(index["Version"].asString(), "2.0");
  // Without folders the member is left out of the document, not written as an empty list.
  EXPECT_FALSE(index.isMember("Folders"));
  ASSERT_EQ(index["Presentations"].size(), 2u);
  std::map<std::string, bool> thumbnails;
  for (const Json::Value& element : index["Presentations"]) {
    thumbnails[element["FileName"].asString()] = element.isMember("Thumbnail");
  }
  EXPECT_TRUE(thumbnails["Heart.vqp"]);
  // The encrypted presentation is still listed; it merely goes without a thumbnail, because no key
  // was set to read its preview.
  EXPECT_FALSE(thumbnails["Locked.vqp"]);
  EXPECT_TRUE(log_.Contains("Cannot open encrypted presentation Locked without key."));

  // The cached thumbnail decodes to the same picture.
  const Raster cached = library.GetThumbnailImage("presentation/Heart.vqp");
  ASSERT_EQ(cached.GetSize(), glm::ivec3(4, 2, 1));
  EXPECT_EQ(cached.GetDataType(), Raster::RGB8);
  // The third byte of the first pixel in the second row; the exact 200 shows that the cached form
  // loses nothing.
  EXPECT_EQ(cached.GetScanLinePtr(1)[2], 200);
}

TEST_F(PresentationLibraryTest, ScrambledPreviewsNeedTheKeyAndTheFileStaysAsItIs) {
  const std::string bytes = PresentationBytes(Filled(Raster::RGBA8, 7), true, "secret");
  Make("presentation/Locked.vqp", bytes);
  // The entry has no cached thumbnail, so the library must open the file itself to answer.
  Make(PresentationLibrary::kFileName, R"({"Version": "2.0", "Presentations": [{"FileName": "Locked.vqp"}]})");
  PresentationLibrary library;
  library.ReloadLibrary();
  EXPECT_FALSE(library.GetThumbnailImage("presentation/Locked.vqp").Valid());
  // The new key takes effect on the next call, with no need to reload the library.
  library.SetEncryptionKey("secret");
  const Raster image = library.GetThumbnailImage("presentation/Locked.vqp");
  ASSERT_TRUE(image.Valid());
  // RGBA8 has four bytes a pixel, so index 3 is the alpha of the first one; its fill shows that
  // the fourth channel was kept.
  EXPECT_EQ(image.GetData()[3], 7);
  // The preview is unscrambled in memory. Writing the result back would leave an encrypted
  // presentation open on disk.
  EXPECT_EQ(Read(ProgramData() / "presentation/Locked.vqp"), bytes);
  const NQ::FileHandle stored = library.GetPresentationFileHandle("Locked.vqp");
  ASSERT_TRUE(stored.Valid());
  EXPECT_EQ(stored.GetSize(), bytes.size());

  // Ten bytes are the version (2), the build number (4) and the title's length (4), so the file
  // breaks off just before the first letter. The name is not in the index either, yet the path is
  // looked up on disk.
  Make("presentation/Cut.vqp", bytes.substr(0, 10));
  EXPECT_FALSE(library.GetThumbnailImage("presentation/Cut.vqp").Valid());
  EXPECT_TRUE(log_.Contains("Ignoring the thumbnail for presentation \"Cut.vqp\" because its file is corrupt: "));
}

TEST_F(PresentationLibraryTest, OlderIndexFilesLoadFlatAndBrokenOnesAreSetAside) {
  Make(PresentationLibrary::kFileName,
       R"({"Version": "1.0", "Folders": ["A"], "Presentations": [{"FileName": "x.vqp", "ParentPath": "A"}]})");
  PresentationLibrary library;
  library.ReloadLibrary();
  // The file itself was never made: entries come from the index as they stand. The folder A of
  // this older version is dropped and the entry moves to the top.
  EXPECT_THAT(Names(library), ElementsAre("x.vqp@"));
  EXPECT_THAT(library.GetFolders(), IsEmpty());
  // Saving turns the file into the current version, with the flattened parent path written out.
  library.SaveLibrary();
  EXPECT_EQ(Index()["Presentations"][0]["ParentPath"].asString(), "");
  EXPECT_EQ(Index()["Version"].asString(), "2.0");

  Make(PresentationLibrary::kFileName, "{ not json");
  library.ReloadLibrary();
  EXPECT_TRUE(log_.Contains("Failed to parse presentation library"));
  EXPECT_THAT(library.GetEntries(), IsEmpty());
  // The broken text is kept under another name before the library goes on empty, so its contents
  // are not lost when an index is saved again.
  EXPECT_EQ(Read(ProgramData() / (std::string(PresentationLibrary::kFileName) + ".corrupt")), "{ not json");
}

TEST_F(PresentationLibraryTest, FolderOperationsTouchOnlyWhatLiesAtOrBelowTheFolder) {
  // AB begins with the same letter as A but does not lie below it, so a comparison of plain
  // prefixes would wrongly carry ab.vqp along.
  Make(PresentationLibrary::kFileName, R"({"Version": "2.0", "Folders": ["A", "A/B", "AB"], "Presentations": [
      {"FileName": "a.vqp", "ParentPath": "A"}, {"FileName": "b.vqp", "ParentPath": "A/B"},
      {"FileName": "ab.vqp", "ParentPath": "AB"}, {"FileName": "top.vqp", "ParentPath": ""}]})");
  Make("presentation/A/B/b.vqp", "b");
  Make("presentation/top.vqp", "t");
  PresentationLibrary library;
  library.ReloadLibrary();
  // The top level counts as a folder without being listed.
  EXPECT_TRUE(library.HasFolder(""));
  EXPECT_FALSE(library.HasFile("A.vqp"));
  EXPECT_EQ(library.GetPathFromFilename("b.vqp"), path("presentation/A/B/b.vqp"));

  // A cannot go into its own subfolder, as the target would move away together with the folder.
  library.ChangeFolderLocation("A", "A/B");
  EXPECT_TRUE(log_.Contains("cannot move into"));
  library.ChangeFolderLocation("A", "X");
  // X did not exist and is created by the move. The moved folders keep their places in the list,
  // and X is added at the end.
  EXPECT_THAT(library.GetFolders(), ElementsAre("X/A", "X/A/B", "AB", "X"));
  EXPECT_EQ(library.GetPathFromFilename("b.vqp"), path("presentation/X/A/B/b.vqp"));
  EXPECT_TRUE(fs::exists(ProgramData() / "presentation/X/A/B/b.vqp"));

  // The second argument is the new last part of the path and not a whole path, so X/A becomes X/C
  // and B moves along below it.
  library.RenameFolder("X/A", "C");
  EXPECT_TRUE(fs::exists(ProgramData() / "presentation/X/C/B/b.vqp")) << "renamed on disk as well";
  EXPECT_EQ(library.GetPathFromFilename("b.vqp"), path("presentation/X/C/B/b.vqp"));

  library.ChangeFileLocation("top.vqp", "New");
  EXPECT_TRUE(library.HasFolder("New"));
  EXPECT_TRUE(fs::exists(ProgramData() / "presentation/New/top.vqp"));

  // Takes the entries and folders below X out of the lists and the folder off the disk. What
  // remains are the two entries outside it.
  library.RemoveFolder("X");
  EXPECT_THAT(Names(library), ElementsAre("ab.vqp@AB", "top.vqp@New"));
  EXPECT_THAT(library.GetFolders(), ElementsAre("AB", "New"));
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation/X"));

  // The path starts with the presentation folder but leads back out of it to the index file, so
  // looking at its beginning alone would let the index be deleted.
  library.RemoveFile("presentation/../presentationLibrary.json");
  EXPECT_TRUE(fs::exists(IndexFile()));
  library.CreateFolder("../outside");
  EXPECT_FALSE(fs::exists(ProgramData() / "outside"));
}

// A move that fails on disk, at a write of its new place or the rename of
// its old one, must leave the presentation whole wherever its entry points.
TEST_F(PresentationLibraryTest, AMoveThatFailsOnDiskLeavesEveryPresentationWholeWhereItsEntryPoints) {
  using Operation = testing_support::FaultStorage::Operation;
  // One row makes a write at the new place fail, the other the rename of the old one. Each row
  // names a path for the file move and one for the folder move.
  const struct {
    Operation operation;
    int errorNumber;
    const char* fileName;
    const char* folderName;
  } failures[] = {{Operation::kWrite, ENOSPC, "presentation/New/top.vqp", "presentation/New/A/a.vqp"},
                  {Operation::kRename, EACCES, "presentation/top.vqp", "presentation/A"}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.fileName);
    Make(PresentationLibrary::kFileName, R"({"Version": "2.0", "Folders": ["A"], "Presentations": [
        {"FileName": "top.vqp", "ParentPath": ""}, {"FileName": "a.vqp", "ParentPath": "A"}]})");
    // The row before may have moved files, so the folder is emptied and laid out anew; otherwise
    // leftovers could pass for files kept by this row.
    fs::remove_all(ProgramData() / "presentation");
    Make("presentation/top.vqp", "top bytes");
    Make("presentation/A/a.vqp", "a bytes");
    PresentationLibrary library;
    library.ReloadLibrary();
    {
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      // The fault storage is in force until the block ends, so the checks behind it run against
      // the plain disk.
      NQ::ScopedStorage scope(faults);
      faults.FailNthOn(failure.operation, 1, ProgramData() / failure.fileName, failure.errorNumber);
      faults.FailNthOn(failure.operation, 1, ProgramData() / failure.folderName, failure.errorNumber);
      library.ChangeFileLocation("top.vqp", "New");
      library.ChangeFolderLocation("A", "New");
    }
    // The path is asked from the library and not fixed, because the rule is that an entry points
    // to a whole file, whether or not the move went through.
    EXPECT_EQ(Read(ProgramData() / library.GetPathFromFilename("top.vqp")), "top bytes");
    EXPECT_EQ(Read(ProgramData() / library.GetPathFromFilename("a.vqp")), "a bytes");
  }
  EXPECT_TRUE(log_.Contains("presentation/top.vqp could not be moved to presentation/New/top.vqp"));
  EXPECT_TRUE(log_.Contains("presentation/A could not be moved to presentation/New/A"));
}

// The rename of a move replaced a file or an empty folder of the same name
// that the library does not list.
TEST_F(PresentationLibraryTest, AMoveOntoANameTakenOnDiskKeepsBothWhereTheyAre) {
  Make(PresentationLibrary::kFileName, R"({"Version": "2.0", "Folders": ["A", "New"], "Presentations": [
      {"FileName": "top.vqp", "ParentPath": ""}, {"FileName": "a.vqp", "ParentPath": "A"}]})");
  Make("presentation/top.vqp", "top bytes");
  Make("presentation/A/a.vqp", "a bytes");
  // Not listed in the index, so the library can learn that the name is taken only by looking at
  // the disk.
  Make("presentation/New/top.vqp", "copied in by hand");
  // A POSIX rename replaces an empty folder without an error, so the name has to be checked before
  // the move.
  fs::create_directories(ProgramData() / "presentation/New/A");
  PresentationLibrary library;
  library.ReloadLibrary();
  library.ChangeFileLocation("top.vqp", "New");
  library.ChangeFolderLocation("A", "New");
  EXPECT_TRUE(log_.Contains("presentation/top.vqp could not be moved to presentation/New/top.vqp: that name is taken"));
  EXPECT_TRUE(log_.Contains("presentation/A could not be moved to presentation/New/A: that name is taken"));
  // The file at the target keeps its contents, and the lines below find the moved ones still at
  // their old places with matching entries.
  EXPECT_EQ(Read(ProgramData() / "presentation/New/top.vqp"), "copied in by hand");
  EXPECT_EQ(Read(ProgramData() / library.GetPathFromFilename("top.vqp")), "top bytes");
  EXPECT_EQ(Read(ProgramData() / library.GetPathFromFilename("a.vqp")), "a bytes");
  EXPECT_EQ(library.GetPathFromFilename("a.vqp"), path("presentation/A/a.vqp"));
}

// A folder renamed onto a taken name merged two folders' entries in the
// records while the disk refused the rename; one the disk refused left its
// entries pointing into a folder that is not there.
TEST_F(PresentationLibraryTest, AFolderRenameOntoATakenNameOrThatTheDiskRefusesKeepsItsEntriesOnTheirFiles) {
  Make(PresentationLibrary::kFileName, R"({"Version": "2.0", "Folders": ["A", "AB"], "Presentations": [
      {"FileName": "a.vqp", "ParentPath": "A"}, {"FileName": "ab.vqp", "ParentPath": "AB"}]})");
  Make("presentation/A/a.vqp", "a bytes");
  Make("presentation/AB/ab.vqp", "ab bytes");
  // Loose exists on disk but not in the index, while AB is in both, so the two refusals below
  // cover a name taken in the records and one taken on disk alone.
  Make("presentation/Loose/l.vqp", "copied in by hand");
  PresentationLibrary library;
  library.ReloadLibrary();
  EXPECT_FALSE(library.RenameFolder("A", "AB"));
  EXPECT_FALSE(library.RenameFolder("A", "Loose"));
  EXPECT_TRUE(log_.Contains("The presentation folder A cannot be renamed to Loose: that name is taken"));
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // Fails the rename at its source, after the name C has been found free, so the records must
    // not change before the disk has agreed.
    faults.FailNthOn(testing_support::FaultStorage::Operation::kRename, 1, ProgramData() / "presentation/A", EACCES);
    EXPECT_FALSE(library.RenameFolder("A", "C"));
  }
  EXPECT_TRUE(log_.Contains("presentation/A could not be moved to presentation/C"));
  EXPECT_THAT(library.GetFolders(), ElementsAre("A", "AB"));
  EXPECT_EQ(Read(ProgramData() / library.GetPathFromFilename("a.vqp")), "a bytes");
  EXPECT_EQ(Read(ProgramData() / library.GetPathFromFilename("ab.vqp")), "ab bytes");
  EXPECT_EQ(Read(ProgramData() / "presentation/Loose/l.vqp"), "copied in by hand");

  // The same rename succeeds once the fault is gone, which shows that the failed attempt left
  // neither a folder C nor a changed entry in the way.
  EXPECT_TRUE(library.RenameFolder("A", "C"));
  EXPECT_EQ(Read(ProgramData() / library.GetPathFromFilename("a.vqp")), "a bytes");
  EXPECT_EQ(library.GetPathFromFilename("a.vqp"), path("presentation/C/a.vqp"));
}

TEST_F(PresentationLibraryTest, EncryptingSealsTheBodyOnceAndKeepsTheHeaderReadable) {
  const std::string plain = PresentationBytes(Filled(Raster::RGB8, 5), false, "");
  Make("presentation/Heart.vqp", plain);
  Make(PresentationLibrary::kFileName, R"({"Version": "2.0", "Presentations": [{"FileName": "Heart.vqp"}]})");
  PresentationLibrary library;
  library.ReloadLibrary();
  // Two refusals with their own log texts: no key has been set, and, in the next call, a name that
  // the library does not list.
  EXPECT_FALSE(library.EncryptPresentationFile("Heart.vqp"));
  EXPECT_TRUE(log_.Contains("Cannot encrypt presentation; no encryption key available."));
  EXPECT_FALSE(library.EncryptPresentationFile("Nope.vqp"));
  EXPECT_TRUE(log_.Contains("Could not find VQP with name Nope.vqp in library."));
  EXPECT_TRUE(library.DoOldFormatPresentationsExist() == false);

  library.SetEncryptionKey("secret");
  ASSERT_TRUE(library.EncryptPresentationFile("Heart.vqp"));
  const std::string sealed = Read(ProgramData() / "presentation/Heart.vqp");
  // The header is the version (2), the build number (4), the title's length (4) and its 5 letters,
  // then three empty strings of 4 length bytes each: 27 bytes.
  const size_t bodyStart = 2 + 4 + 4 + 5 + 3 * 4;
  // Magic, salt, nonce and tag around a body of the plain body's length.
  ASSERT_EQ(sealed.size(), plain.size() + 8 + 16 + 24 + 16);
  EXPECT_EQ(static_cast<uint8_t>(sealed[1]) & 0x80, 0x80) << "bit 15 of the little-endian version";
  // Starts behind the version word, whose flag did change; the rest of the header stays as it was,
  // so titles can be listed without the key.
  EXPECT_EQ(sealed.substr(2, bodyStart - 2), plain.substr(2, bodyStart - 2));
  // The length is given because the mark ends in a zero byte, at which a plain C string would
  // stop.
  EXPECT_EQ(sealed.substr(bodyStart, 8), std::string("VQSEAL\x01\x00", 8));
  EXPECT_EQ(sealed.find("anatomy"), std::string::npos) << "the tags are not in the clear";
  EXPECT_EQ(library.GetThumbnailImage("presentation/Heart.vqp").GetData()[0], 5);
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation/Heart.vqp.tmp"));

  const std::string once = Read(ProgramData() / "presentation/Heart.vqp");
  // Refused because the flag is already set. Sealing a sealed body would need two openings to get
  // back, and the unchanged bytes show that none was added.
  EXPECT_FALSE(library.EncryptPresentationFile("Heart.vqp"));
  EXPECT_TRUE(log_.Contains("Presentation Heart.vqp is already encrypted."));
  EXPECT_EQ(Read(ProgramData() / "presentation/Heart.vqp"), once);
  EXPECT_FALSE(library.DoOldFormatPresentationsExist()) << "a scrambled version 5 is not old";
}

// Scripts encrypt files by path: one that cannot be read or written answers
// false, names the file and stays as it was.
TEST_F(PresentationLibraryTest, EncryptingByPathRefusesDamagedAndUnwritableFilesAndKeepsThem) {
  const fs::path cut = folders_.Root() / "cut.vqp";
  const fs::path plain = folders_.Root() / "plain.vqp";
  // Nine bytes end inside the title's length, which begins at byte 6 and takes four, so the header
  // cannot be read.
  std::ofstream(cut.string(), std::ios::binary) << PresentationBytes(Filled(Raster::RGB8, 5), false, "").substr(0, 9);
  std::ofstream(plain.string(), std::ios::binary) << PresentationBytes(Filled(Raster::RGB8, 5), false, "");
  const std::string plainBytes = Read(plain);
  PresentationLibrary library;
  library.SetEncryptionKey("secret");
  // The library was never loaded and the file lies outside its folder: encrypting by path needs a
  // key but no entry.
  EXPECT_FALSE(library.EncryptPresentationFileByPath(cut.string()));
  EXPECT_TRUE(log_.Contains("The presentation " + cut.string() + " was not encrypted"));
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The first write fails whatever its path, so the test does not depend on where the sealed
    // bytes go first.
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(library.EncryptPresentationFileByPath(plain.string()));
  }
  EXPECT_TRUE(log_.Contains("The presentation " + plain.string() + " was not encrypted: Cannot write"));
  EXPECT_EQ(Read(plain), plainBytes);
  // With the fault gone the same file can be sealed, so the failed attempt neither damaged it nor
  // marked it as encrypted.
  EXPECT_TRUE(library.EncryptPresentationFileByPath(plain.string()));
}

TEST_F(PresentationLibraryTest, ImportingAnswersItsTextsAndBundlesCannotEscapeTheirFolder) {
  const fs::path outside = folders_.Root() / "downloads";
  fs::create_directories(outside);
  const std::string bytes = PresentationBytes(Filled(Raster::RGB8, 1), false, "");
  std::ofstream((outside / "Talk.vqp").string(), std::ios::binary) << bytes;
  // Named like a bundle, yet two bytes make no archive; the answer is the same text as for a wrong
  // extension.
  std::ofstream((outside / "Course.ZIP").string(), std::ios::binary) << "PK";
  // The last extension decides, so a .vqp in the middle of a name does not make it a presentation.
  std::ofstream((outside / "Course.vqp.bak").string(), std::ios::binary) << "x";
  PresentationLibrary library;
  library.ReloadLibrary();
  EXPECT_EQ(library.ImportPresentation(outside / "Talk.vqp"), "Presentation was successfully added.");
  // A second import of the same name is refused, so the copy in the library is not replaced.
  EXPECT_EQ(library.ImportPresentation((outside / "Talk.vqp").string()), "Presentation already exists.");
  EXPECT_EQ(library.ImportPresentation(outside / "Course.ZIP"), "File type is not a presentation");
  EXPECT_EQ(library.ImportPresentation(outside / "Course.vqp.bak"), "File type is not a presentation");
  EXPECT_EQ(library.ImportPresentation(outside / "Missing.zip"), "File type is not a presentation");
  EXPECT_TRUE(fs::exists(ProgramData() / "presentation/Talk.vqp"));
  // The import reads the preview at once, so the entry carries its thumbnail without a reload.
  EXPECT_FALSE(library.GetEntries().front().thumbnailString.empty());

  EXPECT_TRUE(library.ExportPresentation("presentation/Talk.vqp", outside / "Copy.vqp"));
  // An export is a byte for byte copy and does not go through the record.
  EXPECT_EQ(Read(outside / "Copy.vqp"), bytes);
  EXPECT_EQ(PresentationLibrary::GetFileFormat("photo.png"), 0);
  EXPECT_EQ(PresentationLibrary::GetFileFormat("card.VQC"), 3);
  EXPECT_EQ(PresentationLibrary::GetFileFormat("photo.jpeg"), 5);
}

// An import that cannot be made whole says so with its cause, lists nothing
// and leaves a file of that name as it was.
TEST_F(PresentationLibraryTest, AnImportThatCannotBeMadeWholeSaysWhyAndListsNothing) {
  const fs::path outside = folders_.Root() / "downloads";
  fs::create_directories(outside);
  const std::string talk = PresentationBytes(Filled(Raster::RGB8, 1), false, "");
  std::ofstream((outside / "Talk.vqp").string(), std::ios::binary) << talk;
  // Even with empty strings a header takes 22 bytes (2 + 4 + 4 * 4), so reading these three must
  // fail.
  std::ofstream((outside / "Photo.vqp").string(), std::ios::binary) << "\xff\xd8\xff";
  Make("presentation/Talk.vqp", "an older talk nobody listed");
  // Without this index the reload would be free to rebuild the list from the folder and take in
  // the older file; the empty list keeps it on disk and unlisted.
  Make(PresentationLibrary::kFileName, R"({"Version": "2.0", "Presentations": []})");
  PresentationLibrary library;
  library.ReloadLibrary();
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // Both the final and the temporary name are made to fail, so the result holds whether the
    // library writes directly or through a temporary file.
    for (const char* written : {"presentation/Talk.vqp", "presentation/Talk.vqp.tmp"}) {
      faults.FailNthOn(testing_support::FaultStorage::Operation::kWrite, 1, ProgramData() / written, ENOSPC);
    }
    EXPECT_THAT(library.ImportPresentation(outside / "Talk.vqp"),
                testing::StartsWith("Presentation could not be added: Cannot write presentation/Talk.vqp"));
  }
  // The file in the way is not listed but still belongs to the user, so a failed import must not
  // have shortened or replaced it.
  EXPECT_EQ(Read(ProgramData() / "presentation/Talk.vqp"), "an older talk nobody listed");
  EXPECT_THAT(library.ImportPresentation(outside / "Photo.vqp"),
              testing::StartsWith("Presentation could not be added: IO Error"));
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation/Photo.vqp"));
  EXPECT_TRUE(log_.Contains("The presentation " + (outside / "Photo.vqp").string() + " was not added"));
  EXPECT_THAT(Names(library), IsEmpty());
}

// A presentation cut or damaged past its header was listed as added and
// failed only when opened: its body is read through first, a scrambled
// one with the library's key.
TEST_F(PresentationLibraryTest, APresentationCutPastItsHeaderIsRefusedWhenAdded) {
  const fs::path outside = folders_.Root() / "downloads";
  fs::create_directories(outside);
  const std::string plain = PresentationBytes(Filled(Raster::RGB8, 4), false, "");
  const std::string locked = PresentationBytes(Filled(Raster::RGB8, 4), true, "secret");
  std::string flipped = plain;
  // The body begins with the count of tags in little-endian order, 1 here. Its second byte raised
  // to 0x7f makes the count 0x7f01, which is 32513.
  flipped[BodyStart(plain) + 1] = '\x7f';  // the tag count's second byte: far more tags than the file holds
  struct Case {
    const char* name;
    std::string bytes;
    bool added;
  };
  // Scrambling keeps the length, so both cut files miss the same six bytes at the end of the body.
  const Case cases[] = {
      {"Whole.vqp", plain, true},
      {"Cut.vqp", plain.substr(0, plain.size() - 6), false},
      {"Flipped.vqp", flipped, false},
      {"Locked.vqp", locked, true},
      {"LockedCut.vqp", locked.substr(0, locked.size() - 6), false},
  };
  PresentationLibrary library;
  // Set before the imports, because an encrypted body can be read through only with the key, and
  // Locked.vqp is expected to be added.
  library.SetEncryptionKey("secret");
  library.ReloadLibrary();
  for (const Case& c : cases) {
    std::ofstream((outside / c.name).string(), std::ios::binary) << c.bytes;
    const std::string answer = library.ImportPresentation(outside / c.name);
    if (c.added) {
      EXPECT_EQ(answer, "Presentation was successfully added.") << c.name;
    } else {
      EXPECT_THAT(answer, testing::StartsWith("Presentation could not be added: ")) << c.name;
    }
    // A refused file is not left in the library's folder, where a rebuilt index could pick it up
    // later.
    EXPECT_EQ(fs::exists(ProgramData() / "presentation" / c.name), c.added) << c.name;
  }
  EXPECT_THAT(Names(library), testing::UnorderedElementsAre("Whole.vqp@", "Locked.vqp@"));
}

TEST_F(PresentationLibraryTest, AnExportThatCannotBeMadeWholeSaysWhyAndKeepsTheFileThere) {
  const fs::path outside = folders_.Root() / "usb";
  fs::create_directories(outside);
  std::ofstream((outside / "Talk.vqp").string(), std::ios::binary) << "last week's copy";
  Make("presentation/Talk.vqp", PresentationBytes(Filled(Raster::RGB8, 1), false, ""));
  PresentationLibrary library;
  library.ReloadLibrary();
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // Here too both names fail, so the older copy at the target has to survive whichever one is
    // written first.
    for (const char* written : {"Talk.vqp", "Talk.vqp.tmp"}) {
      faults.FailNthOn(testing_support::FaultStorage::Operation::kWrite, 1, outside / written, ENOSPC);
    }
    EXPECT_FALSE(library.ExportPresentation("presentation/Talk.vqp", outside / "Talk.vqp"));
  }
  EXPECT_EQ(Read(outside / "Talk.vqp"), "last week's copy");
  EXPECT_TRUE(log_.Contains("presentation/Talk.vqp could not be exported to " + (outside / "Talk.vqp").string()));
  // The folder does not exist and an export does not create it; the call answers false and logs
  // the target path.
  EXPECT_FALSE(library.ExportPresentation("presentation/Talk.vqp", outside / "gone" / "Talk.vqp"));
  // The source has to lie inside the library, or an export could copy files from elsewhere in the
  // program data.
  EXPECT_FALSE(library.ExportPresentation("../secrets", outside / "secrets"));
  EXPECT_TRUE(log_.Contains("ExportPresentation refused a path outside the presentation library: ../secrets"));
  EXPECT_TRUE(log_.Contains("could not be exported to " + (outside / "gone" / "Talk.vqp").string()));
}

TEST_F(PresentationLibraryTest, ABundleIsUnpackedBesideItselfAndAClimbingEntryIsRefused) {
  const fs::path outside = folders_.Root() / "downloads";
  fs::create_directories(outside);
  const std::string bytes = PresentationBytes(Filled(Raster::RGB8, 1), false, "");
  {
    // The writer lives in a block and is closed there, so the archive is complete before the
    // import opens it.
    NQ::ZipWriter zip(NQ::FileSystem::OpenFile((outside / "Course.zip").string(), NQ::IFile::FILE_WRITE,
                                               NQ::Location::WorkingDir));
    NQ::FileHandle presentation(new NQ::MemoryFileAppenable());
    presentation.Write(bytes.data(), bytes.size());
    // This entry must be added for the test to mean anything, so the result is asserted; for the
    // climbing one below either outcome is fine.
    ASSERT_TRUE(zip.AddFile(std::string("Lesson.vqp"), presentation, 0));
    zip.AddFile(std::string("../Escaped.vqp"), presentation, 0);  // the writer may refuse it already
    ASSERT_TRUE(zip.Close());
  }
  PresentationLibrary library;
  library.ReloadLibrary();
  EXPECT_EQ(library.ImportPresentation(outside / "Course.zip"), "Presentation successfully added.");
  // The bundle is unpacked into a folder named after it, next to the archive.
  EXPECT_TRUE(fs::exists(outside / "Course" / "Lesson.vqp"));
  // From the folder Course, "../Escaped.vqp" would land exactly here, beside the archive.
  EXPECT_FALSE(fs::exists(outside / "Escaped.vqp"));
  EXPECT_THAT(Names(library), ElementsAre("Lesson.vqp@"));
  EXPECT_EQ(library.ImportPresentation(outside / "Course.zip"), "Presentation already exists.");
}

// A bundle whose presentation or project cannot join a library said
// nothing of the project and named neither: the others join, and the
// answer names each that did not.
TEST_F(PresentationLibraryTest, ABundleNamesEachPresentationAndProjectThatDidNotJoin) {
  const fs::path outside = folders_.Root() / "downloads";
  fs::create_directories(outside);
  const std::string bytes = PresentationBytes(Filled(Raster::RGB8, 1), false, "");
  {
    NQ::ZipWriter zip(NQ::FileSystem::OpenFile((outside / "Course.zip").string(), NQ::IFile::FILE_WRITE,
                                               NQ::Location::WorkingDir));
    // One entry that can join, one too short for a header and one that is no project: the bad ones
    // come after the good one and must not undo it.
    for (const auto& [name, content] : {std::pair<std::string, std::string>{"Lesson.vqp", bytes},
                                        {"Photo.vqp", "\xff\xd8\xff"},
                                        {"Scan.vqg", "no project"}}) {
      NQ::FileHandle file(new NQ::MemoryFileAppenable());
      file.Write(content.data(), content.size());
      ASSERT_TRUE(zip.AddFile(name, file, 0));
    }
    ASSERT_TRUE(zip.Close());
  }
  PresentationLibrary library;
  library.ReloadLibrary();
  const std::string answer = library.ImportPresentation(outside / "Course.zip");
  // The answer opens as a failure although Lesson.vqp did join, so a caller cannot take it to mean
  // that nothing was added.
  EXPECT_THAT(answer, testing::StartsWith("Presentation could not be added: "));
  EXPECT_THAT(answer, testing::HasSubstr("Photo.vqp: IO Error"));
  EXPECT_THAT(answer, testing::HasSubstr("Scan.vqg: not a project the project library could take"));
  EXPECT_THAT(Names(library), ElementsAre("Lesson.vqp@"));
}

// Presentations written through the library: creation, rewriting (also
// of scrambled ones) and replacing the preview.
class PresentationWritingTest : public PresentationLibraryTest {
 protected:
  // The base fixture is built before library_, so the user folders are already redirected when the
  // library is loaded and writes its first file.
  void SetUp() override {
    library_.ReloadLibrary();
    PresentationFile::Narration narration;
    narration.narrationName = "Tour";
    narration.narrationRecording.Write("packets", 7);
    // The answer is the path below the program data folder, kept for the calls that take a path;
    // others take the bare name Heart.vqp.
    created_ = library_.CreatePresentationFile("Heart", "Author", "About the heart", 99, {{"Heart", "h", ""}}, {},
                                               {PresentationFile::NarrationItem}, {narration}, {});
  }
  // Reads the disk anew on each call, always at the top-level place, so it would give an empty
  // string once the presentation is filed in a folder.
  std::string OnDisk() const { return Read(ProgramData() / "presentation/Heart.vqp"); }

  PresentationLibrary library_;
  path created_;
};

TEST_F(PresentationWritingTest, ANewPresentationIsListedAndReadsBackWhole) {
  EXPECT_EQ(created_, path("presentation/Heart.vqp"));
  EXPECT_THAT(Names(library_), ElementsAre("Heart.vqp@"));
  const PresentationFile back = library_.GetPresentationFile("Heart.vqp");
  EXPECT_EQ(back.header.formatVersion, 5);
  EXPECT_EQ(back.header.minBuildNumber, 99u);
  EXPECT_EQ(back.header.author, "Author");
  EXPECT_THAT(back.header.creationDateString, testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));
  ASSERT_EQ(back.narrations.size(), 1u);
  EXPECT_EQ(back.narrations[0].narrationName, "Tour");
  EXPECT_EQ(back.projects[0].hash, "h");
  // An unknown name gives an empty record and no exception, so callers have to look at the record
  // to notice.
  EXPECT_TRUE(library_.GetPresentationFile("heart.vqp").header.title.empty()) << "names are exact";

  // Writing it again replaces the file and lists it once.
  library_.CreatePresentationFile("Heart", "Other", "", 99, {}, {}, {}, {}, {});
  EXPECT_THAT(Names(library_), ElementsAre("Heart.vqp@"));
  EXPECT_EQ(library_.GetPresentationFile("Heart.vqp").header.author, "Other");

  // A title is a file name only after sanitising.
  const path climbing = library_.CreatePresentationFile("../../Evil", "", "", 1, {}, {}, {}, {}, {});
  // The title is made into a single file name, so the result stays directly in the presentation
  // folder however many steps up the title asks for.
  EXPECT_EQ(climbing.parent_path(), path("presentation"));
  EXPECT_TRUE(fs::exists(ProgramData() / climbing));
  EXPECT_FALSE(fs::exists(ProgramData().parent_path() / "Evil.vqp"));

  // A presentation of that name filed in a folder is not replaced.
  library_.ChangeFileLocation("Heart.vqp", "Lectures");
  // The empty path says that nothing was written. File names are unique across folders, so a
  // second Heart.vqp at the top would leave two files for one name.
  EXPECT_EQ(library_.CreatePresentationFile("Heart", "Third", "", 1, {}, {}, {}, {}, {}), path());
  EXPECT_EQ(library_.GetPresentationFile("Heart.vqp").header.author, "Other");
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation/Heart.vqp"));
}

// Made safe, an empty title became "_": a presentation listed as _.vqp, a
// name nobody gave.
TEST_F(PresentationWritingTest, AnEmptyTitleIsRefusedInOneLineAndNothingIsWrittenOrListed) {
  // A capture of its own, so that the count of error lines below does not include lines logged
  // during SetUp.
  testing_support::LogCapture log;
  EXPECT_EQ(library_.CreatePresentationFile("", "Author", "", 1, {}, {}, {}, {}, {}), path());
  const std::string text = log.Text();
  const std::string refusal = "E: The presentation was not written: no title was given";
  EXPECT_NE(text.find(refusal), std::string::npos) << text;
  // The first and the last "E: " are at the same place, so just one error was logged, and the
  // check above has found it.
  EXPECT_EQ(text.find("E: "), text.rfind("E: ")) << "one line: " << text;
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation/_.vqp"));
  EXPECT_THAT(Names(library_), ElementsAre("Heart.vqp@"));

  // An update of a record without a title is no update of the one titled "_".
  ASSERT_NE(library_.CreatePresentationFile("_", "Author", "Kept", 1, {}, {}, {}, {}, {}), path());
  PresentationFile untitled = library_.GetPresentationFile("_.vqp");
  untitled.header.title.clear();
  untitled.header.description = "Overwritten";
  library_.UpdatePresentationFile(untitled);
  EXPECT_TRUE(log.Contains("E: The presentation was not updated: it has no title")) << log.Text();
  EXPECT_EQ(library_.GetPresentationFile("_.vqp").header.description, "Kept");
}

TEST_F(PresentationWritingTest, UpdatesRewriteInPlaceAndAScrambledRecordStaysScrambled) {
  PresentationFile record = library_.GetPresentationFile("Heart.vqp");
  record.header.description = "Revised";
  // The file to replace is found by the record's title, so no path is passed along.
  library_.UpdatePresentationFile(record);
  EXPECT_EQ(library_.GetPresentationFile("Heart.vqp").header.description, "Revised");
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation/Heart.vqp.tmp"));

  // Changing the title does not rename the presentation: the update looks for Lung.vqp, finds no
  // entry and writes nothing.
  record.header.title = "Lung";
  library_.UpdatePresentationFile(record);
  EXPECT_TRUE(log_.Contains("Attempted to update presentation that does not exist: Lung.vqp"));
  EXPECT_FALSE(fs::exists(ProgramData() / "presentation/Lung.vqp"));

  library_.SetEncryptionKey("secret");
  ASSERT_TRUE(library_.EncryptPresentationFile("Heart.vqp"));
  PresentationFile scrambled = library_.GetPresentationFile("Heart.vqp");
  // The record remembers that its file was encrypted, and this flag makes the update seal the body
  // again.
  EXPECT_TRUE(scrambled.header.IsEncrypted());
  scrambled.header.description = "Scrambled again";
  library_.UpdatePresentationFile(scrambled);
  EXPECT_EQ(static_cast<uint8_t>(OnDisk()[1]) & 0x80, 0x80);
  // "packets" is the recording from SetUp, stored as plain bytes in an unencrypted file, so
  // finding it would mean that the body was written in the clear.
  EXPECT_EQ(OnDisk().find("packets"), std::string::npos) << "the body is not in the clear";
  const PresentationFile back = library_.GetPresentationFile("Heart.vqp");
  EXPECT_EQ(back.header.description, "Scrambled again");
  ASSERT_EQ(back.narrations.size(), 1u);

  // Without the key the update is refused rather than written plain.
  const std::string before = OnDisk();
  library_.SetEncryptionKey("");
  scrambled.header.description = "Plain under the bit";
  library_.UpdatePresentationFile(scrambled);
  EXPECT_TRUE(log_.Contains("Cannot update encrypted presentation Heart.vqp without key."));
  // Had the update gone ahead, the flag would have stood over a plain body, which no later read
  // could open as a sealed one.
  EXPECT_EQ(OnDisk(), before);
  // Although the header is in the clear, the record comes back without its title, so an encrypted
  // file that cannot be opened looks like an empty one to the caller.
  EXPECT_TRUE(library_.GetPresentationFile("Heart.vqp").header.title.empty());
  EXPECT_TRUE(log_.Contains("Cannot open encrypted presentation Heart.vqp without key."));
}

// What the earlier form lost: under one key every file had the same
// keystream, so one known file decrypted any other, and a changed byte
// went unnoticed.
TEST_F(PresentationWritingTest, SealedFilesUnderOneKeyShareNoKeystreamAndRefuseAnyChangeOrAWrongKey) {
  PresentationFile::Narration answers;
  answers.narrationName = "Tour";
  answers.narrationRecording.Write("exam answers: 1b 2c 3a 4d", 25);
  // The title has five letters like "Heart" and the author and description are the same, so both
  // headers are equally long and the bodies can be compared position by position.
  library_.CreatePresentationFile("Lungs", "Author", "About the heart", 99, {{"Heart", "h", ""}}, {},
                                  {PresentationFile::NarrationItem}, {answers}, {});
  // Both plain forms are read before the encryption replaces the files; they serve as the known
  // text and as the answer to compare with.
  const std::string plainKnown = OnDisk();
  const std::string plainSecret = Read(ProgramData() / "presentation/Lungs.vqp");
  library_.SetEncryptionKey("secret");
  ASSERT_TRUE(library_.EncryptPresentationFile("Heart.vqp"));
  ASSERT_TRUE(library_.EncryptPresentationFile("Lungs.vqp"));
  const std::string known = OnDisk();
  const std::string secret = Read(ProgramData() / "presentation/Lungs.vqp");

  // The known file's plain text and both sealed bodies give back nothing
  // of the other's plain text beyond chance (1 byte in 256).
  const size_t bodyStart = BodyStart(plainKnown);
  ASSERT_EQ(BodyStart(plainSecret), bodyStart);
  // Behind the header come the mark (8), the salt (16) and the nonce (24), so the sealed bytes
  // begin 48 further on.
  const size_t sealedStart = bodyStart + 8 + 16 + 24;
  size_t revealed = 0;
  // The shorter of the two bodies sets the range, which keeps the index inside both files.
  const size_t bodyBytes = std::min(plainKnown.size(), plainSecret.size()) - bodyStart;
  for (size_t i = 0; i < bodyBytes; ++i) {
    // With one keystream the key would cancel out. For plain bytes 0x41 and 0x42 under a key byte
    // 0x10 the sealed ones are 0x51 and 0x52, and 0x41 ^ 0x51 ^ 0x52 gives 0x42, the other file's
    // byte.
    const char guess = static_cast<char>(plainKnown[bodyStart + i] ^ known[sealedStart + i] ^ secret[sealedStart + i]);
    revealed += guess == plainSecret[bodyStart + i];
  }
  // The limit is sixteen times what chance gives, so a lucky run stays below it, while a shared
  // keystream would reveal nearly the whole range.
  EXPECT_LT(revealed, bodyBytes / 16) << "of " << bodyBytes;
  EXPECT_EQ(library_.GetPresentationFile("Lungs.vqp").narrations.at(0).narrationRecording.GetSize(), 25u);

  // One flipped byte anywhere (the title, the description, salt, nonce,
  // body, tag) is refused.
  for (const size_t at : {size_t{10}, bodyStart - 1, bodyStart + 8, bodyStart + 30, sealedStart + 3, known.size() - 1}) {
    SCOPED_TRACE(at);
    std::string changed = known;
    // XOR with 1 flips the lowest bit, so the byte differs from before whatever its value was.
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    Make("presentation/Heart.vqp", changed);
    EXPECT_TRUE(library_.GetPresentationFile("Heart.vqp").narrations.empty());
    EXPECT_TRUE(log_.Contains("the key is wrong or the encrypted presentation was changed")) << log_.Text();
  }
  Make("presentation/Heart.vqp", known);
  // The untouched bytes open again, so the refusals above came from the changes and not from the
  // key or the library's state.
  ASSERT_EQ(library_.GetPresentationFile("Heart.vqp").narrations.size(), 1u);
  // Differs from the right key in the case of one letter, which has to be as wrong as any other
  // key.
  library_.SetEncryptionKey("secreT");
  EXPECT_TRUE(library_.GetPresentationFile("Heart.vqp").narrations.empty());
}

TEST_F(PresentationWritingTest, ANewPreviewReplacesTheOldOneAndKeepsTheRest) {
  // The whole file is rewritten for a new preview, so the checks below look at the description and
  // the recording as well.
  library_.SetThumbnailImage(created_, Filled(Raster::RGB8, 77));
  const Raster thumbnail = library_.GetThumbnailImage(created_);
  ASSERT_TRUE(thumbnail.Valid());
  EXPECT_EQ(thumbnail.GetData()[0], 77);
  const PresentationFile back = library_.GetPresentationFile("Heart.vqp");
  EXPECT_EQ(back.header.description, "About the heart");
  ASSERT_EQ(back.narrations.size(), 1u);
  std::string recording(back.narrations[0].narrationRecording.GetPointerConst(),
                        back.narrations[0].narrationRecording.GetSize());
  EXPECT_EQ(recording, "packets");

  library_.SetEncryptionKey("secret");
  ASSERT_TRUE(library_.EncryptPresentationFile("Heart.vqp"));
  const std::string scrambled = OnDisk();
  // The key is set at this point, so it is not a missing key that stops the call: an encrypted
  // presentation is left as it is in either case.
  library_.SetThumbnailImage(created_, Filled(Raster::RGB8, 5));
  EXPECT_TRUE(log_.Contains("Cannot change thumbnail of encrypted project."));
  EXPECT_EQ(OnDisk(), scrambled);
}

// A presentation the disk will not delete (a folder without write rights)
// stays listed: the list never hides a file that is still there.
TEST_F(PresentationWritingTest, APresentationThatCannotBeDeletedStaysListed) {
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // Fails one removal of this very file; the second attempt, behind the block, meets the plain
    // disk.
    faults.FailNthOn(testing_support::FaultStorage::Operation::kRemove, 1, ProgramData() / created_, EACCES);
    library_.RemoveFile(created_);
  }
  // Entry and file are checked together: dropping the entry first would hide a file that still
  // takes up its name.
  EXPECT_TRUE(library_.HasFile("Heart.vqp"));
  EXPECT_TRUE(fs::exists(ProgramData() / created_));
  EXPECT_TRUE(log_.Contains("The presentation presentation/Heart.vqp could not be deleted: " +
                            std::string(std::strerror(EACCES))))
      << log_.Text();
  library_.RemoveFile(created_);
  EXPECT_FALSE(library_.HasFile("Heart.vqp"));
  EXPECT_FALSE(fs::exists(ProgramData() / created_));
}

TEST_F(PresentationWritingTest, DamagedFilesGiveEmptyRecordsAndAreLeftAlone) {
  const std::string whole = OnDisk();
  // Nine bytes end inside the title's length, so not even the header can be read and the record
  // stays empty.
  Make("presentation/Heart.vqp", whole.substr(0, 9));
  EXPECT_TRUE(library_.GetPresentationFile("Heart.vqp").header.title.empty());
  EXPECT_TRUE(log_.Contains("Failed to open the presentation \"Heart.vqp\" because its file is corrupt"));
  library_.SetThumbnailImage(created_, Filled(Raster::RGB8, 5));
  EXPECT_TRUE(log_.Contains("Unable to set the thumbnail for presentation \"Heart.vqp\""));
  // A preview cannot be exchanged without reading the rest of the file, so the call gives up
  // before it writes and the damaged bytes stay for a rescue.
  EXPECT_EQ(OnDisk(), whole.substr(0, 9));

  Make("presentation/Heart.vqp", whole.substr(0, whole.size() - 2));
  // Two bytes missing at the end spare the header, and the part read before the break is handed
  // out. A title in the record is therefore no proof that the file was whole.
  EXPECT_EQ(library_.GetPresentationFile("Heart.vqp").header.title, "Heart") << "as far as it was read";
}

}  // namespace
