// The presentation record in memory and in its file layouts.
#include "datalibraries/presentationfile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/rasterrecord.h"

namespace {

using Item = PresentationFile::PresentationItemType;

// Builds presentation records in memory, writes them in layout versions 1 to 5 and reads them
// back, checking which fields each layout keeps. The helpers make small embedded files with
// recognisable contents, and MakeRecord assembles them into a record whose fields are filled
// whatever version is asked for, so a missing field after RoundTrip is due to the layout. Other
// tests cover the version word with its flag bit, files that break off or hold a bad count, and
// how copies of a record share their embedded files.
NQ::FileHandle Holding(const std::string& bytes) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  file.Write(bytes.data(), bytes.size());
  file.Seek(0);
  return file;
}

// An invalid handle gives the same empty string as an empty file, so a version that does not store
// a field can be compared without asking which of the two came back.
std::string Bytes(const NQ::FileHandle& file) {
  if (!file.Valid()) return std::string();
  return std::string(file.GetPointerConst(), file.GetSize());
}

Raster Image(uint8_t fill) {
  Raster image = Raster::ConstructEmpty(Raster::RGB8, {2, 2, 1});
  // 2 * 2 * 1 voxels at three bytes each for RGB8 make the 12 bytes filled here.
  std::fill(image.GetData(), image.GetData() + 12, fill);
  return image;
}

// A narration keeps its thumbnail as an embedded file holding a raster record, not as a Raster, so
// the image is serialised first.
NQ::FileHandle RasterFile(uint8_t fill) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(file);
  NQSerialisation::WriteRaster(s, Image(fill));
  file.Seek(0);
  return file;
}

// The name and the fill value mark the narration's fields: "second" with 2 gets duration 2, index
// offset 2 and pictures of 2s, so a mix-up between two narrations shows.
PresentationFile::Narration MakeNarration(const std::string& name, uint8_t fill) {
  PresentationFile::Narration narration;
  narration.narrationName = name;
  narration.narrationDurationSeconds = fill;
  narration.narrationRecording = Holding("packets of " + name);
  narration.narrationThumbnail = RasterFile(fill);
  narration.narrationAudioTrack = Holding("audio of " + name);
  narration.narrationIndex[0.5].state.ResetToDefaults();
  narration.narrationIndex[0.5].fileOffset = fill;
  narration.seekThumbnails[1.0] = Image(fill);
  narration.narrationFormatVersion = 5;
  return narration;
}

// The narrations keep their own version 5 whatever formatVersion says; the two numbers are
// separate.
PresentationFile MakeRecord(uint16_t formatVersion) {
  PresentationFile record;
  record.header.formatVersion = formatVersion;
  record.header.minBuildNumber = 1234;
  record.header.title = "Heart";
  record.header.author = "A. Author";
  record.header.creationDateString = "2024-03-05T14:07:09Z";
  record.header.description = "The chambers";
  record.tags = {"anatomy", "cardiology"};
  record.preview = RasterFile(3);
  // The second project has an empty url, so a string of length zero passes through the layout too.
  record.projects = {{"Heart", "hash1", "url1"}, {"Lung", "hash2", ""}};
  PresentationFile::SupplementaryFile slide;
  slide.name = "slide.png";
  slide.format = PresentationFile::PNG;
  slide.file = Holding("png bytes");
  record.files = {slide};
  record.narrations = {MakeNarration("first", 1), MakeNarration("second", 2)};
  LearningModuleRecord module;
  module.name = "Quiz";
  record.learningModules = {module};
  // Must agree with the lists above: two narration items and one module item, each taking the next
  // element of its own list.
  record.presentationOrder = {Item::NarrationItem, Item::LearningModuleItem, Item::NarrationItem};
  return record;
}

