/*
 * Checks the zip writer from two sides: by decoding the records it lays down at computed offsets,
 * and by reading its archives back with the zip reader. Contents must survive each supported mix
 * of method, scrambling and writing in parts. Other tests cover the outer cases: no entries, empty
 * files, more entries than 16 bits can count, and names beyond ASCII. Failures must surface too,
 * so refused methods, outputs that stop taking bytes and a cancelled entry are checked for what
 * they return and what they leave in the archive.
 */
#include "nqframework/nqfilesystem/nqzipwriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/zipformat.h"
#include "nqframework/nqfilesystem/ziptestsupport.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using NQ::FileHandle;
using NQ::ZipReader;
using NQ::ZipWriter;
using testing_support::LogCapture;
using testing_support::TempFolder;
using ziptest::BuildArchive;
using ziptest::Bytes;
using ziptest::HandleOver;
using ziptest::SampleData;

constexpr char kPassword[] = "RoundTripPassword";
constexpr size_t kThreeMiB = 3 * 1024 * 1024;

// The offset must lie within the bytes, since the length left is found by subtracting it. EXPECT
// is used because ASSERT cannot leave a function that returns a value; a failed decode is
// therefore recorded and the test goes on with the record as it is.
template <class Record> Record DecodeAt(const std::string& bytes, size_t offset) {
  Record record;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_TRUE(NQ::ZipFormat::DecodeRecord(std::span<const uint8_t>(data + offset, bytes.size() - offset),
                                          record));
  return record;
}

struct RoundTripCase {
  int method;
  bool scramble;
  bool inParts;
};

// The name must be unique and made of letters and digits: method 8 with both flags set gives
// "Method8ScrambledInParts".
std::string CaseName(const testing::TestParamInfo<RoundTripCase>& info) {
  return "Method" + std::to_string(info.param.method) + (info.param.scramble ? "Scrambled" : "Plain") +
         (info.param.inParts ? "InParts" : "Whole");
}

class ZipRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ZipRoundTripTest, ContentsComeBackThroughOpenFileAndUnzipTo) {
  const RoundTripCase c = GetParam();
  // Three pieces of 1 MiB, so the variants in parts cross a piece boundary twice.
  const std::string data = SampleData(kThreeMiB);
  bool closed = false;
  const std::string archive = BuildArchive(
      [&](ZipWriter& writer) {
        EXPECT_TRUE(writer.AddDirectory("folder/", c.scramble));
        EXPECT_TRUE(c.inParts ? writer.AddFileInParts("folder/data.bin", HandleOver(data), c.method,
                                                      c.scramble)
                              : writer.AddFile("folder/data.bin", HandleOver(data), c.method, c.scramble));
      },
      kPassword, &closed);
  EXPECT_TRUE(closed);

  // The reader needs the same password as the writer, also for the plain variants, where it must
  // do no harm.
  ZipReader reader(HandleOver(archive, "archive.zip"), kPassword);
  EXPECT_TRUE(reader.IsValid());
  const FileHandle entry = reader.OpenFile("folder/data.bin");
  ASSERT_TRUE(entry.Valid());
  // An opened entry carries its name in the archive as its path.
  EXPECT_EQ(entry.GetPath(), "folder/data.bin");
  EXPECT_TRUE(Bytes(entry) == data);

  TempFolder target;
  reader.UnzipTo(target.Path());
  EXPECT_TRUE(target.ReadFile("folder/data.bin") == data);
}

INSTANTIATE_TEST_SUITE_P(
    MethodsScramblingAndParts, ZipRoundTripTest,
    testing::Values(RoundTripCase{0, false, false}, RoundTripCase{0, true, false},
                    RoundTripCase{8, false, false}, RoundTripCase{8, true, false},
                    RoundTripCase{30, false, false}, RoundTripCase{30, true, false},
                    RoundTripCase{0, false, true}, RoundTripCase{0, true, true},
                    RoundTripCase{8, false, true}, RoundTripCase{8, true, true}),
    CaseName);

