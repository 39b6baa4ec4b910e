#include "nqframework/nqfilesystem/nqdiskfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqmemorystorage.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/tempfolder.h"

using NQ::DiskFile;
using NQ::IFile;
using testing_support::TempFolder;

namespace {

class DiskFileTest : public testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(DiskFileTest, MissingFileOrUnknownModeGivesAnInvalidFile) {
  EXPECT_FALSE(DiskFile(folder_ / "missing.bin", IFile::FILE_READ).Valid());
  const auto existing = folder_.WriteFile("existing.bin", "abc");
  DiskFile unknownMode(existing, static_cast<IFile::MODE>(7));
  EXPECT_FALSE(unknownMode.Valid());
  // An invalid file answers without touching a stream.
  char byte;
  size_t count = 99;
  EXPECT_FALSE(unknownMode.Read(&byte, 1, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(unknownMode.Write("x", 1));
  EXPECT_EQ(unknownMode.GetSize(), 0u);
  EXPECT_EQ(folder_.ReadFile("existing.bin"), "abc");
}

struct ModeCase {
  IFile::MODE mode;
  bool writes;
  std::string contentsAfterWrite;
  bool readsFromStart;
};

class DiskFileModeTest : public DiskFileTest, public testing::WithParamInterface<ModeCase> {};

// Each mode against an existing file "abc": what writing "XY" leaves, and
// whether the old contents can be read back through the same file.
TEST_P(DiskFileModeTest, OpensWithTheModesSemantics) {
  const ModeCase& c = GetParam();
  const auto path = folder_.WriteFile("file.bin", "abc");
  {
    DiskFile file(path, c.mode);
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(file.Write("XY", 2), c.writes);
    file.Flush();
    file.Seek(0);
    char start[3] = {};
    const bool read = file.Read(start, 3);
    EXPECT_EQ(read, c.readsFromStart);
  }
  EXPECT_EQ(folder_.ReadFile("file.bin"), c.contentsAfterWrite);
}

INSTANTIATE_TEST_SUITE_P(AllModes, DiskFileModeTest,
                         testing::Values(ModeCase{IFile::FILE_READ, false, "abc", true},
                                         ModeCase{IFile::FILE_WRITE, true, "XY", false},
                                         ModeCase{IFile::FILE_APPEND, true, "abcXY", false},
                                         ModeCase{IFile::FILE_APPEND_PLUS, true, "abcXY", true},
                                         ModeCase{IFile::FILE_READ_UPDATE, true, "XYc", true},
                                         ModeCase{IFile::FILE_WRITE_UPDATE, true, "XY", false},
                                         ModeCase{IFile::FILE_APPEND_UPDATE, true, "abcXY", true}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

TEST_F(DiskFileTest, ShortReadReportsTheCountAndFails) {
  DiskFile file(folder_.WriteFile("short.bin", "0123456789"), IFile::FILE_READ);
  file.Seek(8);
  char buffer[4] = {};
  size_t count = 0;
  EXPECT_FALSE(file.Read(buffer, 4, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
}

TEST_F(DiskFileTest, SizeAndPositionAreSixtyFourBitAndGetSizeKeepsThePosition) {
  const size_t beyondFourGiB = (size_t{5} << 30) + 3;
  DiskFile file(folder_ / "sparse.bin", IFile::FILE_WRITE_UPDATE);
  file.Seek(beyondFourGiB);
  ASSERT_TRUE(file.Write("z", 1));
  file.Seek(beyondFourGiB - 10);
  EXPECT_EQ(file.GetSize(), beyondFourGiB + 1);
  EXPECT_EQ(file.Tell(), beyondFourGiB - 10);
}

TEST_F(DiskFileTest, OpenReplacesTheStreamWithTheNewMode) {
  const auto path = folder_.WriteFile("reopen.bin", "abc");
  DiskFile file(path, IFile::FILE_READ);
  EXPECT_FALSE(file.Write("x", 1));
  ASSERT_TRUE(file.Open(path, IFile::FILE_APPEND));
  EXPECT_TRUE(file.Write("d", 1));
  EXPECT_FALSE(file.Open(folder_ / "missing" / "x.bin", IFile::FILE_READ));
  EXPECT_FALSE(file.Valid());
  EXPECT_EQ(folder_.ReadFile("reopen.bin"), "abcd");
}

TEST_F(DiskFileTest, WideWriteWritesTheByteCountGiven) {
  const wchar_t text[] = L"AB";
  {
    DiskFile file(folder_ / "wide.bin", IFile::FILE_WRITE);
    ASSERT_TRUE(file.Write(text, 5));
    EXPECT_EQ(file.GetPointer(), nullptr);
  }
  EXPECT_EQ(folder_.ReadFile("wide.bin"), std::string(reinterpret_cast<const char*>(text), 5));
}

// Small reads go through a read-ahead buffer and small writes are
// gathered; neither may hand back or leave stale bytes, whatever the seeks.
TEST_F(DiskFileTest, BufferedReadsAndWritesMatchTheFileAcrossSeeks) {
  std::string pattern(200000, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + i / 251);
  const auto path = folder_.WriteFile("pattern.bin", pattern);
  DiskFile file(path, IFile::FILE_READ_UPDATE);
  std::string read(pattern.size(), '\0');
  for (size_t at = 0; at < read.size(); at += 999) {
    ASSERT_TRUE(file.Read(&read[at], std::min<size_t>(999, read.size() - at))) << at;
  }
  EXPECT_EQ(read, pattern);
  file.Seek(65530);  // across the end of the read-ahead
  char piece[12] = {};
  ASSERT_TRUE(file.Read(piece, sizeof piece));
  EXPECT_EQ(std::string(piece, sizeof piece), pattern.substr(65530, 12));
  file.Seek(65532);
  ASSERT_TRUE(file.Write("XYZ", 3));  // inside bytes read ahead
  file.Seek(65530);
  ASSERT_TRUE(file.Read(piece, 8));
  EXPECT_EQ(std::string(piece, 8), pattern.substr(65530, 2) + "XYZ" + pattern.substr(65535, 3));
  file.Seek(10);
  ASSERT_TRUE(file.Write("a", 1));
  ASSERT_TRUE(file.Write("b", 1));  // gathered with the one before
  file.Seek(199999);
  ASSERT_TRUE(file.Write("end", 3));  // elsewhere: the gathered bytes go out first
  EXPECT_EQ(file.GetSize(), 200002u);
  file.Flush();
  std::string expected = pattern;
  expected.replace(65532, 3, "XYZ");
  expected.replace(10, 2, "ab");
  expected.replace(199999, 1, "end");
  EXPECT_EQ(folder_.ReadFile("pattern.bin"), expected);
}

// The file sits on the current storage: with a memory storage in place
// nothing reaches the disk.
TEST_F(DiskFileTest, GoesThroughTheCurrentStorage) {
  NQ::MemoryStorage memory;
  NQ::ScopedStorage scope(memory);
  const auto path = folder_ / "in-memory.bin";
  memory.CreateFolders(folder_.Path());
  {
    DiskFile file(path, IFile::FILE_WRITE);
    ASSERT_TRUE(file.Valid());
    ASSERT_TRUE(file.Write("abc", 3));
    EXPECT_EQ(memory.Stat(path).size, 0u);  // gathered, not written yet
    EXPECT_EQ(file.GetSize(), 3u);
    file.Flush();
    EXPECT_EQ(memory.Stat(path).size, 3u);
  }
  DiskFile file(path, IFile::FILE_READ);
  char bytes[3] = {};
  ASSERT_TRUE(file.Read(bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "abc");
  EXPECT_FALSE(boost::filesystem::exists(path));
}

// Gathered bytes the storage refuses when they go out fail every later
// write, since the writes that gathered them already reported success.
TEST_F(DiskFileTest, BytesTheStorageRefusesFailEveryLaterWrite) {
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  DiskFile file(folder_ / "refused.bin", IFile::FILE_WRITE);
  faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1);
  EXPECT_TRUE(file.Write("abc", 3));
  EXPECT_FALSE(file.Flush()) << "the held bytes were refused";
  EXPECT_FALSE(file.Write("d", 1));
  EXPECT_FALSE(file.Flush()) << "and stay refused";
  EXPECT_EQ(file.GetSize(), 0u);
  // A write as large as the buffer goes out at once and reports at once,
  // and the flush that a writer checks last still reports it.
  DiskFile large(folder_ / "large.bin", IFile::FILE_WRITE);
  faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1);
  EXPECT_FALSE(large.Write(std::string(1 << 20, 'x').data(), 1 << 20));
  EXPECT_FALSE(large.Write("e", 1));
  EXPECT_FALSE(large.Flush()) << "the large write was refused";
  DiskFile stored(folder_ / "stored.bin", IFile::FILE_WRITE);
  EXPECT_TRUE(stored.Write("abc", 3));
  EXPECT_TRUE(stored.Flush());
}

// A file written on one thread and checked on another (a download written
// by the request service, flushed by its caller): the later flush gives the
// refusal's own cause, not whatever the checking thread met last.
TEST_F(DiskFileTest, ALaterFlushGivesTheCauseOfTheRefusedWrite) {
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  DiskFile file(folder_ / "refused.bin", IFile::FILE_WRITE);
  faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
  std::thread writer([&file] {
    file.Write("abc", 3);
    file.Flush();
  });
  writer.join();
  NQ::Storage::Fail("an earlier failure of this thread");
  EXPECT_FALSE(file.Flush());
  EXPECT_EQ(NQ::Storage::LastErrorNumber(), ENOSPC);
  NQ::Storage::Fail("an earlier failure of this thread");
  EXPECT_FALSE(file.Write("d", 1));
  EXPECT_EQ(NQ::Storage::LastErrorNumber(), ENOSPC);
}

}  // namespace
