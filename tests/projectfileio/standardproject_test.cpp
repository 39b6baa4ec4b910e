/*
 * Exercises opening, reading, closing and converting project files through Project, a copyable
 * handle over a shared StandardProject. Most tests build a file with ProjectFixture, open it and
 * compare blocks with the bytes the fixture expects. Blocks arrive three ways: queued for a
 * background loader and polled, read synchronously into a caller's reservation, or read at once
 * into the cache. Later tests write a project block by block, fail the finish at one step after
 * another, and check the values kept in the metadata database. Waits on the loader are bounded by
 * one timeout, so a stuck read fails a test instead of hanging it.
 */
#include "projectfileio/standardproject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqdiskstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/project.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/projectfiles.h"
#include "projectfileio/projectsummary.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfixture.h"
#include "support/delayedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/waituntil.h"

namespace {

using ProjectIO::Project;
using ProjectIO::StandardProject;
using testing_support::ProjectFixture;
using testing_support::ProjectSpec;
using testing_support::WaitUntil;
using Operation = testing_support::FaultStorage::Operation;

using testing_support::SameBytes;

// Returns the implementation rather than a Project, so that a test can wrap it and still reach
// calls such as GetCachedBlockCount. The result of Open is not checked here: a failed open shows
// up in the test as an invalid project. The default DBAccessor means the project is opened without
// a metadata database.
std::shared_ptr<StandardProject> OpenImpl(const boost::filesystem::path& path) {
  auto impl = std::make_shared<StandardProject>();
  impl->Open(path, ProjectIO::DBAccessor());
  return impl;
}

// How long the loader may take for what a test waits on.
constexpr std::chrono::seconds kLoaderTimeout{10};

// Polls without queueing until the block arrives; empty when it does not.
Raster WaitForBlock(Project& project, int frame, int64_t node) {
  // Declared outside the polling lambda so that the raster from the successful poll is the one
  // returned, with no second lookup that an eviction in between could turn into a miss.
  Raster raster;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // The false argument makes this a pure cache lookup. The caller must have queued the block
        // already, otherwise nothing ever brings it in and the wait runs into the timeout.
        raster = project.GetBlock(frame, node, false, nullptr);
        return raster.Valid();
      },
      kLoaderTimeout, "block " + std::to_string(node) + " of frame " + std::to_string(frame) + " arriving"));
  return raster;
}

// Members of the test fixture are built before the test body and destroyed after it, so both
// recorders outlive the project and the loader that the body creates.
class StandardProjectTest : public testing::TestWithParam<ProjectSpec> {
 protected:
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
};

TEST_P(StandardProjectTest, EveryBlockArrivesByteExactThroughTheLoader) {
  ProjectFixture fixture(GetParam());
  Project project(OpenImpl(fixture.Path()));
  ASSERT_TRUE(project.Valid());
  EXPECT_EQ(project.GetTreeK(), GetParam().treeK);
  EXPECT_EQ(project.GetPyramidHeight(), GetParam().pyramidHeight);
  EXPECT_EQ(project.GetFrameCount(), GetParam().frames);
  EXPECT_EQ(project.GetBlockSize(), GetParam().blockSize);
  EXPECT_EQ(project.GetDataType(), GetParam().dataType);
  EXPECT_EQ(project.GetChannelCount(), GetParam().channels);
  EXPECT_EQ(project.GetUnpaddedImageDimensions(), fixture.Header().unpaddedSize);
  for (int frame = 0; frame < GetParam().frames; ++frame) {
    for (uint64_t n = 0; n < fixture.NodesPerFrame(); ++n) {
      const int64_t node = static_cast<int64_t>(n);
      // The first request finds nothing in the cache and only queues the read. The callback
      // answers true, so the loader goes on with it, and the polling below picks up the result.
      EXPECT_FALSE(project.GetBlock(frame, node, true, [] { return true; }).Valid());
      EXPECT_TRUE(SameBytes(WaitForBlock(project, frame, node), fixture.Expected(frame, node)))
          << "frame " << frame << " node " << node;
      // The fixture leaves the last node of each frame out of its file. That node still reads as
      // the expected bytes above, but DoesBlockExist must tell it from a stored one.
      EXPECT_EQ(project.DoesBlockExist(frame, node), n + 1 != fixture.NodesPerFrame());
    }
  }
}