TEST(ZipWriterTest, AnEmptyArchiveIsTheThreeEndRecordsAndReadsAsInvalid) {
  const std::string archive = BuildArchive([](ZipWriter&) {});
  // The three records take 56 + 20 + 22 = 98 bytes, which also gives the offsets 0, 56 and 76 used
  // below.
  ASSERT_EQ(archive.size(), 98u);
  const auto end64 = DecodeAt<NQ::ZIP64EndOfCD>(archive, 0);
  EXPECT_EQ(end64.Sig, NQ::END_OF_CENTRAL_DIRECTORY_64_SIGN);
  // The record's size leaves out its own signature and size field: 56 - 4 - 8 = 44.
  EXPECT_EQ(end64.SizeOfEOCD, 44u);
  EXPECT_EQ(end64.TotalNbRecords, 0u);
  const auto locator = DecodeAt<NQ::ZIP64EndOfCDLocator>(archive, 56);
  EXPECT_EQ(locator.Sig, NQ::END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN);
  EXPECT_EQ(locator.OffsetOfEndCD, 0u);
  EXPECT_EQ(locator.TotalNbDisks, 1u);
  const auto end = DecodeAt<NQ::ZIPEndOfCD>(archive, 76);
  EXPECT_EQ(end.Sig, NQ::END_OF_CENTRAL_DIRECTORY_SIGN);
  // The largest 32-bit value sends a reader to the ZIP64 record for the real offset.
  EXPECT_EQ(end.OffsetOfStartCD, 0xFFFFFFFFu);

  ZipReader reader(HandleOver(archive));
  // The archive begins with an end record and not with a local header, which the reader asks for.
  EXPECT_FALSE(reader.IsValid());
  EXPECT_TRUE(reader.GetEntries().empty());
}

TEST(ZipWriterTest, FileEntriesCarryZip64SizesAndOffsets) {
  const std::string data = "0123456789";
  const std::string archive = BuildArchive([&](ZipWriter& writer) {
    writer.AddDirectory("d/");
    writer.AddFile("d/x.txt", HandleOver(data), 0);
  });
  // Folder: 30 + 2 bytes; file: 30 + 7 + 20 + 10 bytes; then the directory.
  const auto folder = DecodeAt<NQ::ZIPFileHeader>(archive, 0);
  EXPECT_EQ(folder.ExtraFieldLength, 0u);
  EXPECT_EQ(folder.CompressedSize, 0u);
  const auto file = DecodeAt<NQ::ZIPFileHeader>(archive, 32);
  EXPECT_EQ(file.VersionToExtract, 45u);
  EXPECT_EQ(file.CompressedSize, 0xFFFFFFFFu);
  EXPECT_EQ(file.ExtraFieldLength, 20u);
  // At 69, after the folder's 32 bytes, the file's fixed header and its 7-byte name. The real
  // sizes stand here because the 32-bit size field holds just the marker.
  const auto sizes = DecodeAt<NQ::ZIPFileExtendedInformationExtraField>(archive, 32 + 30 + 7);
  EXPECT_EQ(sizes.UncompressedSize, 10u);
  EXPECT_EQ(sizes.CompressedSize, 10u);
  const size_t directory = 32 + 67;
  // The directory starts at 99 with the folder's record: 46 fixed bytes, a 2-byte name and a
  // 28-byte ZIP64 field, 76 in total. The file's record thus starts at 175. Unlike its local
  // header, the folder's central record does carry the extra field.
  const auto central = DecodeAt<NQ::ZIPCDFileHeader>(archive, directory + 46 + 2 + 28);
  EXPECT_EQ(central.Sig, NQ::CENTRAL_DIRECTORY_FILE_HEADER);
  EXPECT_EQ(central.Offset, 0xFFFFFFFFu);
  EXPECT_EQ(central.VersionMadeBy, 62u);
  const auto central64 =
      DecodeAt<NQ::ZIPFileCDExtendedInformationExtraField>(archive, directory + 76 + 46 + 7);
  // Leads back to the file's local header, right behind the folder's 32 bytes.
  EXPECT_EQ(central64.Offset, 32u);
  // The file's central record takes 46 + 7 + 28 = 81 bytes, so the end record begins at 99 + 76 +
  // 81 = 256.
  const auto end64 = DecodeAt<NQ::ZIP64EndOfCD>(archive, directory + 76 + 81);
  EXPECT_EQ(end64.OffsetOfStartCD, directory);
  EXPECT_EQ(end64.SizeOfCD, 76u + 81u);
  EXPECT_EQ(end64.TotalNbRecords, 2u);
}

