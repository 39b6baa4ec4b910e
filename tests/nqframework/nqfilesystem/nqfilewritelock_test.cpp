/*
 * Tests the write lock on a file from three sides: who holds it, what it does to the file on disk,
 * and how it waits. The constructor tries to take the lock, so the tests build objects and then
 * ask Held() and Failure() for the outcome, while FileSystem::IsBeingWritten gives the view from
 * outside.
 */
#include "nqframework/nqfilesystem/nqfilewritelock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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
    // The refused temporary dies at the end of this statement; the check after the move shows that
    // its destruction leaves the first lock in place.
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
  // Only the file itself is created on demand. Its parent folder is absent here, so the lock fails
  // and Failure() carries the system's text for ENOENT.
  const FileWriteLock unreachable(folder / "missing" / "x.wav");
  EXPECT_FALSE(unreachable.Held());
  EXPECT_EQ(unreachable.Failure(), std::strerror(ENOENT));
}

// Writers that take turns over one file: a waiting lock is taken once the
// holder lets go, and given up, saying so, when it never does.
TEST(FileWriteLockTest, AWaitingLockIsTakenWhenTheHolderLetsGoAndGivenUpAfterItsWait) {
  using std::chrono::milliseconds;
  TempFolder folder;
  const auto file = folder / "settings.lock";
  FileWriteLock holder(file);
  ASSERT_TRUE(holder.Held());
  EXPECT_EQ(FileWriteLock(file).Failure(), "another writer holds it");
  const auto start = std::chrono::steady_clock::now();
  const FileWriteLock refused(file, milliseconds(100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
  EXPECT_FALSE(refused.Held());
  EXPECT_EQ(refused.Failure(), "another writer held it throughout 100 ms");

  // The constructor below blocks this thread, so the release has to come from another one. Joining
  // before that constructor would free the file first, and the wait would go untested.
  std::thread release([&holder] {
    std::this_thread::sleep_for(milliseconds(50));
    holder.Release();
  });
  const FileWriteLock waiting(file, milliseconds(10000));
  release.join();
  EXPECT_TRUE(waiting.Held());
  EXPECT_EQ(waiting.Failure(), "");
}

}  // namespace