// The layouts vary the tree as well as the voxels: K 8 with height 1 has 1 + 8 = 9 nodes per
// frame, while K 4 with height 2 has 1 + 4 + 16 = 21. The second has three different block sides,
// so swapped axes would show, and the first has two frames, so a mixed-up frame index would too.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StandardProjectTest,
    testing::Values(ProjectSpec{8, 1, 2, {8, 8, 8}, ProjectIO::UINT16, ProjectIO::SingleChannel},
                    ProjectSpec{4, 2, 1, {8, 6, 3}, ProjectIO::UINT8, ProjectIO::TwoChannels},
                    ProjectSpec{8, 1, 1, {4, 4, 4}, ProjectIO::FLOAT, ProjectIO::SingleChannel}),
    [](const testing::TestParamInfo<ProjectSpec>& info) {
      // GoogleTest needs unique names made of letters, digits and underscores. The first and third
      // layouts share K, height and channels, so the data type is what keeps their names apart.
      return "K" + std::to_string(info.param.treeK) + "H" +
             std::to_string(info.param.pyramidHeight) + "Type" +
             std::to_string(info.param.dataType) + "Channels" +
             std::to_string(info.param.channels);
    });

TEST(StandardProjectLoaderTest, StillWantedFalseDropsTheRequestAndPollingQueuesOnce) {
  ProjectFixture fixture;
  Project project(OpenImpl(fixture.Path()));
  // Atomic because the callback runs on the loader's thread while the test reads the counter from
  // its own.
  std::atomic<int> asked{0};
  EXPECT_FALSE(project.GetBlock(0, 1, true, [&] { ++asked; return false; }).Valid());
  ASSERT_TRUE(WaitUntil([&] { return asked > 0; }, kLoaderTimeout, "the loader asking whether the block is wanted"));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // time to ask again, which it must not
  EXPECT_EQ(asked, 1);
  // Looks without queueing, which proves that the refused block was not read into the cache
  // anyway.
  EXPECT_FALSE(project.GetBlock(0, 1, false, nullptr).Valid());

  // Dropped, so it can be asked for again; many polls queue one read.
  std::atomic<int> reads{0};
  // Each poll passes a callback on the same counter, so the counter shows how many requests the
  // loader took up. Polls made while the block is queued must not add another request.
  for (int i = 0; i < 50; ++i) project.GetBlock(0, 1, true, [&] { ++reads; return true; });
  EXPECT_TRUE(WaitForBlock(project, 0, 1).Valid());
  // By now the block is cached, so these polls are answered from memory and must not reach the
  // loader; the count stays at 1.
  for (int i = 0; i < 50; ++i) project.GetBlock(0, 1, true, [&] { ++reads; return true; });
  EXPECT_EQ(reads, 1);
}

// An index outside the project gives an invalid raster, whereas a node that belongs to the project
// but has no stored record gives a valid raster of zeros, as the next test shows. Mixing the two
// up would make a wrong index look like empty image data.
TEST(StandardProjectLoaderTest, BlocksOutsideTheProjectAreRefusedNotZero) {
  testing_support::LogCapture log;
  ProjectFixture fixture;
  Project project(OpenImpl(fixture.Path()));
  MemoryReserver reserver = project.GetReserver();
  // The reservation of 2048 bytes is twice the size of a block here, so the refusal comes from the
  // index and not from a lack of room.
  EXPECT_FALSE(project.GetBlockSynchronous(1, 0, reserver.Reserve(2048), false).Valid());
  EXPECT_FALSE(project.GetBlockSynchronous(0, 9, reserver.Reserve(2048), false).Valid());
  EXPECT_TRUE(log.Contains("Block 9 of frame 0 is outside the project."));
  project.GetBlock(0, -1, true, nullptr);
  // A refused block never becomes valid, so waiting for its raster would only time out. The
  // damaged mark is how a caller of the queued path learns that the request is over.
  EXPECT_TRUE(WaitUntil([&] { return project.IsBlockDamaged(0, -1); }, kLoaderTimeout,
                        "block -1 being marked damaged"));
}

TEST(StandardProjectLoaderTest, MissingEntryIsAZeroRaster) {
  ProjectFixture fixture;
  Project project(OpenImpl(fixture.Path()));
  const int64_t last = static_cast<int64_t>(fixture.NodesPerFrame()) - 1;
  EXPECT_FALSE(project.DoesBlockExist(0, last));
  project.GetBlock(0, last, true, nullptr);
  const Raster zero = WaitForBlock(project, 0, last);
  ASSERT_TRUE(zero.Valid());
  for (uint64_t i = 0; i < zero.GetLength(); ++i) ASSERT_EQ(zero.GetData()[i], 0);
}

