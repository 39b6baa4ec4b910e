/*
 * Checks how the zip reader lists, opens and extracts entries, and how it behaves when an archive
 * is damaged, hostile or made by another tool. Most archives are built in memory with the
 * project's own writer, and some are then altered byte by byte before a reader is made over them.
 * Log capture starts before the reader, because a reader already logs while it takes in the
 * archive. The last two tests exchange archives on disk with Python and the system's unzip, and
 * skip themselves where the tool is missing.
 */
#include "nqframework/nqfilesystem/nqzipreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <thread>

#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "nqframework/nqfilesystem/ziptestsupport.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

namespace fs = boost::filesystem;
using NQ::FileHandle;
using NQ::ZipFileEntry;
using NQ::ZipReader;
using NQ::ZipWriter;
using testing_support::LogCapture;
using testing_support::TempFolder;
using ziptest::BuildArchive;
using ziptest::Bytes;
using ziptest::HandleOver;
using ziptest::SampleData;

FileHandle OnDisk(const fs::path& path) { return FileHandle(new NQ::DiskFile(path, NQ::IFile::FILE_READ), path); }

TEST(ZipReaderTest, FolderEntriesBuildTheTree) {
  LogCapture log;
  const std::string archive = BuildArchive([](ZipWriter& writer) {
    // The order of entries matters: a file joins the tree only if its folder's entry came earlier.
    // "c/" gets no entry, and "e/" gets a second one after its file.
    writer.AddDirectory("a/");
    writer.AddFile("a/b.txt", HandleOver("b"), 0);
    writer.AddFile("c/d.txt", HandleOver("d"), 0);
    writer.AddDirectory("e/");
    writer.AddFile("e/f.txt", HandleOver("f"), 0);
    writer.AddDirectory("e/");
  });
  ZipReader reader(HandleOver(archive));
  EXPECT_TRUE(reader.IsValid());
  EXPECT_TRUE(reader.FileExists("a/b.txt"));
  EXPECT_TRUE(reader.DirExists("a"));
  // The slash at the end makes no difference to a folder lookup.
  EXPECT_EQ(reader.GetDirectory("a/"), reader.GetDirectory("a"));
  ASSERT_NE(reader.GetDirectory(""), nullptr);
  // The two are "a" and "e"; the file c/d.txt does not bring "c" into being.
  EXPECT_EQ(reader.GetDirectory("")->m_subdirectories.size(), 2u);
  // A file whose folder has no entry is kept in the list but not in the tree.
  EXPECT_FALSE(reader.FileExists("c/d.txt"));
  // The list holds the three files, including the two the tree does not show, and no folder
  // entries.
  EXPECT_EQ(reader.GetEntries().size(), 3u);
  EXPECT_TRUE(log.Contains("Cannot add file to zip; directory not found"));
  // A repeated folder entry empties the folder.
  EXPECT_FALSE(reader.FileExists("e/f.txt"));
  EXPECT_TRUE(reader.DirExists("e"));
  EXPECT_FALSE(reader.OpenFile("missing.txt").Valid());
}

TEST(ZipReaderTest, ArchivesThatDoNotStartWithALocalHeaderAreInvalid) {
  for (const std::string& bytes : {std::string(), std::string("not a zip archive at all")}) {
    ZipReader reader(HandleOver(bytes));
    EXPECT_FALSE(reader.IsValid());
    EXPECT_TRUE(reader.GetEntries().empty());
  }
}

TEST(ZipReaderTest, ATrailingCommentHidesTheEndRecord) {
  LogCapture log;
  std::string archive = BuildArchive([](ZipWriter& writer) { writer.AddFile("x", HandleOver("x"), 0); });
  // Seven more bytes mean that the end record no longer sits at the very end of the archive, where
  // the reader expects it.
  archive += "comment";
  ZipReader reader(HandleOver(archive, "commented.zip"));
  EXPECT_FALSE(reader.IsValid());
  EXPECT_TRUE(log.Contains("Zip file commented.zip missing end of central directory sign."));
}

