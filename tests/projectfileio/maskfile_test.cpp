/*
 * Exercises the mask file and its backup in a temporary folder: byte layout, reopening, refused
 * writes, recovery of a damaged index and saves cut short. Init gives a file its shape, then
 * Create makes it or Open reads it. AppendBlock allocates a record where the index stood and moves
 * the index behind it, WriteBlock fills an existing record, and WriteIndex stores the table after
 * flags change. The backup p.mib carries a copy of the index, which Open falls back on when the
 * one in p.vqk is unusable. The last tests stop saves at chosen or random moments and reopen what
 * is left.
 */
#include "projectfileio/maskfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <chrono>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/maskoctreereader.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using ProjectIO::MaskFile;
using testing_support::FaultStorage;
using Open = MaskFile::OpenResult;

uint64_t Load64(const std::string& bytes, size_t at) {
  // Copied rather than cast because the offsets read here need not be aligned: the trailer of a
  // fresh file starts at byte 1072, but the index of other files can start anywhere a record ends.
  uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

Raster Filled(const glm::ivec3& size, uint16_t id) {
  Raster raster = Raster::ConstructEmpty(Raster::R16, size);
  auto* voxels = reinterpret_cast<uint16_t*>(raster.GetData());
  std::fill(voxels, voxels + raster.GetLength() / 2, id);
  return raster;
}

// An invalid raster yields 0xFFFF, an id no test here writes, so a block that could not be read
// never passes for one holding its expected id.
uint16_t FirstVoxel(const Raster& raster) {
  return raster.Valid() ? reinterpret_cast<const uint16_t*>(raster.GetData())[0] : 0xFFFF;
}

class MaskFileTest : public testing::Test {
 protected:
  // 64 x 64 x 30 blocks, an octree of height 2, one time point.
  bool InitBig(MaskFile& file) { return file.Init(path_, 8, {64, 64, 30}, 1, 2); }
  // Small blocks keep the crash loops quick: 4 x 4 x 4, height 1, 2 frames.
  bool InitSmall(MaskFile& file) { return file.Init(path_, 8, {4, 4, 3}, 2, 1); }

  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
  // Built from folder_, so it must stay declared after it.
  boost::filesystem::path path_ = folder_ / "p.vqk";
};

TEST_F(MaskFileTest, NewFileAndFirstRecordHaveTheGoldenLayout) {
  MaskFile file;
  ASSERT_TRUE(InitBig(file));
  EXPECT_EQ(file.GetPaddedBlockSize(), glm::ivec3(64, 64, 32));
  EXPECT_EQ(file.GetNodesPerFrame(), 73);
  ASSERT_TRUE(file.Create());
  std::string bytes = folder_.ReadFile("p.vqk");
  // The header takes 36 bytes. The index record adds 12 bytes of counts, 128 entries of 8 bytes
  // and a 12-byte trailer, 1048 in all. The trailer is the index's own offset followed by the tag,
  // which lets a reader find the index from the end of the file.
  ASSERT_EQ(bytes.size(), 1084u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "INDX");
  const int32_t header[9] = {0x5EDA8A6D, 2, 64, 64, 32, 1, 2, 1, 1};
  EXPECT_EQ(std::memcmp(bytes.data(), header, sizeof header), 0);
  int32_t table[3];
  std::memcpy(table, bytes.data() + 36, sizeof table);
  EXPECT_EQ(table[0], 128);
  EXPECT_EQ(table[1], 73);
  EXPECT_EQ(table[2], 128);
  EXPECT_EQ(Load64(bytes, bytes.size() - 12), 36u);
  std::string backup = folder_.ReadFile("p.mib");
  // The backup starts with the index offset and the size of the mask file, 8 bytes each, followed
  // by the whole index record byte for byte.
  ASSERT_EQ(backup.size(), 16u + 1048);
  EXPECT_EQ(Load64(backup, 0), 36u);
  EXPECT_EQ(Load64(backup, 8), 1084u);
  EXPECT_EQ(backup.substr(16), bytes.substr(36));

  // The record lands at 36, where the index was. It is 20 bytes of header, 64 * 64 * 32 * 2 =
  // 262144 bytes of voxels and a 4-byte end tag, so the index moves to 36 + 262168 = 262204 and
  // the voxels start at 36 + 20 = 56.
  EXPECT_EQ(file.AppendBlock(0, 0), 36u);
  EXPECT_TRUE(log_.Contains("Offset for block 0 set to 36."));
  EXPECT_EQ(file.GetIndexOffset(), 262204u);
  EXPECT_EQ(file.GetDataOffset(0, 0), 56u);
  bytes = folder_.ReadFile("p.vqk");
  ASSERT_EQ(bytes.size(), 262204u + 1048);
  EXPECT_EQ(bytes.substr(36, 4), "fvgu");
  EXPECT_EQ(bytes.substr(36 + 20 + 262144, 4), "ixhF");
  EXPECT_EQ(Load64(bytes, bytes.size() - 12), 262204u);
  backup = folder_.ReadFile("p.mib");
  EXPECT_EQ(Load64(backup, 0), 262204u);
  EXPECT_EQ(Load64(backup, 8), bytes.size());
  EXPECT_EQ(backup.substr(16), bytes.substr(262204));
  // A second allocation of the same node changes nothing.
  EXPECT_EQ(file.AppendBlock(0, 0), 0u);
  EXPECT_EQ(folder_.ReadFile("p.vqk").size(), bytes.size());
}

TEST_F(MaskFileTest, BlocksAndStaleFlagsSurviveReopening) {
  {
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    ASSERT_TRUE(file.Create());
    // The flag is bit 0 of the entry and can be set before the node has a record. The entry is
    // then 1, which is not zero and yet names no record, so HasRecord has to look past that bit.
    file.SetStale(1, 3, true);
    EXPECT_EQ(file.GetEntry(1, 3), 1u);
    EXPECT_FALSE(file.HasRecord(1, 3));
    const uint64_t record = file.AppendBlock(1, 3);
    EXPECT_EQ(file.GetEntry(1, 3), record | 1);  // a record keeps the flag
    EXPECT_TRUE(file.WriteBlock(1, 3, Filled({4, 4, 4}, 42)));
    file.SetStale(1, 3, false);
    EXPECT_TRUE(file.WriteIndex());
  }
  MaskFile file;
  ASSERT_TRUE(InitSmall(file));
  EXPECT_EQ(file.Open(true), Open::kOpened);
  EXPECT_FALSE(file.IsStale(1, 3));
  EXPECT_EQ(FirstVoxel(file.ReadBlock(1, 3)), 42);
  // The same node in the other frame was never appended.
  EXPECT_FALSE(file.ReadBlock(0, 3).Valid());
  ProjectIO::MaskOctreeReader reader;  // the same file, read-only
  ASSERT_TRUE(reader.InitFromPath(path_, 8, {4, 4, 3}, 2, 1));
  EXPECT_EQ(FirstVoxel(reader.ReadBlock(1, 3)), 42);
}

// A project on a read-only share, or another user's, shows its masks: the
// file the system will not open for writing is read, said once, and never
// written; it is not reported broken.
TEST_F(MaskFileTest, AFileTheSystemWillNotWriteIsReadAndSaidSo) {
  {
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    ASSERT_TRUE(file.Create());
    file.AppendBlock(1, 3);
    ASSERT_TRUE(file.WriteBlock(1, 3, Filled({4, 4, 4}, 42)));
    ASSERT_TRUE(file.WriteIndex());
  }
  const std::string bytes = folder_.ReadFile("p.vqk");
  const std::string backup = folder_.ReadFile("p.mib");
  for (const int refusal : {EROFS, EACCES}) {
    SCOPED_TRACE(refusal);
    // The order matters on the way out: the mask file is destroyed first, then the scope, and the
    // fault storage last.
    FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scoped(faults);
    // Only the first open of this path is refused, so a second open, for reading, still gets
    // through.
    faults.FailNthOn(FaultStorage::Operation::kOpen, 1, path_, refusal);
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    EXPECT_EQ(file.Open(true), Open::kOpened);
    EXPECT_FALSE(file.IsEditable());
    EXPECT_EQ(FirstVoxel(file.ReadBlock(1, 3)), 42);
    EXPECT_EQ(file.AppendBlock(0, 3), 0u);
    // The log keeps the messages of both rounds; the error text inside the message is what ties it
    // to this refusal.
    EXPECT_TRUE(log_.Contains("The mask file " + path_.string() + " cannot be written (" + std::strerror(refusal) +
                              "): its masks are shown and edits to them are not saved"))
        << log_.Text();
  }
  EXPECT_TRUE(boxes_.Boxes().empty()) << "not reported broken";
  EXPECT_EQ(folder_.ReadFile("p.vqk"), bytes);
  EXPECT_EQ(folder_.ReadFile("p.mib"), backup);
  // Nor is a new file that cannot be made there an error.
  boost::filesystem::remove(path_);
  FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scoped(faults);
  faults.FailNth(FaultStorage::Operation::kOpen, 1, EROFS);
  MaskFile file;
  ASSERT_TRUE(InitSmall(file));
  EXPECT_FALSE(file.Create());
  EXPECT_FALSE(file.IsEditable());
  EXPECT_TRUE(log_.Contains("W: The mask file " + path_.string() + " cannot be created (" + std::strerror(EROFS) +
                            "): masks drawn in this project are not saved"))
      << log_.Text();
  // This covers the whole test: neither the refused opens nor the refused creation may log an
  // error.
  EXPECT_FALSE(log_.Contains("E: ")) << log_.Text();
}

TEST_F(MaskFileTest, WritesOutsideTheIndexOrWithoutARecordAreRefused) {
  MaskFile file;
  ASSERT_TRUE(InitSmall(file));
  ASSERT_TRUE(file.Create());
  const std::string before = folder_.ReadFile("p.vqk");
  EXPECT_EQ(file.AppendBlock(2, 0), 0u);  // frame 2 of 2
  EXPECT_EQ(file.AppendBlock(0, 9), 0u);  // 9 nodes per frame
  // An offset of 0 stands for no record. It is also where the file's header begins, so a write
  // that used it unchecked would destroy the magic number.
  EXPECT_EQ(file.GetDataOffset(0, 1), 0u);
  file.SetStale(0, 1, true);
  EXPECT_EQ(file.GetDataOffset(0, 1), 0u);  // entry 1 is no record either
  EXPECT_FALSE(file.WriteBlock(0, 1, Filled({4, 4, 4}, 1)));
  file.AppendBlock(0, 2);
  EXPECT_FALSE(file.WriteBlock(0, 2, Filled({4, 4, 8}, 1)));  // another size
  const std::vector<testing_support::RecordedBox> shown = boxes_.Boxes();
  // The counts are exact, so a refusal that shows no box fails the test just as one that shows
  // two.
  int outOfIndex = 0, corrupted = 0;
  for (const auto& box : shown) {
    outOfIndex += box.text.find("Out of index.") != std::string::npos;
    corrupted += box.text.find("Mask block meta data is corrupted.") != std::string::npos;
  }
  EXPECT_EQ(outOfIndex, 2);
  EXPECT_EQ(corrupted, 2);
  EXPECT_TRUE(log_.Contains("Failed saving mask block 1"));
  // The header and the first bytes of the index were never touched.
  EXPECT_EQ(folder_.ReadFile("p.vqk").substr(0, 36), before.substr(0, 36));
}

// A record stretches over its image block: along an axis of 10 voxels its
// 12 texels hold the voxel containing each texel's centre, every voxel
// reads its own id back, and the other axes (multiples of 4) keep voxel for
// voxel. A block of 4-multiples is its own record, untouched.
TEST(MaskFileLayoutTest, ARecordStretchesOverAnUnevenBlockAndA4MultipleBlockIsItsOwnRecord) {
  const glm::ivec3 block(4, 10, 8);
  // Each voxel gets an id of its own: x stays below 4 and 4 * y below 40, so no two sums meet, and
  // the largest, 1 + 3 + 36 + 280 = 320, fits 16 bits. A voxel taken from the wrong place
  // therefore shows.
  Raster image = Raster::ConstructEmpty(Raster::R16, block);
  for (int z = 0; z < block.z; ++z)
    for (int y = 0; y < block.y; ++y)
      for (int x = 0; x < block.x; ++x)
        reinterpret_cast<uint16_t*>(image.GetScanLinePtr(y, z))[x] = static_cast<uint16_t>(1 + x + 4 * y + 40 * z);
  const Raster stored = MaskFile::ToStoredBlock(image);
  ASSERT_EQ(stored.GetSize(), glm::ivec3(4, 12, 8));
  // Texel t takes voxel floor((t + 0.5) * 10 / 12). Texel 3 gives 3.5 * 10 / 12 = 2.9 and so
  // repeats voxel 2, and texel 9 gives 7.9 and repeats voxel 7; the other voxels appear once.
  const int voxelOfTexel[12] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9};
  for (int t = 0; t < 12; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(stored.GetScanLinePtr(t, 5))[3], 1 + 3 + 4 * voxelOfTexel[t] + 40 * 5);
  }
  const Raster back = MaskFile::ToImageBlock(stored, block);
  ASSERT_EQ(back.GetSize(), block);
  EXPECT_EQ(std::memcmp(back.GetData(), image.GetData(), image.GetLength()), 0);

  const Raster even = Filled({8, 8, 4}, 3);
  // Compares addresses, not contents: the block must come back without a copy.
  EXPECT_EQ(MaskFile::ToStoredBlock(even).GetData(), even.GetData());
  EXPECT_EQ(MaskFile::ToImageBlock(even, {8, 8, 4}).GetData(), even.GetData());
}