TEST(StandardProjectLoaderTest, SmallCacheEvictsTheLeastRecentlyUsedUnheldBlock) {
  ProjectFixture fixture;  // 8x8x8 16-bit: 1024 bytes per block
  auto impl = OpenImpl(fixture.Path());
  Project project(impl);
  // 3073 bytes leave room for three blocks of 1024 and one byte to spare, so the fourth block has
  // to push one out.
  project.SetCacheSize(3 * 1024 + 1);
  EXPECT_EQ(project.GetMaxCacheSize(), 3u * 1024 + 1);
  Raster held;
  for (int64_t node = 0; node < 6; ++node) {
    project.GetBlock(0, node, true, nullptr);
    // This local reference ends with each pass, so apart from node 0 no earlier block is held when
    // the next one needs room.
    Raster block = WaitForBlock(project, 0, node);
    ASSERT_TRUE(block.Valid());
    if (node == 0) held = block;  // kept by the caller: never evicted
  }
  // Traced through the loop: nodes 0, 1 and 2 fill the cache, then 3 evicts 1, 4 evicts 2 and 5
  // evicts 3. Node 0 is the oldest but is held, so nodes 0, 4 and 5 remain.
  EXPECT_LE(project.GetCacheSize(), 3u * 1024);
  EXPECT_EQ(impl->GetCachedBlockCount(), 3u);
  EXPECT_TRUE(project.GetBlock(0, 0, false, nullptr).Valid());
  EXPECT_TRUE(project.GetBlock(0, 5, false, nullptr).Valid());
  EXPECT_FALSE(project.GetBlock(0, 1, false, nullptr).Valid());
  // Letting go of the last outside reference makes node 0 evictable; while it was held, the cache
  // could not give it up.
  held = Raster();
  project.SetCacheSize(1024 + 1);  // frees until one block fits
  EXPECT_EQ(impl->GetCachedBlockCount(), 1u);
  testing_support::LogCapture log;
  project.SetCacheSize(0);
  // A size of zero is refused, and the limit of 1025 bytes set before stays in force.
  EXPECT_EQ(project.GetMaxCacheSize(), 1024u + 1);
}

TEST(StandardProjectLoaderTest, SynchronousReadsUseTheCallersReservation) {
  ProjectFixture fixture;
  auto impl = OpenImpl(fixture.Path());
  Project project(impl);
  MemoryReserver reserver = project.GetReserver();
  {
    // The last argument decides whether the block also goes into the cache. With false it belongs
    // to the caller alone, so the lookup below finds nothing.
    Raster block = project.GetBlockSynchronous(0, 2, reserver.Reserve(4096), false);
    EXPECT_TRUE(SameBytes(block, fixture.Expected(0, 2)));
    // The whole reservation of 4096 bytes stays charged while the raster lives, although the block
    // itself needs only 1024. It is given back when the raster is destroyed at the end of this
    // scope.
    EXPECT_EQ(reserver.GetUsed(), 4096u);
    EXPECT_FALSE(project.GetBlock(0, 2, false, nullptr).Valid());
  }
  EXPECT_EQ(reserver.GetUsed(), 0u);
  Raster kept = project.GetBlockSynchronous(0, 3, reserver.Reserve(4096), true);
  EXPECT_TRUE(SameBytes(project.GetBlock(0, 3, false, nullptr), fixture.Expected(0, 3)));
  testing_support::LogCapture log;
  // Ten bytes cannot hold a block of 1024, so the read fails instead of writing past the
  // reservation or enlarging it.
  EXPECT_FALSE(project.GetBlockSynchronous(0, 4, reserver.Reserve(10), false).Valid());
}

