#include "nqframework/nqfilesystem/nqfilehandle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "ziptestsupport.h"

using NQ::FileHandle;
using NQ::IFile;
using NQ::MemoryFile;
using NQ::MemoryFileAppenable;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

FileHandle NewMemoryHandle() { return FileHandle(new MemoryFileAppenable(), "memory"); }

std::string Int32Bytes(int32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

int32_t StoredSize(const FileHandle& handle) {
  int32_t value;
  memcpy(&value, handle.GetPointerConst(), sizeof value);
  return value;
}

TEST(FileHandleTest, EmptyHandleFailsEverythingWithoutAFile) {
  FileHandle handle;
  EXPECT_FALSE(handle.Valid());
  EXPECT_TRUE(handle.GetPath().empty());
  int32_t value = 7;
  EXPECT_FALSE(handle.ReadInt(value));
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(handle.WriteInt(1));
  EXPECT_EQ(handle.GetSize(), 0u);
  EXPECT_EQ(handle.GetPointerConst(), nullptr);
  std::string line = "old";
  handle.ReadLine(line);
  EXPECT_EQ(line, "");
}

TEST(FileHandleTest, CopiesShareTheFileAndItsPosition) {
  FileHandle first = NewMemoryHandle();
  FileHandle second = first;
  ASSERT_TRUE(first.WriteInt(5));
  EXPECT_EQ(second.Tell(), 4u);
  first.Close();
  EXPECT_FALSE(first.Valid());
  EXPECT_EQ(first.GetPath(), "memory");
  EXPECT_TRUE(second.Valid());
  EXPECT_EQ(second.GetSize(), 4u);
}

TEST(FileHandleTest, TypedValuesArePackedLittleEndianAndReadBack) {
  FileHandle handle = NewMemoryHandle();
  ASSERT_TRUE(handle.WriteBool(true));
  ASSERT_TRUE(handle.WriteByte(-2));
  ASSERT_TRUE(handle.WriteInt16(-300));
  ASSERT_TRUE(handle.WriteUInt16(0xBEEF));
  ASSERT_TRUE(handle.WriteInt(0x01020304));
  ASSERT_TRUE(handle.WriteUInt(0xFFFFFFFEu));
  ASSERT_TRUE(handle.WriteInt64(-5000000000LL));
  ASSERT_TRUE(handle.WriteUInt64(0x0102030405060708ULL));
  ASSERT_TRUE(handle.WriteFloat(1.5f));
  ASSERT_TRUE(handle.WriteDouble(-2.25));
  EXPECT_EQ(handle.GetSize(), 1u + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8);
  EXPECT_EQ(ziptest::Bytes(handle).substr(6, 4), std::string("\x04\x03\x02\x01", 4));

  handle.Seek(0);
  bool b = false;
  int8_t i8 = 0;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  float f = 0;
  double d = 0;
  EXPECT_TRUE(handle.ReadBool(b) && handle.ReadByte(i8) && handle.ReadInt16(i16) &&
              handle.ReadUInt16(u16) && handle.ReadInt(i32) && handle.ReadUInt(u32) &&
              handle.ReadInt64(i64) && handle.ReadUInt64(u64) && handle.ReadFloat(f) &&
              handle.ReadDouble(d));
  EXPECT_TRUE(b);
  EXPECT_EQ(i8, -2);
  EXPECT_EQ(i16, -300);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(i32, 0x01020304);
  EXPECT_EQ(u32, 0xFFFFFFFEu);
  EXPECT_EQ(i64, -5000000000LL);
  EXPECT_EQ(u64, 0x0102030405060708ULL);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -2.25);
  EXPECT_FALSE(handle.ReadByte(i8));
}

TEST(FileHandleTest, AnyNonZeroStoredByteReadsAsTrue) {
  FileHandle handle = ziptest::HandleOver(std::string("\x02\x00", 2));
  bool value = false;
  ASSERT_TRUE(handle.ReadBool(value));
  EXPECT_TRUE(value);
  ASSERT_TRUE(handle.ReadBool(value));
  EXPECT_FALSE(value);
}