// The writes of one save the way the octree driver makes them.
void SaveStep(MaskFile& file, uint16_t id) {
  // The new node is one of the root's children, so id 3 appends node 4 and id 4 appends node 5.
  // The root must already have a record, or the next write is refused. Odd ids set the stale flag
  // of a node in frame 1 that has no record, even ids clear it. Results are ignored because the
  // crash test runs this over a storage that stops midway.
  file.AppendBlock(0, 1 + id % 8);
  file.WriteBlock(0, 0, Filled({4, 4, 4}, id));
  file.SetStale(1, 2, (id & 1) != 0);
  file.WriteIndex();
}

TEST_F(MaskFileTest, LostIndexIsRestoredFromTheBackup) {
  struct Case {
    const char* name;
    std::function<void(std::string&, uint64_t)> damage;  // bytes, index offset
  };
  // The damage is confined to the index and what follows it, so header and records stay whole and
  // the backup is enough. The third case leaves a full record's length, 24 + 128 bytes, and 7 more
  // with no trailer; the last flips a bit in the low byte of the trailer's offset.
  const Case cases[] = {
      {"cut inside the index", [](std::string& b, uint64_t) { b.resize(b.size() - 5); }},
      {"a short record written over the index", [](std::string& b, uint64_t at) { std::memset(&b[at], 0x66, 30); }},
      {"a record appended, no index behind it",
       [](std::string& b, uint64_t at) { b.resize(at); b.append(24 + 128 + 7, '\0'); }},
      {"trailer pointing elsewhere", [](std::string& b, uint64_t) { b[b.size() - 12] ^= 8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t offset = 0;
    std::string saved;
    {
      MaskFile file;
      ASSERT_TRUE(InitSmall(file));
      ASSERT_TRUE(file.Create());
      file.AppendBlock(0, 0);
      SaveStep(file, 5);
      offset = file.GetIndexOffset();
      saved = folder_.ReadFile("p.vqk");
    }
    std::string bytes = saved;
    c.damage(bytes, offset);
    folder_.WriteFile("p.vqk", bytes);
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    EXPECT_EQ(file.Open(true), Open::kRecovered);
    EXPECT_TRUE(log_.Contains("The .vqk file has been recovered with last backup."));
    // Byte equality also demands that anything left behind the restored index is cut off.
    EXPECT_EQ(folder_.ReadFile("p.vqk"), saved);
    EXPECT_EQ(FirstVoxel(file.ReadBlock(0, 0)), 5);
    EXPECT_TRUE(file.IsEditable());
  }
}

TEST_F(MaskFileTest, BrokenFilesAreReportedAndNeverWritten) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    // Header damage must be reported even with the backup at hand, since the backup holds no
    // header. For index damage the backup is removed first, because Open would otherwise repair
    // the file and return kRecovered.
    bool keepBackup;
  };
  const size_t table = 36;  // the index of a fresh file
  // Byte 24 of the header is the octree height. Bytes 36 and 40 begin the capacity and the node
  // count, and the entries start at 48: an entry of 40 names a record behind the index, which is
  // itself at 36. The fifth byte from the end is the highest of the trailer's offset, so setting
  // it to 1 points far past the end.
  const Case cases[] = {
      {"bad magic", [](std::string& b) { b[0] ^= 1; }, true},
      {"version 3", [](std::string& b) { b[4] = 3; }, true},
      {"header of another project", [](std::string& b) { b[24] = 5; }, true},
      {"shorter than a header", [](std::string& b) { b.resize(20); }, true},
      {"capacity", [table](std::string& b) { b[table] = 64; }, false},
      {"node count", [table](std::string& b) { b[table + 4] = 10; }, false},
      {"entry past the index", [table](std::string& b) { b[table + 12] = 40; }, false},
      {"offset past the end", [](std::string& b) { b[b.size() - 5] = 1; }, false},
      {"no tag", [](std::string& b) { b.back() = 'Y'; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      MaskFile file;
      ASSERT_TRUE(InitSmall(file));
      ASSERT_TRUE(file.Create());
    }
    if (!c.keepBackup) boost::filesystem::remove(folder_ / "p.mib");
    std::string bytes = folder_.ReadFile("p.vqk");
    c.damage(bytes);
    folder_.WriteFile("p.vqk", bytes);
    // The recorder keeps the boxes of earlier cases, so each case counts from here.
    const size_t before = boxes_.Boxes().size();
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    EXPECT_EQ(file.Open(true), Open::kBroken);
    EXPECT_FALSE(file.IsEditable());
    ASSERT_EQ(boxes_.Boxes().size(), before + 1);
    EXPECT_NE(boxes_.Boxes().back().text.find("Vqk file is broken."), std::string::npos);
    EXPECT_EQ(file.AppendBlock(0, 0), 0u);
    EXPECT_FALSE(file.WriteIndex());
    // Checked after the refused append and index write, so it covers them as well as Open.
    EXPECT_EQ(folder_.ReadFile("p.vqk"), bytes);
  }
}

TEST_F(MaskFileTest, BackupOfAnotherShapeIsNotUsed) {
  {
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    ASSERT_TRUE(file.Create());
  }
  std::string backup = folder_.ReadFile("p.mib");
  // Byte 8 is the low byte of the mask file size stored after the index offset.
  backup[8] ^= 4;  // recorded size no longer matches the table
  folder_.WriteFile("p.mib", backup);
  std::string bytes = folder_.ReadFile("p.vqk");
  // Losing the last byte breaks the tag, so Open has to turn to the backup, and must then reject
  // it.
  bytes.resize(bytes.size() - 1);
  folder_.WriteFile("p.vqk", bytes);
  MaskFile file;
  ASSERT_TRUE(InitSmall(file));
  EXPECT_EQ(file.Open(true), Open::kBroken);
  EXPECT_EQ(folder_.ReadFile("p.vqk"), bytes);
}

// What a reopened file holds: its index record and the root's first voxel.
struct Snapshot {
  std::string index;
  uint16_t rootId = 0;
};

// Each operation of a save loop interrupted at every one of its steps, with
// and without losing what was never synced: the file always opens, its
// index is one the loop wrote whole, and each block holds its old or its
// new voxels.
TEST_F(MaskFileTest, InterruptedSaveLeavesAWholeState) {
  // Opening may itself repair the files, so every run below starts by restoring both of them.
  auto snapshot = [this]() {
    Snapshot got;
    MaskFile file;
    EXPECT_TRUE(InitSmall(file));
    const Open opened = file.Open(true);
    EXPECT_TRUE(opened == Open::kOpened || opened == Open::kRecovered);
    const std::vector<uint8_t> bytes = file.GetIndex().Encode();
    got.index.assign(bytes.begin(), bytes.end());
    got.rootId = FirstVoxel(file.ReadBlock(0, 0));
    return got;
  };
  {
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    ASSERT_TRUE(file.Create());
    file.AppendBlock(0, 0);
    SaveStep(file, 2);
  }
  const std::string base = folder_.ReadFile("p.vqk");
  const std::string baseBackup = folder_.ReadFile("p.mib");
  auto restore = [&]() {
    folder_.WriteFile("p.vqk", base);
    folder_.WriteFile("p.mib", baseBackup);
  };
  // The indexes the loop passes through when nothing fails.
  std::vector<std::string> wholeIndexes{snapshot().index};
  {
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    ASSERT_EQ(file.Open(true), Open::kOpened);
    // Repeats the steps of SaveStep one by one to catch the index after the append as well as
    // after the save, and must be kept in step with it. With the starting index this gives five
    // states: base, node 4 appended, save 3 done, node 5 appended, save 4 done.
    for (uint16_t id : {3, 4}) {
      file.AppendBlock(0, 1 + id % 8);
      const std::vector<uint8_t> afterAppend = file.GetIndex().Encode();
      wholeIndexes.emplace_back(afterAppend.begin(), afterAppend.end());
      file.WriteBlock(0, 0, Filled({4, 4, 4}, id));
      file.SetStale(1, 2, (id & 1) != 0);
      file.WriteIndex();
      const std::vector<uint8_t> afterSave = file.GetIndex().Encode();
      wholeIndexes.emplace_back(afterSave.begin(), afterSave.end());
    }
  }
  for (const bool powerCut : {false, true}) {
    bool finished = false;
    for (uint64_t step = 1; !finished; ++step) {
      SCOPED_TRACE(testing::Message() << (powerCut ? "power cut" : "crash") << " at step " << step);
      restore();
      FaultStorage faults(NQ::Storage::Disk());
      {
        NQ::ScopedStorage scoped(faults);
        MaskFile file;
        ASSERT_TRUE(InitSmall(file));
        ASSERT_EQ(file.Open(true), Open::kOpened);
        const uint64_t stepsBefore = faults.GetCount(FaultStorage::Operation::kAnyStep);
        faults.CrashAtStep(step);
        for (uint16_t id : {3, 4}) SaveStep(file, id);
        // The steps taken by Open are subtracted, as the crash is counted from after it. If the
        // two saves take 20 steps, the run with step 21 never reaches its crash, 20 < 21 holds and
        // the loop ends after checking that complete run.
        finished = faults.GetCount(FaultStorage::Operation::kAnyStep) - stepsBefore < step;
        if (powerCut) faults.PowerCut();
      }
      // Taken once the scope has ended, so that reopening does not go through the interrupted
      // storage.
      const Snapshot got = snapshot();
      EXPECT_NE(std::find(wholeIndexes.begin(), wholeIndexes.end(), got.index), wholeIndexes.end());
      EXPECT_TRUE(got.rootId == 2 || got.rootId == 3 || got.rootId == 4) << got.rootId;
      if (finished) {
        // This holds for the power cut too, which comes right after the last WriteIndex: by the
        // time that call returns, the final index must be recoverable from what was synced.
        EXPECT_EQ(got.index, wholeIndexes.back());
      }
    }
  }
}

// A process killed at a random moment of a save loop: the file it leaves
// always opens, every record its index names is whole, and each block holds
// the id of its own save or still nothing.
TEST_F(MaskFileTest, KilledSaveLoopLeavesAFileThatOpens) {
  std::mt19937 random(1234);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    // Both files go, so that no backup of an earlier round can take part in a recovery.
    boost::filesystem::remove(path_);
    boost::filesystem::remove(folder_ / "p.mib");
    {
      MaskFile file;
      ASSERT_TRUE(InitSmall(file));
      ASSERT_TRUE(file.Create());
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      MaskFile file;
      // The child leaves by _exit, which skips the exit handlers and buffered output it inherited
      // from the test process.
      if (!InitSmall(file) || file.Open(true) != Open::kOpened) _exit(1);
      // Nodes run 0 to 8 and round again, even ones in frame 0 and odd ones in frame 1. From the
      // second round on, AppendBlock finds a record and changes nothing, so the loop rewrites the
      // same voxels and keeps saving the index.
      for (uint16_t node = 0;; node = static_cast<uint16_t>((node + 1) % 9)) {
        const int frame = node % 2;
        file.AppendBlock(frame, node);
        file.WriteBlock(frame, node, Filled({4, 4, 4}, static_cast<uint16_t>(100 + node)));
        file.SetStale(frame, node, (node & 1) != 0);
        file.WriteIndex();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 120000));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that it cannot still be writing when the file is
    // opened.
    waitpid(child, &status, 0);
    MaskFile file;
    ASSERT_TRUE(InitSmall(file));
    const Open opened = file.Open(true);
    ASSERT_TRUE(opened == Open::kOpened || opened == Open::kRecovered);
    for (int frame = 0; frame < 2; ++frame)
      for (int64_t node = 0; node < 9; ++node) {
        if (!file.HasRecord(frame, node)) continue;
        const uint16_t id = FirstVoxel(file.ReadBlock(frame, node));
        // A record appended but not yet filled reads 0. A record that cannot be read gives 0xFFFF
        // from FirstVoxel and fails here, which is how a broken record behind a valid index is
        // noticed.
        EXPECT_TRUE(id == 0 || id == 100 + node) << frame << ":" << node << " holds " << id;
      }
  }
}

}  // namespace