// A block read now comes back at once and stays in the cache; a record that
// does not read is known as damaged at once, as the loader would mark it,
// so a caller that falls back to the loader does not wait for it.
TEST(StandardProjectLoaderTest, BlocksReadNowAreCachedAndADamagedOneIsKnownAtOnce) {
  testing_support::LogCapture log;
  ProjectFixture fixture;
  {
    // The reader is used only to find where the record of node 4 lies. Its scope ends before the
    // project is opened, so the project meets the file with the byte already changed.
    ProjectIO::ProjectFileReader reader;
    ASSERT_TRUE(reader.Open(fixture.Path()));
    fixture.FlipByte(reader.GetIndex().RecordOffset(0, 4) + 40);
  }
  auto impl = OpenImpl(fixture.Path());
  Project project(impl);
  const Raster block = project.GetBlockNow(0, 2);
  EXPECT_TRUE(SameBytes(block, fixture.Expected(0, 2)));
  EXPECT_TRUE(SameBytes(project.GetBlock(0, 2, false, nullptr), fixture.Expected(0, 2)));
  EXPECT_EQ(impl->GetCachedBlockCount(), 1u);
  // Both kinds of failure take the same path: node 4 has a record that no longer reads, and node
  // -1 is no node at all. The mark must be there as soon as GetBlockNow returns, so there is no
  // waiting here.
  for (const int64_t node : {int64_t{4}, int64_t{-1}}) {
    EXPECT_FALSE(project.GetBlockNow(0, node).Valid()) << "node " << node;
    EXPECT_TRUE(project.IsBlockDamaged(0, node)) << "node " << node;
  }
  project.Close();
  EXPECT_FALSE(project.GetBlockNow(0, 2).Valid());
  EXPECT_TRUE(log.Contains("Project is not in correct state for getting block"));
}

// Reads on callers' threads are not the loader's, which Close stops: Close
// must wait for those under way before the file goes, and refuse the later
// ones. The cache holds one block, so that every read reads the file.
TEST(StandardProjectLoaderTest, CloseWaitsForReadsOnCallersThreadsAndRefusesLaterOnes) {
  testing_support::LogCapture log;
  ProjectFixture fixture;
  NQ::DiskStorage disk;
  // Reads slow enough for a close to meet one under way.
  testing_support::DelayedStorage slow(disk, {std::chrono::milliseconds(20)});
  // The project reads through the slow storage, so that object is declared first and outlives it.
  auto impl = std::make_shared<StandardProject>(slow);
  ASSERT_TRUE(impl->Open(fixture.Path(), ProjectIO::DBAccessor()));
  Project project(impl);
  project.SetCacheSize(1024 + 1);
  std::atomic<bool> closed{false};
  std::atomic<int> readsAfterClose{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      MemoryReserver reserver = project.GetReserver();
      // The threads start at different nodes and run through 0 to 7. Even steps use GetBlockNow
      // and odd ones GetBlockSynchronous, so Close meets both. A thread ends only after 16
      // attempts that began with the project known to be closed.
      for (int64_t i = t, after = 0; after < 16; ++i) {
        // Sampled before the read starts. A read begun before the flag was set may rightly succeed
        // or be refused, so only a read that starts after the flag can count as a violation.
        const bool wasClosed = closed;
        const int64_t node = i % 8;
        const Raster now = i % 2 == 0 ? project.GetBlockNow(0, node)
                                      : project.GetBlockSynchronous(0, node, reserver.ReserveNow(1024), false);
        if (wasClosed && now.Valid()) ++readsAfterClose;
        // A block returned while Close is running must still be whole: a valid raster with wrong
        // bytes would mean that the file went away under the read.
        if (!wasClosed && now.Valid()) {
          EXPECT_TRUE(SameBytes(now, fixture.Expected(0, node))) << "node " << node;
        }
        if (wasClosed) ++after;
      }
    });
  }
  ASSERT_TRUE(WaitUntil([&] { return slow.ReadsUnderWay() > 0; }, kLoaderTimeout, "a read under way"));
  impl->Close();
  // Set only after Close has returned. Setting it earlier would count reads that Close was still
  // entitled to let finish.
  closed = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(readsAfterClose, 0);
}

TEST(StandardProjectLoaderTest, ClosedOrDefaultProjectRefusesBlocks) {
  testing_support::LogCapture log;
  Project none;
  EXPECT_FALSE(none.GetBlock(0, 0, true, nullptr).Valid());
  EXPECT_TRUE(log.Contains("Project is not in correct state for getting block"));
  EXPECT_EQ(none.GetBlockSize(), glm::ivec3(0));
  ProjectFixture fixture;
  Project project(OpenImpl(fixture.Path()));
  // Copies share one implementation, so closing through either handle closes the project for both.
  Project copy = project;
  project.Close();
  EXPECT_FALSE(copy.Valid());
  EXPECT_FALSE(copy.GetBlock(0, 0, true, nullptr).Valid());
}