TEST(FileHandleTest, ReadStringTakesALengthPrefix) {
  std::string text;
  EXPECT_TRUE(ziptest::HandleOver(Int32Bytes(3) + "abc").ReadString(text));
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(ziptest::HandleOver(Int32Bytes(0)).ReadString(text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ziptest::HandleOver(Int32Bytes(-1) + "abc").ReadString(text));
  EXPECT_FALSE(ziptest::HandleOver("ab").ReadString(text));
}

TEST(FileHandleTest, StringLengthPastTheEndFailsBeforeAllocating) {
  LogCapture log;
  std::string text;
  EXPECT_FALSE(ziptest::HandleOver(Int32Bytes(5) + "abc").ReadString(text));
  // Two gigabytes claimed by a four-byte file must not be allocated.
  EXPECT_FALSE(ziptest::HandleOver(Int32Bytes(0x7FFFFFFF)).ReadString(text));
  EXPECT_THAT(log.Text(), HasSubstr("String of 2147483647 bytes runs past the end of file"));
}

TEST(FileHandleTest, WriteStringWritesTheBytesOnly) {
  FileHandle handle = NewMemoryHandle();
  ASSERT_TRUE(handle.WriteString("abc"));
  EXPECT_EQ(ziptest::Bytes(handle), "abc");
}

struct LineCase {
  std::string bytes;
  char delimiter;
  std::vector<std::string> lines;
};

TEST(FileHandleTest, ReadLineSplitsOnTheDelimiter) {
  const std::vector<LineCase> cases = {
      {"ab\r\ncd", '\n', {"ab", "cd"}},
      {"x;y", ';', {"x", "y"}},
      {"a\r;b", ';', {"a\r", "b"}},
      {"one\n\nthree\n", '\n', {"one", "", "three"}},
  };
  for (const LineCase& c : cases) {
    FileHandle handle = ziptest::HandleOver(c.bytes);
    std::vector<std::string> lines;
    std::string line;
    while (handle.Tell() < handle.GetSize()) {
      handle.ReadLine(line, c.delimiter);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

class CompressedBlockTest : public testing::Test {
 protected:
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(CompressedBlockTest, ZerosShrinkAndComeBack) {
  FileHandle handle = NewMemoryHandle();
  const std::vector<char> zeros(1000, 0);
  ASSERT_TRUE(handle.WriteCompressed(zeros.data(), zeros.size()));
  const int32_t stored = StoredSize(handle);
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, 100);
  EXPECT_EQ(handle.GetSize(), 4u + stored);

  handle.Seek(0);
  std::vector<char> back(1000, 'x');
  size_t count = 0;
  ASSERT_TRUE(handle.ReadCompressed(back.data(), back.size(), &count));
  EXPECT_EQ(back, zeros);
  EXPECT_EQ(count, static_cast<size_t>(stored));
  EXPECT_EQ(handle.Tell(), handle.GetSize());
}

TEST_F(CompressedBlockTest, IncompressibleAndEmptyBlocksAreStoredRaw) {
  std::mt19937 random(7);
  std::string noise(16, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  FileHandle handle = NewMemoryHandle();
  ASSERT_TRUE(handle.WriteCompressed(noise.data(), noise.size()));
  EXPECT_EQ(ziptest::Bytes(handle), Int32Bytes(-1) + noise);
  ASSERT_TRUE(handle.WriteCompressed(nullptr, 0));
  EXPECT_EQ(ziptest::Bytes(handle), Int32Bytes(-1) + noise + Int32Bytes(-1));

  handle.Seek(0);
  std::string back(16, '\0');
  ASSERT_TRUE(handle.ReadCompressed(back.data(), back.size()));
  EXPECT_EQ(back, noise);
  EXPECT_TRUE(handle.ReadCompressed(nullptr, 0));
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(CompressedBlockTest, BlocksRoundTripThroughADiskFile) {
  testing_support::TempFolder folder;
  std::vector<char> data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i / 100);
  {
    FileHandle out(new NQ::DiskFile(folder / "blocks.bin", IFile::FILE_WRITE));
    ASSERT_TRUE(out.WriteCompressed(data.data(), data.size()));
    ASSERT_TRUE(out.WriteCompressed(data.data(), 10));
  }
  FileHandle in(new NQ::DiskFile(folder / "blocks.bin", IFile::FILE_READ));
  std::vector<char> back(data.size());
  ASSERT_TRUE(in.ReadCompressed(back.data(), back.size()));
  EXPECT_EQ(back, data);
  ASSERT_TRUE(in.ReadCompressed(back.data(), 10));
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 10, data.begin()));
}

TEST_F(CompressedBlockTest, StoredSizePastTheEndFailsCleanly) {
  FileHandle handle = ziptest::HandleOver(Int32Bytes(0x7FFFFFF0) + "abc");
  std::vector<char> back(1000);
  EXPECT_FALSE(handle.ReadCompressed(back.data(), back.size()));
  EXPECT_THAT(log_.Text(), HasSubstr("Compressed block of 2147483632 bytes runs past the end"));
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(CompressedBlockTest, CorruptOrMismatchedBlocksFailWithAReport) {
  FileHandle good = NewMemoryHandle();
  const std::vector<char> zeros(1000, 0);
  ASSERT_TRUE(good.WriteCompressed(zeros.data(), zeros.size()));
  std::string corrupt = ziptest::Bytes(good);
  for (size_t i = 4; i < corrupt.size(); ++i) corrupt[i] = static_cast<char>(0xFF);

  // A guard page's worth of slack around the destination would hide an
  // overrun from the sanitizer, so the destination is exactly sized.
  for (const auto& [bytes, size] :
       {std::pair{corrupt, size_t{1000}}, std::pair{ziptest::Bytes(good), size_t{999}},
        std::pair{ziptest::Bytes(good), size_t{1001}}}) {
    std::unique_ptr<char[]> back(new char[size]);
    EXPECT_FALSE(ziptest::HandleOver(bytes).ReadCompressed(back.get(), size)) << size;
  }
  ASSERT_EQ(boxes_.Boxes().size(), 3u);
  EXPECT_THAT(boxes_.Boxes()[0].text, HasSubstr("decodedSize == static_cast<int>(size)"));
}

TEST_F(CompressedBlockTest, OversizedBlocksAreRefused) {
  FileHandle handle = NewMemoryHandle();
  const char byte = 0;
  EXPECT_FALSE(handle.WriteCompressed(&byte, 0x7E000000));
  EXPECT_EQ(handle.GetSize(), 0u);
  EXPECT_FALSE(handle.ReadCompressed(nullptr, 0x7E000000));
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_THAT(boxes_.Boxes()[0].text, HasSubstr("size < LZ4_MAX_INPUT_SIZE"));
}

}  // namespace