// Written, then read into a fresh record; the whole file must be consumed.
PresentationFile RoundTrip(const PresentationFile& record) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::WritePresentationFile(file, record);
  file.Seek(0);
  PresentationFile back;
  NQSerialisation::ReadPresentationFile(file, back);
  // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
  // function that returns a record.
  EXPECT_EQ(file.Tell(), file.GetSize());
  return back;
}

TEST(PresentationFileTest, ACurrentRecordComesBackWhole) {
  const PresentationFile back = RoundTrip(MakeRecord(5));
  EXPECT_EQ(back.header.formatVersion, 5);
  EXPECT_EQ(back.header.minBuildNumber, 1234u);
  EXPECT_EQ(back.header.title, "Heart");
  EXPECT_EQ(back.header.author, "A. Author");
  EXPECT_EQ(back.header.creationDateString, "2024-03-05T14:07:09Z");
  EXPECT_EQ(back.header.description, "The chambers");
  EXPECT_EQ(back.tags, (std::vector<std::string>{"anatomy", "cardiology"}));
  // The embedded file is compared byte for byte with a freshly built one, which holds the same
  // raster record.
  EXPECT_EQ(Bytes(back.preview), Bytes(RasterFile(3)));
  ASSERT_EQ(back.projects.size(), 2u);
  EXPECT_EQ(back.projects[1].name, "Lung");
  EXPECT_EQ(back.projects[0].url, "url1");
  ASSERT_EQ(back.files.size(), 1u);
  EXPECT_EQ(back.files[0].format, PresentationFile::PNG);
  EXPECT_EQ(Bytes(back.files[0].file), "png bytes");
  ASSERT_EQ(back.narrations.size(), 2u);
  // Each narration has its own embedded files.
  EXPECT_EQ(Bytes(back.narrations[0].narrationRecording), "packets of first");
  EXPECT_EQ(Bytes(back.narrations[1].narrationRecording), "packets of second");
  EXPECT_EQ(Bytes(back.narrations[1].narrationAudioTrack), "audio of second");
  EXPECT_EQ(back.narrations[1].narrationDurationSeconds, 2);
  EXPECT_EQ(back.narrations[1].narrationFormatVersion, 5);
  ASSERT_EQ(back.narrations[1].narrationIndex.count(0.5), 1u);
  EXPECT_EQ(back.narrations[1].narrationIndex.at(0.5).fileOffset, 2u);
  EXPECT_EQ(back.narrations[1].GetRaster().GetData()[0], 2);
  // Index 11 is the last of the 12 bytes, and 1 is the fill of the first narration, so the picture
  // came back whole and to its owner.
  EXPECT_EQ(back.narrations[0].seekThumbnails.at(1.0).GetData()[11], 1);
  ASSERT_EQ(back.learningModules.size(), 1u);
  EXPECT_EQ(back.learningModules[0].name, "Quiz");
  EXPECT_EQ(back.presentationOrder,
            (std::vector<Item>{Item::NarrationItem, Item::LearningModuleItem, Item::NarrationItem}));
}