TEST(ProjectFilesTest, IsAProjectFileGoesByTheMagic) {
  ProjectFixture fixture;
  const testing_support::TempFolder& folder = fixture.Folder();
  // The first 72 bytes of a project file are enough to be recognised, with no index or blocks
  // behind them.
  const std::string header = fixture.Bytes().substr(0, 72);
  struct Case {
    boost::filesystem::path path;
    bool expected;
  };
  // The extension decides nothing: the header passes under another extension, while three bytes
  // under .vqg do not. A missing path and a folder must answer false rather than throw.
  const Case cases[] = {
      {fixture.Path(), true},
      {folder.WriteFile("empty.vqr", header), true},
      {folder.WriteFile("fixture.vqk", "\x6D\x8A\xDA\x5E"), false},
      {folder.WriteFile("short.vqg", "vel"), false},
      {folder / "missing.vqg", false},
      {folder.Path(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProjectIO::IsAProjectFile(c.path), c.expected) << c.path;
}

// A command handed a file that is no project, or a path to nothing, says
// so and leaves nothing behind: no metadata database beside it.
TEST(ProjectFilesTest, AFileThatIsNoProjectOpensInvalidAndGetsNoMetadata) {
  ProjectFixture fixture;
  const testing_support::TempFolder& folder = fixture.Folder();
  const boost::filesystem::path junk = folder.WriteFile("junk.vqg", std::string(1000, 'j'));
  for (const boost::filesystem::path& path : {junk, folder / "none.vqg"}) {
    testing_support::LogCapture log;
    EXPECT_FALSE(ProjectIO::OpenStandardProject(path).Valid()) << path;
    EXPECT_FALSE(boost::filesystem::exists(folder / (path.stem().string() + "_metadata"))) << path;
  }
  // The counterpart to the loop: a real project in the same folder opens, so the refusals are not
  // due to the folder.
  EXPECT_TRUE(ProjectIO::OpenStandardProject(fixture.Path()).Valid());
}

// A finished data file whose metadata still marks its conversion as running
// (the conversion stopped between the two) is no project for any command,
// whichever way it opens the project; once finished, it opens.
TEST(ProjectFilesTest, AnUnfinishedConversionOpensForNoCommand) {
  ProjectFixture fixture;
  for (const char* unfinished : {"1", ""}) {
    SCOPED_TRACE(*unfinished ? "unfinished" : "finished");
    ProjectIO::DBAccessor::Open(fixture.Path()).Put(ProjectIO::kConversionInProgressKey, unfinished);
    testing_support::LogCapture log;
    EXPECT_EQ(ProjectIO::OpenStandardProject(fixture.Path()).Valid(), !*unfinished);
    // The two ways of opening report failure differently: OpenStandardProject returns an invalid
    // Project, while OpenProject throws std::runtime_error. Both have to honour the conversion
    // mark.
    bool opened = true;
    try {
      ProjectIO::OpenProject(fixture.Path());
    } catch (const std::runtime_error&) {
      opened = false;
    }
    EXPECT_EQ(opened, !*unfinished);
    EXPECT_EQ(log.Contains("its conversion did not finish"), !!*unfinished) << log.Text();
  }
}

TEST(ProjectFilesTest, PlaceholderOpensWithEveryBlockZero) {
  ProjectFixture fixture;
  const auto placeholder = fixture.Folder().WriteFile("empty.vqr", fixture.Bytes().substr(0, 72));
  testing_support::LogCapture log;
  Project project = ProjectIO::OpenStandardProject(placeholder);
  ASSERT_TRUE(project.Valid());
  EXPECT_FALSE(project.DoesBlockExist(0, 0));
  MemoryReserver reserver = project.GetReserver();
  // A file cut down to its header has no stored blocks, so this read takes the missing-entry path
  // and gives zeros, not an error.
  const Raster block = project.GetBlockSynchronous(0, 0, reserver.Reserve(1024), false);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(block.GetData()[17], 0);
}

TEST(ProjectPathsTest, MaskAndMeshPathsFollowTheExperiment) {
  ProjectFixture fixture;
  Project project(OpenImpl(fixture.Path()));
  EXPECT_EQ(project.GetPathToVqkFile(), fixture.Folder() / "fixture.vqk");
  EXPECT_EQ(project.GetPathToMeshes(), fixture.Folder() / "fixture_meshes");
  EXPECT_EQ(project.GetProjectName(), "fixture");
  EXPECT_EQ(project.GetProjectDimensionsInUnitVoxels(), glm::ivec3(16));
  EXPECT_EQ(project.GetProjectDimensions(), glm::vec3(16.0f));
}

}  // namespace

namespace {

TEST(StandardProjectLoaderTest, CloseReturnsWhileALoaderWaitsForRoom) {
  ProjectFixture fixture;
  auto impl = OpenImpl(fixture.Path());
  Project project(impl);
  project.SetCacheSize(1024 + 1);
  // Cached and held by the caller at once, this block takes 1024 of the 1025 bytes and cannot be
  // evicted.
  Raster held = project.GetBlockSynchronous(0, 0, project.GetReserver().Reserve(1024), true);
  project.GetBlock(0, 1, true, nullptr);  // waits: the only room is held
  // Gives the loader time to start waiting for room. Close then has to wake it, because the held
  // block is released only when the test ends and the loader would otherwise wait forever.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  project.Close();
  EXPECT_FALSE(impl->IsValid());
  EXPECT_EQ(impl->GetCachedBlockCount(), 0u);
}

TEST(StandardProjectConversionTest, BlocksWrittenSoFarReadWhileConvertingThenTheFileOpens) {
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  const ProjectSpec spec{4, 2, 1, {8, 8, 2}, ProjectIO::UINT16, ProjectIO::SingleChannel};
  ProjectFixture reference(spec);
  auto impl = std::make_shared<StandardProject>();
  ASSERT_TRUE(impl->BeginConversion(folder / "c.vqg", reference.Header(), ProjectIO::DBAccessor()));
  Project project(impl);
  EXPECT_TRUE(project.IsConverting());
  // A project being converted is not valid yet, although the blocks already appended can be read.
  // Code that checks only Valid would miss them.
  EXPECT_FALSE(project.Valid());
  ASSERT_TRUE(impl->GetWriter().AppendBlock(0, 5, reference.Expected(0, 5)));
  EXPECT_TRUE(project.DoesBlockExist(0, 5));
  EXPECT_FALSE(project.DoesBlockExist(0, 6));
  MemoryReserver reserver = project.GetReserver();
  // A block here takes 8 x 8 x 2 voxels of 2 bytes, exactly the 256 bytes reserved.
  EXPECT_TRUE(SameBytes(project.GetBlockSynchronous(0, 5, reserver.Reserve(256), false),
                        reference.Expected(0, 5)));
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      // Four threads share the 21 nodes by remainder: thread 0 takes 0, 4, up to 20, and thread 1
      // takes 1, 9, 13 and 17, as node 5 is already written. The writer must therefore cope with
      // concurrent calls and with nodes in no fixed order.
      for (int64_t node = t; node < 21; node += 4) {
        if (node != 5) impl->GetWriter().AppendBlock(0, node, reference.Expected(0, node));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  ASSERT_TRUE(impl->FinishConversion());
  EXPECT_TRUE(project.Valid());
  for (int64_t node = 0; node < 21; ++node) {
    project.GetBlock(0, node, true, nullptr);
    EXPECT_TRUE(SameBytes(WaitForBlock(project, 0, node), reference.Expected(0, node)));
  }
  EXPECT_TRUE(ProjectIO::IsAProjectFile(folder / "c.vqg"));
}

// A conversion of every block of `reference` into `dataFile`, up to its
// finish, with the files on `storage`.
std::shared_ptr<StandardProject> ConvertedUpToTheFinish(NQ::Storage& storage,
                                                        const boost::filesystem::path& dataFile,
                                                        const ProjectFixture& reference) {
  // The storage is used again by the finish, so it must outlive the returned project; the callers
  // declare it first for that reason.
  auto impl = std::make_shared<StandardProject>(storage);
  EXPECT_TRUE(impl->BeginConversion(dataFile, reference.Header(), ProjectIO::DBAccessor()));
  for (int64_t node = 0; node < static_cast<int64_t>(reference.NodesPerFrame()); ++node) {
    EXPECT_TRUE(impl->GetWriter().AppendBlock(0, node, reference.Expected(0, node)));
  }
  return impl;
}

// Finishing writes the index and the header of the file being written,
// syncs it, renames it over the data file and syncs the folder. Whichever
// step fails, the finish says so; up to the rename the older data file
// keeps its bytes and abandoning the conversion leaves nothing else behind;
// after a failed folder sync the new file is in place, and a power cut
// brings the older one back.
TEST(StandardProjectConversionTest, EveryFailedStepOfTheFinishKeepsTheOlderDataFile) {
  testing_support::LogCapture log;
  const ProjectFixture reference(ProjectSpec{4, 2, 1, {8, 8, 2}, ProjectIO::UINT8});
  uint64_t steps = 0;
  {
    testing_support::TempFolder folder;
    testing_support::FaultStorage counter(NQ::Storage::Disk());
    const auto impl = ConvertedUpToTheFinish(counter, folder / "c.vqg", reference);
    // Writing the blocks costs steps of its own, so the count taken here is subtracted to leave
    // only those of the finish.
    const uint64_t begun = counter.GetCount(Operation::kAnyStep);
    ASSERT_TRUE(impl->FinishConversion());
    steps = counter.GetCount(Operation::kAnyStep) - begun;
  }
  ASSERT_GE(steps, 6u);  // index, sync, header, sync, rename, folder sync
  for (uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // A new fixture and a new storage for each step keep one failure from affecting the next. The
    // older file has a different layout from the reference, so a replaced file is sure to differ
    // in its bytes.
    const ProjectFixture older;
    const std::string before = older.Bytes();
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    const auto impl = ConvertedUpToTheFinish(faults, older.Path(), reference);
    // Armed only after the blocks are written, so that step 1 is the first step of the finish and
    // not an earlier write.
    faults.FailNth(Operation::kAnyStep, step);
    EXPECT_FALSE(impl->FinishConversion());
    EXPECT_FALSE(impl->IsValid());
    EXPECT_FALSE(impl->GetError().empty());
    // The last step is the folder sync, after the rename. With six steps, failures 1 to 5 leave
    // the older file untouched, while failure 6 finds the new one already in its place.
    if (step < steps) {
      EXPECT_EQ(older.Bytes(), before);
      impl->AbandonConversion();
      EXPECT_FALSE(boost::filesystem::exists(StandardProject::WritingPath(older.Path())));
      EXPECT_EQ(older.Bytes(), before);
    } else {
      EXPECT_NE(older.Bytes(), before);
      faults.PowerCut();
      EXPECT_EQ(older.Bytes(), before);
    }
  }
}

TEST(ProjectMetadataTest, ValuesComeFromTheMetadataDatabase) {
  testing_support::LogCapture log;
  ProjectFixture fixture;
  {
    // Closed at the end of this scope, before the project opens the same database by itself.
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(fixture.Path());
    ASSERT_TRUE(db.IsOpen());
    db.PutRecord(std::string("voxelUnit"), std::string("\xCE\xBCm"));
    db.PutRecord(std::string("creationTimestamp"), std::string("2026-12-17T08:00:00Z"));
    db.PutRecord(std::string("blockHash"), std::string("abc"));
    db.PutVec3("voxelSize", glm::vec3(0.5f, 0.5f, 2.0f));
    db.PutUInt64("estimatedGrayLevelCh1", 10);
    db.PutUInt64("estimatedGrayLevelCh2", 5);
    db.CreateDirectory("run2");
  }
  Project project = ProjectIO::OpenStandardProject(fixture.Path());
  ASSERT_TRUE(project.Valid());
  EXPECT_EQ(project.GetVoxelUnit(), "\xCE\xBCm");
  EXPECT_EQ(project.GetProjectCreationTime(), "2026-12-17T08:00:00Z");
  EXPECT_EQ(project.GetBlockHash(), "abc");
  EXPECT_EQ(project.GetProjectHash(), "");
  EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
  // The project measures 16 voxels on each axis, so the stored voxel size gives 16 x 0.5 = 8 twice
  // and 16 x 2 = 32.
  EXPECT_EQ(project.GetProjectDimensions(), glm::vec3(8.0f, 8.0f, 32.0f));
  // The estimates of both channels are added: 10 + 5.
  EXPECT_EQ(project.GetTotalGrayLevelEstimate(0), 15u);
  EXPECT_EQ(project.GetSWCTransform(), glm::mat4(1.0f));
  project.SetGrayLevelDensityRatio(0.25f);
  EXPECT_EQ(project.GetGrayLevelDensityRatio(), 0.25f);
  // This accessor shares its current experiment with the project, so selecting run2 through it
  // changes the paths the project builds.
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  ASSERT_TRUE(db.SetCurrentExperiment("run2"));
  EXPECT_EQ(project.GetPathToVqkFile(), fixture.Folder() / "fixture_run2.vqk");
}

}  // namespace

namespace {

// A voxel size scales every physical length of the project: one that is
// not finite and positive on each axis is refused and the stored one kept.
TEST(ProjectMetadataTest, AVoxelSizeThatIsNoSizeIsRefusedAndTheStoredOneKept) {
  ProjectFixture fixture;
  ProjectIO::DBAccessor::Create(fixture.Path()).PutVec3("voxelSize", glm::vec3(0.5f, 0.5f, 2.0f));
  Project project = ProjectIO::OpenStandardProject(fixture.Path());
  ASSERT_TRUE(project.Valid());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  for (const glm::vec3& size : {glm::vec3(0.0f), glm::vec3(1.0f, -2.0f, 1.0f), glm::vec3(1.0f, 1.0f, 0.0f),
                                glm::vec3(nan, 1.0f, 1.0f), glm::vec3(1.0f, infinity, 1.0f)}) {
    SCOPED_TRACE(size.y);
    // A new capture for each size, so that a message logged for an earlier size cannot satisfy the
    // check for this one.
    testing_support::LogCapture log;
    project.SetVoxelSize(size);
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    EXPECT_TRUE(log.Contains("fixture.vqg: the voxel size")) << log.Text();
  }
  project.SetVoxelSize(glm::vec3(0.25f, 1.0f, 3.0f));
  EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.25f, 1.0f, 3.0f));
  // A damaged or hand-made project's stored size that is no size (or a
  // record too short to read) reads as 1 on every axis.
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  // Written straight to the database, because SetVoxelSize would refuse these values and the
  // reading side would go untested.
  for (const glm::vec3& size : {glm::vec3(0.0f, 1.0f, 1.0f), glm::vec3(nan, 1.0f, 1.0f)}) {
    db.PutVec3("voxelSize", size);
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(1.0f));
    EXPECT_EQ(project.GetProjectDimensions(), glm::vec3(16.0f));
  }
  // The explicit length matters: built from the literal alone, the string would end at its first
  // zero byte. Two bytes are too few for three floats.
  db.Put("voxelSize", std::string("\x00\x00", 2));
  EXPECT_EQ(project.GetVoxelSize(), glm::vec3(1.0f));
  // The summary says which size it shows instead.
  db.PutVec3("voxelSize", glm::vec3(0.0f, 1.0f, 1.0f));
  // The accessor and the project are both let go before DescribeProject opens the same project by
  // its path.
  db = ProjectIO::DBAccessor();
  project = Project();
  EXPECT_THAT(ProjectIO::DescribeProject(fixture.Path()),
              testing::HasSubstr("Voxel size: 1 x 1 x 1 (the stored size 0 x 1 x 1 is not a length on every side: "
                                 "1 is used)\n"));
}

