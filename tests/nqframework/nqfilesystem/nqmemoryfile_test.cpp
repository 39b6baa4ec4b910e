/*
 * Tests the in-memory implementations of IFile: two of fixed size, one copying the caller's bytes
 * and one working directly on them, and one that grows as it is written. The fixed ones share a
 * parameterised fixture, so the same reads and writes run against both, and separate tests cover
 * how they differ in ownership. Contents are checked after refused writes too, because these must
 * leave the file as it was.
 */
#include "nqframework/nqfilesystem/nqmemoryfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"

using NQ::IFile;
using NQ::MemoryFile;
using NQ::MemoryFileAppenable;
using NQ::MemoryFileNoCopy;

namespace {

const char kTen[] = "0123456789";

// Takes a const reference so that the const GetPointer() is chosen; the non-const one of
// MemoryFileNoCopy returns null. The explicit size keeps zero bytes in the result.
std::string Contents(const IFile& file) { return std::string(file.GetPointer(), file.GetSize()); }

// The fixed-size memory files behave alike apart from ownership.
class FixedMemoryFileTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Copies 10 of the 11 bytes in kTen, leaving out the terminator, so the files hold digits
    // only.
    memcpy(caller_, kTen, sizeof caller_);
    if (GetParam())
      file_ = std::make_unique<MemoryFileNoCopy>(caller_, sizeof caller_);
    else
      file_ = std::make_unique<MemoryFile>(caller_, sizeof caller_);
  }
  char caller_[10];
  std::unique_ptr<IFile> file_;
};

TEST_P(FixedMemoryFileTest, ShortReadCopiesWhatIsLeftAndEndsAtTheEnd) {
  file_->Seek(8);
  char buffer[4] = {'-', '-', '-', '-'};
  size_t count = 0;
  // Two bytes are left from position 8, so the read delivers 89 and reports 2 but still returns
  // false, and the rest of the buffer stays untouched.
  EXPECT_FALSE(file_->Read(buffer, 4, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 4), "89--");
  EXPECT_EQ(file_->Tell(), 10u);
  EXPECT_FALSE(file_->Read(buffer, 1, &count));
  EXPECT_EQ(count, 0u);
  file_->Seek(50);
  EXPECT_FALSE(file_->Read(buffer, 1, &count));
  EXPECT_EQ(file_->Tell(), 50u);
}

TEST_P(FixedMemoryFileTest, WritesOnlyWhatFitsInPlace) {
  file_->Seek(8);
  EXPECT_FALSE(file_->Write("abcd", 4));
  EXPECT_EQ(file_->Tell(), 8u);
  EXPECT_EQ(Contents(*file_), kTen);
  EXPECT_TRUE(file_->Write("ab", 2));
  EXPECT_EQ(file_->Tell(), 10u);
  EXPECT_EQ(Contents(*file_), "01234567ab");
  // Position 12 lies beyond the 10 bytes, which is enough to refuse even an empty write.
  file_->Seek(12);
  EXPECT_FALSE(file_->Write("", 0));
  file_->Seek(1);
  // 1 + SIZE_MAX wraps round to 0, so a bounds check on the plain sum would let this through.
  EXPECT_FALSE(file_->Write("x", SIZE_MAX));
  EXPECT_FALSE(file_->Write(L"x", 4));
  EXPECT_FALSE(file_->Open("anything", IFile::FILE_READ));
  EXPECT_EQ(Contents(*file_), "01234567ab");
}

INSTANTIATE_TEST_SUITE_P(CopyAndView, FixedMemoryFileTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "NoCopy" : "Copy"; });

TEST(MemoryFileTest, KeepsItsOwnCopy) {
  char data[3] = {'a', 'b', 'c'};
  MemoryFile file(data, 3);
  data[0] = 'z';
  EXPECT_NE(file.GetPointer(), data);
  EXPECT_EQ(Contents(file), "abc");
  EXPECT_TRUE(MemoryFile(nullptr, 4).Valid());
}