TEST(ZipReaderTest, AWrongPasswordGivesOtherBytesOrADecodingError) {
  const std::string data = SampleData(5000);
  for (int method : {0, 8, 30}) {
    // A new capture for each method, so a message from one round cannot satisfy the check of the
    // next.
    LogCapture log;
    const std::string archive = BuildArchive(
        [&](ZipWriter& writer) { writer.AddFile("entry.bin", HandleOver(data), method, true); }, "right");
    ZipReader right(HandleOver(archive), "right");
    // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of binary bytes.
    EXPECT_TRUE(Bytes(right.OpenFileById(0)) == data) << method;
    ZipReader wrong(HandleOver(archive), "wrong");
    const FileHandle entry = wrong.OpenFileById(0);
    // A stored entry has no compressed stream that could fail to decode, so a wrong password goes
    // unnoticed: the size is right and the bytes are not. With the compressed methods the wrongly
    // unscrambled stream fails to decode, and the entry is invalid.
    if (method == 0) {
      EXPECT_EQ(entry.GetSize(), data.size());
      EXPECT_FALSE(Bytes(entry) == data);
    } else {
      EXPECT_FALSE(entry.Valid()) << method;
      EXPECT_TRUE(log.Contains("Error decompressing")) << method;
    }
  }
}

TEST(ZipReaderTest, ThreadsOpenEntriesOfOneArchiveAtOnce) {
  std::vector<std::string> contents;
  const std::string archive = BuildArchive([&](ZipWriter& writer) {
    for (int i = 0; i < 8; ++i) {
      contents.push_back(SampleData(20000 + 1000 * i, i));
      // Entries 0, 3 and 6 are stored, 1, 4 and 7 use method 8, and 2 and 5 use method 30; even
      // ones are scrambled. Eight entries thus cover each method both scrambled and plain.
      writer.AddFile("entry" + std::to_string(i), HandleOver(contents.back()), i % 3 == 0 ? 0 : i % 3 == 1 ? 8 : 30,
                     i % 2 == 0);
    }
  }, "shared");
  ZipReader reader(HandleOver(archive), "shared");
  // The threads only count mismatches, and the one assertion runs after the join.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Thread 0 starts at entry 0 and thread 5 at entry 5, and 20 rounds take each thread
        // through the 8 entries two and a half times, so different entries are read at the same
        // moment.
        const int i = (t + round) % 8;
        if (Bytes(reader.OpenFile("entry" + std::to_string(i))) != contents[i]) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(ZipReaderTest, OutOfRangeIdsAreLogged) {
  LogCapture log;
  const std::string archive = BuildArchive([](ZipWriter& writer) { writer.AddFile("x", HandleOver("x"), 0); });
  ZipReader reader(HandleOver(archive, "one.zip"));
  // The archive has one entry with ID 0, so 1 is the first ID out of range.
  EXPECT_FALSE(reader.OpenFileById(1).Valid());
  EXPECT_TRUE(log.Contains("Zip file one.zip has no ID 1 to open."));
}

// What a reader made of damaged bytes may do: list no more entries than the
// archive has records, open an entry whole (as many bytes as its entry
// states) or not at all, and log every entry it could not give. An archive
// cut anywhere has lost its end records: invalid, with the reason logged
// unless too short to start with a local header's signature, which makes it
// no archive at all. (Names come from the local headers, so damage there may
// rename an entry.)
void ExpectCleanFailure(const std::string& bytes, size_t records, bool cut, const std::string& what) {
  LogCapture log;
  ZipReader reader(HandleOver(bytes));
  if (cut) {
    EXPECT_FALSE(reader.IsValid()) << what;
    EXPECT_TRUE(bytes.size() < 4 || !log.Calls().empty()) << what;
  }
  EXPECT_LE(reader.GetEntries().size(), records) << what;
  for (size_t id = 0; id < reader.GetEntries().size(); ++id) {
    const ZipFileEntry& entry = reader.GetEntries()[id];
    // Counted anew for each entry, so an earlier message cannot excuse a later silent failure.
    const size_t logged = log.Calls().size();
    const FileHandle opened = reader.OpenFileById(id);
    if (opened.Valid()) {
      EXPECT_EQ(opened.GetSize(), entry.uncompressedSize) << what << ", " << entry.filename;
    } else {
      EXPECT_GT(log.Calls().size(), logged) << what << ": " << entry.filename << " failed silently";
    }
    // Extraction is tried besides opening, each time into a new sink, and held to the same rule: a
    // failure must add to the log.
    FileHandle sink(new NQ::MemoryFileAppenable(), "sink");
    const size_t loggedBeforeExtracting = log.Calls().size();
    if (!reader.ExtractEntryToFile(id, sink, nullptr)) {
      EXPECT_GT(log.Calls().size(), loggedBeforeExtracting)
          << what << ": extracting " << entry.filename << " failed silently";
    }
  }
}

TEST(ZipReaderTest, DamagedArchivesFailCleanly) {
  const std::string archive = BuildArchive([](ZipWriter& writer) {
    writer.AddDirectory("dir/");
    writer.AddFile("dir/stored.bin", HandleOver(SampleData(300)), 0, true);
    writer.AddFile("dir/deflated.bin", HandleOver(SampleData(300)), 8);
    writer.AddFile("dir/lz4.bin", HandleOver(SampleData(300)), 30);
  });
  // One folder and three files. A sound archive lists just the three files, but damage to the
  // folder's name can turn it into a file, so the limit counts records.
  const size_t records = 4;
  // Stops one byte short of the whole archive, as the uncut one would be valid.
  for (size_t length = 0; length < archive.size(); ++length) {
    ExpectCleanFailure(archive.substr(0, length), records, true, "cut to " + std::to_string(length));
  }
  for (size_t at = 0; at < archive.size(); ++at) {
    // One of these values may equal the byte already there, which leaves the archive sound. That
    // is why validity is not checked for changed bytes, only that each entry comes whole or fails
    // with a message.
    for (char value : {'\0', '\x7F', '\xFF'}) {
      std::string damaged = archive;
      damaged[at] = value;
      ExpectCleanFailure(damaged, records, false,
                         "byte " + std::to_string(at) + " set to " + std::to_string(uint8_t(value)));
    }
  }
}

TEST(ZipReaderTest, StatedSizesBeyondTheArchiveAreRefusedBeforeAllocating) {
  LogCapture log;
  std::string archive = BuildArchive([](ZipWriter& writer) {
    writer.AddFile("a.bin", HandleOver("abc"), 0);
    writer.AddFile("b.bin", HandleOver("abc"), 8);
  });
  // Local ZIP64 field of a.bin: uncompressed size at 30 + 5 + 4.
  for (int i = 0; i < 8; ++i) archive[39 + i] = '\x7F';
  ZipReader reader(HandleOver(archive));
  EXPECT_FALSE(reader.OpenFile("a.bin").Valid());
  EXPECT_TRUE(log.Contains("Error decompressing a.bin"));
  // The false size belongs to one entry; its neighbour must still open.
  EXPECT_EQ(Bytes(reader.OpenFile("b.bin")), "abc");
}

TEST(ZipReaderTest, ExtractionRefusesNamesLeadingOutsideTheTarget) {
  LogCapture log;
  const std::string archive = BuildArchive([](ZipWriter& writer) {
    // Each file gets its folder entry first, as a file without one stays out of the tree.
    writer.AddDirectory("../");
    writer.AddFile("../escaped.txt", HandleOver("no"), 0);
    writer.AddDirectory("/");
    writer.AddFile("/rooted.txt", HandleOver("no"), 0);
    writer.AddDirectory("ok/");
    writer.AddFile("ok/fine.txt", HandleOver("yes"), 0);
  });
  TempFolder folder;
  ZipReader reader(HandleOver(archive));
  // The rest goes out; the answer says what did not.
  EXPECT_FALSE(reader.UnzipTo(folder / "target"));
  // Two names are refused and the test does not fix which of them is reported, so it matches just
  // the common ending.
  EXPECT_THAT(reader.GetExtractionFailure(), testing::EndsWith(".txt: the name leads outside the target folder"));
  EXPECT_EQ(folder.ReadFile("target/ok/fine.txt"), "yes");
  // From "target", "../escaped.txt" would land here, one level up but still inside the temporary
  // folder.
  EXPECT_FALSE(fs::exists(folder / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/rooted.txt"));
  EXPECT_TRUE(log.Contains("Refused to unzip ../escaped.txt"));
}

TEST(ZipReaderTest, AnExtractionThatLosesAnEntryNamesItAndTheCause) {
  LogCapture log;
  std::string archive = BuildArchive([](ZipWriter& writer) {
    writer.AddFile("good.txt", HandleOver("yes"), 0);
    writer.AddFile("broken.bin", HandleOver(SampleData(4000)), 8);
  });
  // The deflated stream's first block, past broken.bin's local header.
  const size_t data = archive.find("broken.bin") + 10 + 20;
  for (size_t i = 0; i < 16; ++i) archive[data + i] = '\xFF';
  TempFolder folder;
  ZipReader reader(HandleOver(archive));
  EXPECT_FALSE(reader.UnzipTo(folder / "out"));
  EXPECT_EQ(reader.GetExtractionFailure(), "broken.bin: its data is damaged or larger than the memory allows");
  EXPECT_TRUE(log.Contains("Could not unzip broken.bin from")) << log.Text();
  // A broken entry does not stop the extraction of a sound one.
  EXPECT_EQ(folder.ReadFile("out/good.txt"), "yes");
  // A sound archive says so.
  ZipReader whole(HandleOver(BuildArchive([](ZipWriter& writer) { writer.AddFile("a.txt", HandleOver("a"), 8); })));
  EXPECT_TRUE(whole.UnzipTo(folder / "whole"));
  EXPECT_EQ(whole.GetExtractionFailure(), "");
}

TEST(ZipReaderTest, CancellingDuringTheFirstPieceStopsAfterThatFile) {
  const std::string data = SampleData(3 * 1024 * 1024);
  const std::string archive = BuildArchive([&](ZipWriter& writer) {
    writer.AddFile("a.bin", HandleOver(data), 0);
    writer.AddFile("b.bin", HandleOver(data), 0);
  });
  TempFolder folder;
  ZipReader reader(HandleOver(archive));
  std::atomic<bool> cancel{false};
  std::vector<float> reports;
  // The callback raises the flag during its first report, after 1 MiB. The reader checks it before
  // the next piece, so a.bin stays behind with that one piece and b.bin is not begun.
  reader.UnzipTo(folder.Path(), [&](float share) {
    reports.push_back(share);
    cancel = true;
  }, &cancel);
  EXPECT_EQ(fs::file_size(folder / "a.bin"), 1024u * 1024u);
  EXPECT_FALSE(fs::exists(folder / "b.bin"));
  ASSERT_EQ(reports.size(), 1u);
  // The share is measured against the size of the archive, not of the entry: 1 MiB of a little
  // over 6 MiB, just under one sixth.
  EXPECT_FLOAT_EQ(reports[0], 1024.0f * 1024.0f / archive.size());
}

// Another implementation's archives: stored and deflated entries with
// forced ZIP64 local headers, a folder entry and a plain 32-bit entry.
// Python releases differ in the local header of a forced entry: the ZIP64
// marker with the size in the extra field, or the size itself beside the
// extra field. Both are valid ZIP64, and the reader must take either.
TEST(ZipReaderTest, ReadsArchivesWrittenByPythonZipfile) {
  if (std::system("/usr/bin/python3 -c 'import zipfile' > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TempFolder folder;
  const fs::path path = folder / "python.zip";
  const std::string script =
      "import sys, zipfile\n"
      "data = bytes(range(256)) * 40 + b'velquor ' * 4000\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for name, method in (('stored.bin', zipfile.ZIP_STORED), ('deflated.bin', zipfile.ZIP_DEFLATED)):\n"
      "        info = zipfile.ZipInfo(name)\n"
      "        info.compress_type = method\n"
      "        with z.open(info, 'w', force_zip64=True) as f:\n"
      "            f.write(data)\n"
      "    z.writestr('sub/', b'')\n"
      "    z.writestr('sub/small.txt', b'small', compress_type=zipfile.ZIP_DEFLATED)\n";
  folder.WriteFile("make.py", script);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (folder / "make.py").string() + " " + path.string()).c_str()), 0);

  // Rebuilds the script's data: 256 * 40 + 8 * 4000 = 42240 bytes. Both sides must be changed
  // together.
  std::string expected;
  for (int i = 0; i < 40; ++i)
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  for (int i = 0; i < 4000; ++i) expected += "velquor ";
  ZipReader reader(OnDisk(path));
  EXPECT_TRUE(reader.IsValid());
  const NQ::ZipFileEntry* stored = reader.GetEntry("stored.bin");
  ASSERT_NE(stored, nullptr);
  EXPECT_THAT(stored->header.CompressedSize,
              testing::AnyOf(0xFFFFFFFFu, static_cast<uint32_t>(expected.size())));
  // Whichever form the header took, the entry itself must carry the real sizes, which are equal
  // for stored data.
  EXPECT_EQ(stored->compressedSize, expected.size());
  EXPECT_EQ(stored->uncompressedSize, expected.size());
  EXPECT_TRUE(Bytes(reader.OpenFile("stored.bin")) == expected);
  EXPECT_TRUE(Bytes(reader.OpenFile("deflated.bin")) == expected);
  EXPECT_EQ(Bytes(reader.OpenFile("sub/small.txt")), "small");
  reader.UnzipTo(folder / "out");
  EXPECT_TRUE(folder.ReadFile("out/deflated.bin") == expected);
}

// The system's unzip accepts what the engine writes when nothing is
// scrambled and only standard methods are used, and takes the names beyond
// ASCII as UTF-8, folders' too; Python's zipfile finds every entry dated
// when the archive was made.
TEST(ZipReaderTest, SystemUnzipAcceptsEngineArchives) {
  if (std::system("/usr/bin/unzip -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "no unzip";
  TempFolder folder;
  const fs::path path = folder / "engine.zip";
  {
    // The block ends the writer and its file before unzip reads the archive.
    ZipWriter writer(FileHandle(new NQ::DiskFile(path, NQ::IFile::FILE_WRITE), path));
    writer.AddDirectory("docs/");
    writer.AddFile("docs/stored.txt", HandleOver("stored text"), 0);
    writer.AddFile("docs/deflated.bin", HandleOver(SampleData(200000)), 8);
    // 2500000 bytes are more than two pieces of 1 MiB, so this entry is written in three.
    writer.AddFileInParts("docs/parts.bin", HandleOver(SampleData(2500000)), 8, false);
    writer.AddFile("empty.txt", HandleOver(""), 0);
    writer.AddDirectory("Gehirn \xC3\xA4/");  // Gehirn ä/
    writer.AddFile("Gehirn \xC3\xA4/Zellkern \xC3\xB6.txt", HandleOver("UTF-8"), 8);
    ASSERT_TRUE(writer.Close());
  }
  const std::string command = "/usr/bin/unzip -t " + path.string() + " > " + (folder / "unzip.log").string() + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << folder.ReadFile("unzip.log");
  const std::string log = folder.ReadFile("unzip.log");
  EXPECT_NE(log.find("testing: Gehirn \xC3\xA4/ "), std::string::npos) << log;
  EXPECT_NE(log.find("testing: Gehirn \xC3\xA4/Zellkern \xC3\xB6.txt"), std::string::npos) << log;
  // Unzip prints this word when an entry's name differs between its local header and the central
  // directory.
  EXPECT_EQ(log.find("mismatching"), std::string::npos) << log;
  // Zip times have a step of two seconds and the test itself takes a while, hence the margin of
  // 120 seconds.
  const std::string dated = testing_support::Python3Output(
      "import datetime, sys, zipfile\nnow = datetime.datetime.now()\n"
      "print(all(abs((datetime.datetime(*i.date_time) - now).total_seconds()) < 120 "
      "for i in zipfile.ZipFile(sys.argv[1]).infolist()))",
      path.string());
  EXPECT_EQ(dated, "True\n");
}

}  // namespace