TEST(ProjectMetadataTest, LabelsAreCreatedOnceAndDeletedByText) {
  testing_support::LogCapture log;
  ProjectFixture fixture;
  ProjectIO::DBAccessor::Create(fixture.Path());
  Project project = ProjectIO::OpenStandardProject(fixture.Path());
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  ASSERT_TRUE(project.CreateLabel("default", "nucleus"));
  // Stored by hand after nucleus but listed before it, so the list follows the keys and not the
  // order of insertion.
  db.PutRecord(std::string("default::labels:: axon"), std::string("axon"));
  auto labels = [&] {
    std::vector<std::pair<std::string, std::string>> found;
    db.GetRecordsWithPrefix("default::labels::", found);
    std::vector<std::string> texts;
    for (const auto& entry : found) texts.push_back(entry.second);
    return texts;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"axon", "nucleus"}));
  ASSERT_TRUE(project.CreateLabel("default", "nucleus"));  // replaced, not doubled
  EXPECT_EQ(labels().size(), 2u);
  EXPECT_TRUE(project.DeleteLabel("default", "axon"));
  EXPECT_TRUE(project.DeleteLabel("default", "nucleus"));
  // Deleting a label that is already gone reports false, which lets a caller tell it from a real
  // deletion.
  EXPECT_FALSE(project.DeleteLabel("default", "nucleus"));
  EXPECT_TRUE(labels().empty());
  EXPECT_FALSE(project.CreateLabel("other", "x"));
  // Several within one second all stay, in the order they were made.
  for (const char* text : {"soma", "dendrite", "axon", "bouton"}) ASSERT_TRUE(project.CreateLabel("default", text));
  // Since the list follows the keys, labels made in quick succession need keys that are distinct
  // and still rise in order; a key built from whole seconds alone would let one label overwrite
  // another.
  EXPECT_EQ(labels(), (std::vector<std::string>{"soma", "dendrite", "axon", "bouton"}));
}

}  // namespace