TEST(MemoryFileNoCopyTest, WritesIntoTheCallersMemoryButHandsOutNoWritablePointer) {
  char data[4] = {'a', 'b', 'c', 'd'};
  MemoryFileNoCopy file(data, 4);
  EXPECT_EQ(file.GetPointer(), nullptr);
  EXPECT_EQ(static_cast<const MemoryFileNoCopy&>(file).GetPointer(), data);
  file.Seek(1);
  EXPECT_TRUE(file.Write("XY", 2));
  EXPECT_EQ(std::string(data, 4), "aXYd");
}

// Once the file has grown, its capacity stays strictly above the end: an end of 50 gives 64, 51
// still fits, and an end of exactly 64 moves on to 128.
TEST(MemoryFileAppenableTest, CapacityGrowsToThePowerOfTwoAboveTheEnd) {
  MemoryFileAppenable file;
  EXPECT_EQ(file.GetCapacity(), 50u);
  const std::string fifty(50, 'a');
  ASSERT_TRUE(file.Write(fifty.data(), 50));
  EXPECT_EQ(file.GetSize(), 50u);
  EXPECT_EQ(file.GetCapacity(), 64u);
  ASSERT_TRUE(file.Write("b", 1));
  EXPECT_EQ(file.GetCapacity(), 64u);
  ASSERT_TRUE(file.Write("cccccccccccccc", 13));
  EXPECT_EQ(file.GetSize(), 64u);
  EXPECT_EQ(file.GetCapacity(), 128u);
  EXPECT_EQ(Contents(file), fifty + "b" + std::string(13, 'c'));
}

TEST(MemoryFileAppenableTest, WritingPastTheEndGrowsAndZeroesTheGap) {
  MemoryFileAppenable file(20);
  EXPECT_EQ(file.GetSize(), 20u);
  EXPECT_EQ(file.GetCapacity(), 20u);
  file.Seek(100);
  ASSERT_TRUE(file.Write("wxyz", 4));
  EXPECT_EQ(file.GetSize(), 104u);
  EXPECT_EQ(file.Tell(), 104u);
  // The 100 zeros cover both the 20 bytes the file started with and the gap from 20 to 99.
  EXPECT_EQ(Contents(file), std::string(100, '\0') + "wxyz");
}

TEST(MemoryFileAppenableTest, OverwritesInPlaceWithoutShrinking) {
  MemoryFileAppenable file;
  ASSERT_TRUE(file.Write("abcdef", 6));
  file.Seek(1);
  ASSERT_TRUE(file.Write("XY", 2));
  EXPECT_EQ(file.Tell(), 3u);
  EXPECT_EQ(Contents(file), "aXYdef");
  file.Seek(4);
  // Starts inside the 6 bytes and ends at 8, so two bytes are replaced and two appended.
  ASSERT_TRUE(file.Write("0123", 4));
  EXPECT_EQ(Contents(file), "aXYd0123");
}

TEST(MemoryFileAppenableTest, AdoptsHeapMemory) {
  char* data = static_cast<char*>(malloc(3));
  memcpy(data, "abc", 3);
  MemoryFileAppenable file(data, 3);
  file.Seek(3);
  ASSERT_TRUE(file.Write("d", 1));
  EXPECT_EQ(Contents(file), "abcd");
  EXPECT_GE(file.GetCapacity(), 5u);
}

TEST(MemoryFileAppenableTest, FailedGrowthKeepsTheFileWhole) {
  MemoryFileAppenable file;
  ASSERT_TRUE(file.Write("abc", 3));
  const char byte = 'x';
  // The end would be SIZE_MAX / 2 + 1, the highest power of two a size_t holds, so there is no
  // larger one to grow to. From SIZE_MAX the end itself wraps to 0.
  file.Seek(SIZE_MAX / 2);
  EXPECT_FALSE(file.Write(&byte, 1));
  file.Seek(SIZE_MAX);
  EXPECT_FALSE(file.Write(&byte, 1));
  EXPECT_TRUE(file.Valid());
  EXPECT_EQ(Contents(file), "abc");
  EXPECT_EQ(file.GetCapacity(), 50u);
}

}  // namespace
