#include "nqframework/nqfilesystem/nqfilewritelock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/tempfolder.h"

namespace {

using NQ::FileSystem;
using NQ::FileWriteLock;
using testing_support::TempFolder;

TEST(FileWriteLockTest, AHeldLockMarksTheFileAsBeingWrittenUntilReleased) {
  TempFolder folder;
  const auto file = folder.WriteFile("track.mp3", "ID3 data");
  {
    FileWriteLock writing(file);
    ASSERT_TRUE(writing.Held());
    EXPECT_TRUE(FileSystem::IsBeingWritten(file));
    EXPECT_FALSE(FileWriteLock(file).Held()) << "one writer at a time";
    FileWriteLock moved = std::move(writing);
    EXPECT_FALSE(writing.Held());
    EXPECT_TRUE(moved.Held());
    EXPECT_TRUE(FileSystem::IsBeingWritten(file)) << "the lock moves with the object";
    moved.Release();
    EXPECT_FALSE(FileSystem::IsBeingWritten(file));
    EXPECT_TRUE(FileWriteLock(file).Held());
  }
  EXPECT_EQ(folder.ReadFile("track.mp3"), "ID3 data") << "locking never touches the content";
}

TEST(FileWriteLockTest, AMissingFileIsCreatedEmptyAndAnUnreachableOneIsNotLocked) {
  TempFolder folder;
  {
    const FileWriteLock writing(folder / "new.wav");
    EXPECT_TRUE(writing.Held());
    EXPECT_TRUE(FileSystem::IsBeingWritten(folder / "new.wav"));
  }
  EXPECT_EQ(folder.ReadFile("new.wav"), "");
  EXPECT_FALSE(FileSystem::IsBeingWritten(folder / "new.wav")) << "released when the object goes";
  EXPECT_FALSE(FileWriteLock(folder / "missing" / "x.wav").Held());
}

}  // namespace