TEST(ZipWriterTest, EmptyFilesReadBackEmptyForEveryMethod) {
  const std::string archive = BuildArchive([](ZipWriter& writer) {
    writer.AddFile("lz4.bin", HandleOver(""), 30);
    writer.AddFile("deflate.bin", HandleOver(""), 8);
    writer.AddFileInParts("parts.bin", HandleOver(""), 8, true);
  });
  ZipReader reader(HandleOver(archive));
  // An empty file adds no bytes at all with this method, so the reader must take a length of zero
  // as an empty file and not as a stream that fails to decode.
  EXPECT_EQ(reader.GetEntry("lz4.bin")->compressedSize, 0u);
  for (const char* name : {"lz4.bin", "deflate.bin", "parts.bin"}) {
    const FileHandle entry = reader.OpenFile(name);
    EXPECT_TRUE(entry.Valid()) << name;
    EXPECT_EQ(entry.GetSize(), 0u) << name;
  }
}

TEST(ZipWriterTest, UnsupportedMethodsAreRefusedWithoutWriting) {
  LogCapture log;
  const std::string empty = BuildArchive([](ZipWriter&) {});
  const std::string archive = BuildArchive([](ZipWriter& writer) {
    EXPECT_FALSE(writer.AddFile("a.bin", HandleOver("abc"), 5));
    // Method 30 is accepted for whole files; it is the writing in parts that rules it out.
    EXPECT_FALSE(writer.AddFileInParts("b.bin", HandleOver("abc"), 30, false));
  });
  // Equality with an empty archive shows that a refused entry leaves neither local bytes nor a
  // record in the directory.
  EXPECT_EQ(archive, empty);
  EXPECT_TRUE(log.Contains("file has unsupported compression method. a.bin"));
}

TEST(ZipWriterTest, CloseReportsAnOutputThatRefusesWrites) {
  LogCapture log;
  // A fixed-size memory file takes the first header and refuses the rest.
  FileHandle out(new NQ::MemoryFile(nullptr, 40), "full.zip");
  ZipWriter writer(out);
  EXPECT_FALSE(writer.AddFile("x.txt", HandleOver("data"), 0));
  // The write failed earlier, during AddFile, and Close must still report it.
  EXPECT_FALSE(writer.Close());
  EXPECT_TRUE(log.Contains("Cannot write zip file full.zip"));
}

// A disk file buffers: a small archive reaches the storage only when Close
// flushes it, and a full disk there must fail the archive.
TEST(ZipWriterTest, CloseReportsAFullDiskMetAtItsFlush) {
  LogCapture log;
  TempFolder folder;
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  // The disk file works through the current storage, so this scope puts the fault storage in its
  // way. The writer is declared later and is therefore gone before the scope ends.
  NQ::ScopedStorage scope(faults);
  ZipWriter writer(FileHandle(new NQ::DiskFile(folder / "small.zip", NQ::IFile::FILE_WRITE), "small.zip"));
  ASSERT_TRUE(writer.AddFile("x.txt", HandleOver("data"), 0));
  // Set after AddFile has succeeded, so the first write to fail is the one Close causes.
  faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(faults.GetCount(testing_support::FaultStorage::Operation::kWrite), 1u);
  EXPECT_TRUE(log.Contains(std::string("Cannot write zip file small.zip: ") + std::strerror(ENOSPC))) << log.Text();
}

