#include "projects/maskblockwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/maskfile.h"
#include "support/delayedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using ProjectIO::MaskFile;

Raster FilledMaskBlock(uint16_t id) {
  Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4));
  auto* voxels = reinterpret_cast<uint16_t*>(raster.GetData());
  std::fill(voxels, voxels + raster.GetLength() / 2, id);
  return raster;
}

uint16_t FirstMaskVoxel(const Raster& raster) {
  return raster.Valid() ? reinterpret_cast<const uint16_t*>(raster.GetData())[0] : 0xFFFF;
}

// A record of the test's 4 x 4 x 4 blocks: 128 voxel bytes and 24 of
// header and end marker.
constexpr size_t kSmallMaskRecordBytes = 4 * 4 * 4 * 2 + 24;

// The disk, with every write of a mask record (header, voxels and end
// marker together) held back a while: appends then stay queued long
// enough for a save to try to overtake them.
const testing_support::DelayedStorage::Delays kSlowAppends{
    std::chrono::milliseconds(0), std::chrono::milliseconds(150), kSmallMaskRecordBytes};

class MaskBlockWriterTest : public testing::Test {
 protected:
  // 4 x 4 x 4 blocks, an octree of height 1, two time points; the file
  // keeps the storage current when it is made.
  template <typename StorageType, typename... Arguments>
  StorageType& UseStorage(Arguments&&... arguments) {
    auto storage = std::make_unique<StorageType>(NQ::Storage::Current(), std::forward<Arguments>(arguments)...);
    StorageType& used = *storage;
    storage_ = std::move(storage);
    scoped_ = std::make_unique<NQ::ScopedStorage>(used);
    return used;
  }
  void OpenFile() {
    ASSERT_TRUE(file_->Init(folder_ / "p.vqk", 8, {4, 4, 3}, 2, 1));
    ASSERT_TRUE(file_->Create());
  }
  // Runs completions until `done` holds or a few seconds pass.
  void UpdateUntil(MaskBlockWriter& writer, const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      writer.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
  // The file, whose handles may reach into the storage, goes first.
  std::unique_ptr<NQ::Storage> storage_;
  std::unique_ptr<NQ::ScopedStorage> scoped_;
  std::shared_ptr<MaskFile> file_ = std::make_shared<MaskFile>();
};

TEST_F(MaskBlockWriterTest, ASyncSaveWaitsForTheAppendsQueuedBeforeIt) {
  UseStorage<testing_support::DelayedStorage>(kSlowAppends);
  OpenFile();
  MaskBlockWriter writer;
  writer.Append(file_, 0, 1);
  writer.Append(file_, 0, 2);
  bool stored = false;
  writer.Save(file_, 0, 2, FilledMaskBlock(9), false, [&](bool ok) { stored = ok; });
  EXPECT_TRUE(stored) << "the save found its record: it did not overtake the appends";
  EXPECT_EQ(writer.GetQueuedAppendCount(), 0);
  EXPECT_EQ(writer.GetPendingSaveCount(), 0);
  EXPECT_TRUE(file_->HasRecord(0, 1));
  EXPECT_EQ(FirstMaskVoxel(file_->ReadBlock(0, 2)), 9);
  EXPECT_TRUE(log_.Contains("Block 2 of Frame 0 is appended to the .vqk file"));
  EXPECT_TRUE(log_.Contains("saving mask block 2, Sync"));
  EXPECT_TRUE(log_.Contains("Mask raster 2 saved."));
}

TEST_F(MaskBlockWriterTest, AsyncSavesReportOnTheRenderThreadAndReadBackAfterReopening) {
  OpenFile();
  MaskBlockWriter writer;
  int finished = 0;
  for (int64_t node = 0; node < 9; ++node) {
    writer.Append(file_, 1, node);
    writer.Save(file_, 1, node, FilledMaskBlock(static_cast<uint16_t>(node + 1)), true, [&](bool ok) {
      EXPECT_TRUE(ok);
      ++finished;
    });
  }
  UpdateUntil(writer, [&] { return finished == 9; });
  ASSERT_EQ(finished, 9);
  EXPECT_EQ(writer.GetPendingSaveCount(), 0);
  MaskFile reopened;
  ASSERT_TRUE(reopened.Init(folder_ / "p.vqk", 8, {4, 4, 3}, 2, 1));
  ASSERT_EQ(reopened.Open(false), MaskFile::OpenResult::kOpened);
  for (int64_t node = 0; node < 9; ++node) EXPECT_EQ(FirstMaskVoxel(reopened.ReadBlock(1, node)), node + 1);
}

// A failed write is reported as not stored, so its block can be tried
// again; the next try stores it.
TEST_F(MaskBlockWriterTest, AFailedSaveIsReportedAndTheRetryStoresTheBlock) {
  testing_support::FaultStorage& faults = UseStorage<testing_support::FaultStorage>();
  OpenFile();
  MaskBlockWriter writer;
  writer.Append(file_, 0, 3);
  std::vector<bool> outcomes;
  const auto record = [&](bool ok) { outcomes.push_back(ok); };
  writer.Save(file_, 0, 3, FilledMaskBlock(5), false, record);  // waits for the append
  faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1);
  writer.Save(file_, 0, 3, FilledMaskBlock(6), false, record);
  writer.Save(file_, 0, 3, FilledMaskBlock(7), false, record);
  EXPECT_EQ(outcomes, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(log_.Contains("Failed saving mask block 3"));
  EXPECT_EQ(FirstMaskVoxel(file_->ReadBlock(0, 3)), 7);
  EXPECT_EQ(writer.GetPendingSaveCount(), 0);
}

// Paints four blocks (each appended, then saved), then paints one of them
// again; returns the id each block was acknowledged with.
std::map<int64_t, uint16_t> PaintAppendAndSaveMaskBlocks(MaskBlockWriter& writer, const std::shared_ptr<MaskFile>& file) {
  std::map<int64_t, uint16_t> acknowledged;
  const auto save = [&](int64_t node, uint16_t id) {
    writer.Save(file, 0, node, FilledMaskBlock(id), false, [&acknowledged, node, id](bool stored) {
      if (stored) acknowledged[node] = id;
    });
  };
  for (int64_t node = 1; node <= 4; ++node) {
    writer.Append(file, 0, node);
    save(node, static_cast<uint16_t>(node + 10));
  }
  save(2, 20);
  writer.Finish();
  return acknowledged;
}

// The power goes at every step of painting, appending and saving in turn:
// the file reopens sound (its own index or the backup's) and every block
// acknowledged as stored reads back as it was acknowledged.
TEST_F(MaskBlockWriterTest, APowerCutAtAnyStepLeavesASoundFileWithEveryAcknowledgedBlock) {
  testing_support::FaultStorage& faults = UseStorage<testing_support::FaultStorage>();
  uint64_t steps = 0;
  {
    OpenFile();
    const uint64_t before = faults.GetCount(testing_support::FaultStorage::Operation::kAnyStep);
    MaskBlockWriter writer;
    ASSERT_EQ(PaintAppendAndSaveMaskBlocks(writer, file_).size(), 4u);
    steps = faults.GetCount(testing_support::FaultStorage::Operation::kAnyStep) - before;
  }
  ASSERT_GT(steps, 8u);
  for (uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE(step);
    const boost::filesystem::path path = folder_ / ("cut" + std::to_string(step) + ".vqk");
    file_ = std::make_shared<MaskFile>();
    ASSERT_TRUE(file_->Init(path, 8, {4, 4, 3}, 2, 1));
    ASSERT_TRUE(file_->Create());
    faults.CrashAtStep(step);
    std::map<int64_t, uint16_t> acknowledged;
    {
      MaskBlockWriter writer;
      acknowledged = PaintAppendAndSaveMaskBlocks(writer, file_);
    }
    file_.reset();
    faults.PowerCut();
    MaskFile reopened;
    ASSERT_TRUE(reopened.Init(path, 8, {4, 4, 3}, 2, 1));
    const MaskFile::OpenResult result = reopened.Open(true);
    ASSERT_TRUE(result == MaskFile::OpenResult::kOpened || result == MaskFile::OpenResult::kRecovered);
    for (const auto& [node, id] : acknowledged) EXPECT_EQ(FirstMaskVoxel(reopened.ReadBlock(0, node)), id) << node;
  }
}

}  // namespace