TEST(PresentationFileTest, EachLayoutVersionCarriesItsOwnFields) {
  // A flag tells whether the layout of that version carries the field. 0x8004 is version 4 with
  // bit 15 set: the layout follows the low bits, and the writer does not scramble the body for the
  // bit, as the record reads back here without a key.
  const struct {
    uint16_t version;
    bool thumbnail, modules, audioAndIndex;
  } cases[] = {
      {1, false, false, false}, {2, true, false, false}, {3, true, true, false},
      {4, true, true, true},    {5, true, true, true},   {0x8004, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const PresentationFile back = RoundTrip(MakeRecord(c.version));
    EXPECT_EQ(back.header.formatVersion, c.version);
    ASSERT_EQ(back.narrations.size(), 2u);
    const PresentationFile::Narration& narration = back.narrations[0];
    EXPECT_EQ(Bytes(narration.narrationRecording), "packets of first");
    EXPECT_EQ(narration.GetRaster().Valid(), c.thumbnail);
    EXPECT_EQ(back.learningModules.size(), c.modules ? 1u : 0u);
    EXPECT_EQ(back.presentationOrder.size(), c.modules ? 3u : 0u);
    EXPECT_EQ(Bytes(narration.narrationAudioTrack), c.audioAndIndex ? "audio of first" : "");
    EXPECT_EQ(narration.narrationIndex.size(), c.audioAndIndex ? 1u : 0u);
    EXPECT_EQ(narration.seekThumbnails.size(), c.audioAndIndex ? 1u : 0u);
    // The narration's own version is stored from layout 4 on; before that it comes back as 1, the
    // value of a fresh narration.
    EXPECT_EQ(narration.narrationFormatVersion, c.audioAndIndex ? 5 : 1);
  }
}

// 0x8005 is bit 15 plus 5. Clearing and setting the flag must leave the 5 alone, or a layout would
// be chosen for the wrong version.
TEST(PresentationFileTest, TheScrambledBitIsNotPartOfTheVersion) {
  PresentationFile::PresentationFileHeader header;
  header.formatVersion = 0x8005;
  EXPECT_EQ(header.GetVersion(), 5);
  EXPECT_TRUE(header.IsEncrypted());
  header.SetEncrypted(false);
  EXPECT_EQ(header.formatVersion, 5);
  header.SetEncrypted(true);
  EXPECT_EQ(header.formatVersion, 0x8005);
}

TEST(PresentationFileTest, ACutFileThrowsAndKeepsWhatWasReadBefore) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::WritePresentationFile(file, MakeRecord(5));
  const std::string whole = Bytes(file);
  // Without its last three bytes the file breaks off behind the narrations, so the reader has
  // filled them into the caller's record by the time it throws.
  const NQ::FileHandle cut = Holding(whole.substr(0, whole.size() - 3));
  PresentationFile back;
  EXPECT_THROW(NQSerialisation::ReadPresentationFile(cut, back), std::runtime_error);
  EXPECT_EQ(back.header.title, "Heart");
  EXPECT_EQ(back.narrations.size(), 2u);

  // A negative count is refused rather than taken as a size.
  NQ::FileHandle negative(new NQ::MemoryFileAppenable());
  PresentationFile empty = MakeRecord(5);
  empty.tags.clear();
  // Builds the start of a file by hand: the header, then -1 where the tag count belongs. Taken as
  // an unsigned size it would ask for a huge list.
  NQSerialisation::SerialisePresentationHeader(negative, empty.header);
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(negative);
  NQSerialisation::WriteInt(s, -1);
  negative.Seek(0);
  PresentationFile refused;
  EXPECT_THROW(NQSerialisation::ReadPresentationFile(negative, refused), std::runtime_error);
}

TEST(PresentationFileTest, CopiesShareEmbeddedFilesAndAnEmptyThumbnailIsAnEmptyRaster) {
  PresentationFile record;
  EXPECT_TRUE(record.preview.Valid());
  EXPECT_EQ(record.preview.GetSize(), 0u);
  record.preview = Holding("preview");
  // Copying a record copies handles, not bytes: the copy and the original have one file and one
  // read position. Code that reads through a copy therefore has to seek first.
  PresentationFile copy = record;
  copy.preview.Seek(3);
  EXPECT_EQ(record.preview.Tell(), 3u);

  const PresentationFile::Narration fresh;
  EXPECT_FALSE(fresh.GetRaster().Valid());
  EXPECT_EQ(fresh.narrationFormatVersion, 1);
  const PresentationFile::Narration shown = MakeNarration("x", 9);
  // GetRaster must not depend on where the position was left: from 5 it still reads the whole
  // picture, and it leaves the position at 0.
  shown.narrationThumbnail.Seek(5);
  EXPECT_EQ(shown.GetRaster().GetData()[0], 9);
  EXPECT_EQ(shown.narrationThumbnail.Tell(), 0u);
}

}  // namespace