TEST(ZipWriterTest, ProgressCoversEachPieceAndCancelAbandonsOnlyThatEntry) {
  const std::string data = SampleData(kThreeMiB);
  std::vector<float> whole;
  std::vector<float> cancelled;
  std::atomic<bool> cancel{false};
  const std::string archive = BuildArchive([&](ZipWriter& writer) {
    EXPECT_TRUE(writer.AddFile("before.txt", HandleOver("first"), 8));
    // No cancel flag is passed here, so this entry runs to its end and reports after each of its
    // three pieces.
    EXPECT_TRUE(writer.AddFileInParts("whole.bin", HandleOver(data), 8, true,
                                      [&](float share) { whole.push_back(share); }));
    EXPECT_FALSE(writer.AddFileInParts("big.bin", HandleOver(data), 8, true,
                                       [&](float share) {
                                         cancelled.push_back(share);
                                         // Raised during the first report, so the entry is given
                                         // up after one piece and AddFileInParts returns false.
                                         // The writer must stay usable, as the next entry shows.
                                         cancel = true;
                                       },
                                       &cancel));
    EXPECT_TRUE(writer.AddFile("after.txt", HandleOver("second"), 0));
  });
  // Exact comparison works because each share is a quotient rounded once to float, the same as in
  // the expected values.
  EXPECT_EQ(whole, (std::vector<float>{1.0f / 3, 2.0f / 3, 1.0f}));
  EXPECT_EQ(cancelled, std::vector<float>{1.0f / 3});
  ZipReader reader(HandleOver(archive));
  EXPECT_TRUE(reader.IsValid());
  EXPECT_EQ(Bytes(reader.OpenFile("before.txt")), "first");
  EXPECT_EQ(Bytes(reader.OpenFile("after.txt")), "second");
  EXPECT_TRUE(Bytes(reader.OpenFile("whole.bin")) == data);
  EXPECT_FALSE(reader.FileExists("big.bin"));
  // before.txt, whole.bin and after.txt; the abandoned entry gets no record even though a piece of
  // it had been processed.
  EXPECT_EQ(reader.GetEntries().size(), 3u);
}

TEST(ZipWriterTest, MoreEntriesThanSixteenBitsHoldGoThroughZip64) {
  // Four more than 65536, so a count kept in 16 bits would wrap round to 4.
  constexpr int kCount = 65540;
  const std::string archive = BuildArchive([](ZipWriter& writer) {
    char name[16];
    for (int i = 0; i < kCount; ++i) {
      std::snprintf(name, sizeof(name), "f%05d", i);
      // Each file holds the low byte of its number as its one byte; for the last, 65539, that is
      // 3.
      writer.AddFile(name, HandleOver(std::string(1, static_cast<char>(i))), 0);
    }
  });
  ZipReader reader(HandleOver(archive));
  EXPECT_TRUE(reader.IsValid());
  EXPECT_EQ(reader.GetEntries().size(), static_cast<size_t>(kCount));
  EXPECT_EQ(Bytes(reader.OpenFile("f65539")), std::string(1, static_cast<char>(65539)));
}

TEST(ZipWriterTest, NamesBeyondAsciiComeBackUnchanged) {
  // The literal is split before the "d" because it is a hexadecimal digit and would otherwise be
  // read as part of the escape before it.
  const std::string name = "\xC5\x81\xC3\xB3" "d\xC5\xBA/\xD1\x80.txt";  // Łódź/р.txt
  const std::string folder = "\xC5\x81\xC3\xB3" "d\xC5\xBA/";
  const std::string archive = BuildArchive([&](ZipWriter& writer) {
    // The folder is the name up to its slash and must match it byte for byte, or the file would
    // find no folder in the tree.
    writer.AddDirectory(folder.c_str(), true);
    writer.AddFile(name, HandleOver("text"), 8, true);
  });
  ZipReader reader(HandleOver(archive));
  EXPECT_EQ(Bytes(reader.OpenFile(name.c_str())), "text");
}

}  // namespace
