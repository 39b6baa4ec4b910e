#include "projectfileio/projectfilereader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "projectfileio/standardproject.h"
#include "projectfixture.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/waituntil.h"

namespace {

using ProjectIO::ProjectFileReader;
using testing_support::ProjectFixture;
using testing_support::ProjectSpec;

using testing_support::SameBytes;

uint64_t RecordOffset(const ProjectFixture& fixture, int64_t node) {
  ProjectFileReader reader;
  EXPECT_TRUE(reader.Open(fixture.Path()));
  return reader.GetIndex().RecordOffset(0, node);
}

struct Damage {
  const char* name;
  std::function<void(const ProjectFixture&)> apply;
  const char* message;  // empty: the file opens
};

TEST(ProjectFileReaderTest, DamagedFilesAreRefusedWithAReason) {
  const Damage cases[] = {
      {"empty file", [](const ProjectFixture& f) { f.Truncate(0); }, "shorter than a project header"},
      {"bad magic", [](const ProjectFixture& f) { f.FlipByte(0); }, "does not start with \"velq\""},
      {"unknown version", [](const ProjectFixture& f) { f.PutU32(4, 7); }, "unknown version"},
      {"block size 0", [](const ProjectFixture& f) { f.PutU32(8, 0); }, "block size outside 1 to 4096"},
      {"block size 5000", [](const ProjectFixture& f) { f.PutU32(12, 5000); }, "block size outside"},
      {"height 21", [](const ProjectFixture& f) { f.PutU32(24, 21); }, "pyramid height"},
      {"height 10 of an octree", [](const ProjectFixture& f) { f.PutU32(24, 10); }, "index too big"},
      {"five channels", [](const ProjectFixture& f) { f.PutU32(28, 5); }, "channel count"},
      {"type 7", [](const ProjectFixture& f) { f.PutU32(32, 7); }, "data type"},
      {"block bytes over 2^30",
       [](const ProjectFixture& f) {
         f.PutU32(8, 4096);
         f.PutU32(12, 4096);
         f.PutU32(16, 4096);
       },
       "block bytes above 2^30"},
      {"index count", [](const ProjectFixture& f) { f.PutU32(f.IndexOffset() + 8, 8); },
       "index count does not match"},
      {"capacity and count", [](const ProjectFixture& f) { f.PutU32(f.IndexOffset(), 32); },
       "index count does not match"},
      {"index offset past the end",
       [](const ProjectFixture& f) { f.PutU64(f.Size() - 12, f.Size() + 100); },
       "index offset lies outside"},
      {"index offset inside the header", [](const ProjectFixture& f) { f.PutU64(f.Size() - 12, 8); },
       "index offset lies outside"},
      {"signature flag without a record", [](const ProjectFixture& f) { f.PutU32(4, 0x00020002); },
       "signature record lies outside"},
      // Sizes the other checks take, that the blocks written do not have.
      {"block size doubled", [](const ProjectFixture& f) { f.PutU32(8, 16); },
       "not of the block size its header gives (16 x 8 x 8)"},
      {"one byte a voxel", [](const ProjectFixture& f) { f.PutU32(32, 0); }, "not of the block size its header"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFixture fixture;
    c.apply(fixture);
    testing_support::LogCapture log;
    ProjectFileReader reader;
    EXPECT_FALSE(reader.Open(fixture.Path()));
    EXPECT_NE(reader.GetError().find(c.message), std::string::npos) << reader.GetError();
    EXPECT_TRUE(log.Contains(c.message));
  }
}

// An index that fails its checksum is damage, not a reason to refuse: it
// is rebuilt in memory from the records, and the file stays as it was.
// With the finished file's block list gone, the empty block is reported
// lost rather than served as empty.
TEST(ProjectFileReaderTest, AnIndexFailingItsChecksumIsRebuiltFromTheRecords) {
  const Damage cases[] = {
      {"entry past the end",
       [](const ProjectFixture& f) { f.PutU64(f.IndexOffset() + 12 + 8, f.Size() + 8); }, ""},
      {"entry inside the header", [](const ProjectFixture& f) { f.PutU64(f.IndexOffset() + 12, 40); },
       ""},
      {"entry on the index",
       [](const ProjectFixture& f) { f.PutU64(f.IndexOffset() + 12, f.IndexOffset()); }, ""},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFixture fixture;
    c.apply(fixture);
    const std::string before = fixture.Bytes();
    testing_support::LogCapture log;
    ProjectFileReader reader;
    ASSERT_TRUE(reader.Open(fixture.Path())) << reader.GetError();
    EXPECT_TRUE(reader.WasRecovered());
    EXPECT_TRUE(log.Contains("fails its checksum"));
    for (int64_t node = 0; node < 8; ++node) {
      EXPECT_TRUE(SameBytes(reader.ReadBlock(0, node, {}), fixture.Expected(0, node))) << node;
    }
    EXPECT_FALSE(reader.ReadBlock(0, 8, {}).Valid());
    EXPECT_EQ(reader.CountLostBlocks(), 1u);
    EXPECT_EQ(fixture.Bytes(), before);
  }
}

// A lost trailer is rebuilt in memory; the file is not touched. While the
// finished file's index is intact among the records the empty blocks are
// told from lost ones; once it is cut, every block not found is lost.
TEST(ProjectFileReaderTest, LostTrailerIsRebuiltInMemoryAndTheFileIsLeftAlone) {
  for (uint64_t cut : {uint64_t{4}, uint64_t{12}, uint64_t{100}}) {
    SCOPED_TRACE(cut);
    ProjectFixture fixture(ProjectSpec{8, 1, 2});
    fixture.Truncate(fixture.Size() - cut);
    const std::string before = fixture.Bytes();
    testing_support::LogCapture log;
    ProjectFileReader reader;
    ASSERT_TRUE(reader.Open(fixture.Path()));
    EXPECT_TRUE(reader.WasRecovered());
    const bool knows = cut < 20;
    EXPECT_EQ(reader.KnowsStoredBlocks(), knows);
    EXPECT_TRUE(log.Contains("had lost its index; rebuilt it from 16 block records"));
    for (int frame = 0; frame < 2; ++frame) {
      for (int64_t node = 0; node < 9; ++node) {
        const bool lost = !knows && node == 8;
        EXPECT_EQ(reader.IsBlockLost(frame, node), lost);
        const Raster block = reader.ReadBlock(frame, node, {});
        if (lost) EXPECT_FALSE(block.Valid());
        else EXPECT_TRUE(SameBytes(block, fixture.Expected(frame, node)));
      }
    }
    EXPECT_EQ(fixture.Bytes(), before);
  }
}

TEST(ProjectFileReaderTest, InterruptedAppendKeepsTheWholeRecordsBeforeIt) {
  ProjectFixture fixture(ProjectSpec{8, 1, 1}, "cut");
  const uint64_t last = RecordOffset(fixture, 7);
  fixture.Truncate(last + 30);  // inside node 7's record
  testing_support::LogCapture log;
  ProjectFileReader reader;
  ASSERT_TRUE(reader.Open(fixture.Path()));
  EXPECT_TRUE(reader.WasRecovered());
  EXPECT_TRUE(SameBytes(reader.ReadBlock(0, 6, {}), fixture.Expected(0, 6)));
  EXPECT_EQ(reader.GetIndex().RecordOffset(0, 7), 0u);
  EXPECT_TRUE(reader.IsBlockLost(0, 7));
  // A repair would append after everything, cut record included.
  EXPECT_EQ(reader.GetIndex().indexOffset, last + 32);
}

TEST(ProjectFileReaderTest, UnfinishedConversionIsRefusedAndLeftAlone) {
  ProjectFixture fixture(ProjectSpec{4, 2, 1, {8, 8, 2}, ProjectIO::UINT8, ProjectIO::SingleChannel, false});
  const std::string before = fixture.Bytes();
  testing_support::LogCapture log;
  ProjectFileReader reader;
  EXPECT_FALSE(reader.Open(fixture.Path()));
  EXPECT_TRUE(log.Contains("it is unfinished"));
  EXPECT_EQ(fixture.Bytes(), before);
  // The same records in a finished file that lost its trailer are repaired.
  std::string finished = before;
  finished[6] = static_cast<char>(finished[6] & ~0x04);  // clear the being-written flag
  fixture.SetBytes(finished);
  // With no index ever written, the empty last node cannot be told from a
  // lost one.
  ProjectFileReader repaired;
  ASSERT_TRUE(repaired.Open(fixture.Path()));
  for (int64_t node = 0; node < 20; ++node) {
    EXPECT_TRUE(SameBytes(repaired.ReadBlock(0, node, {}), fixture.Expected(0, node)));
  }
  EXPECT_TRUE(repaired.IsBlockLost(0, 20));
}

// Something a later writer did to a project file, through `file`, before
// the power went.
struct PowerCut {
  const char* name;
  bool finished;  // the file had its index before
  std::function<void(NQ::StorageFile& file, const std::string& record, uint64_t indexOffset)> act;
  bool keepsTheFile;  // the file reads back byte for byte as before
  const char* refusal;  // empty: the file opens
  bool recovered;
};

// Only what was synced survives: a finished file opens with the index it
// has (rebuilt in memory when the index was lost), an unfinished
// one is refused; no block reads other bytes than were written.
TEST(ProjectFileReaderTest, APowerCutAfterAnUnsyncedAppendLosesOnlyThatAppend) {
  const PowerCut cuts[] = {
      {"unsynced record after the index", true,
       [](NQ::StorageFile& file, const std::string& record, uint64_t) {
         file.Append(record.data(), record.size());
       },
       true, "", false},
      {"unsynced record over the index", true,
       [](NQ::StorageFile& file, const std::string& record, uint64_t indexOffset) {
         file.WriteAt(indexOffset, record.data(), record.size());
       },
       true, "", false},
      {"synced record over the index, its new index not synced", true,
       [](NQ::StorageFile& file, const std::string& record, uint64_t indexOffset) {
         std::string index(file.Size() - indexOffset, '\0');
         file.ReadAt(indexOffset, index.data(), index.size());
         file.WriteAt(indexOffset, record.data(), record.size());
         file.Truncate(indexOffset + record.size());
         file.Sync();
         file.Append(index.data(), index.size());
       },
       false, "", true},
      {"unsynced record of an unfinished file", false,
       [](NQ::StorageFile& file, const std::string& record, uint64_t) {
         file.Append(record.data(), record.size());
       },
       true, "it is unfinished", false},
  };
  for (const PowerCut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    ProjectSpec spec{8, 1, 1};
    spec.finish = cut.finished;
    const ProjectFixture fixture(spec);
    const std::string before = fixture.Bytes();
    // What the writer wrote: for a finished file a copy of node 2's record,
    // as a writer writing that block again would write it.
    std::string record = "velq-record";
    uint64_t indexOffset = before.size();
    if (cut.finished) {
      ProjectFileReader scan;
      ASSERT_TRUE(scan.Open(fixture.Path()));
      indexOffset = scan.GetIndex().indexOffset;
      const uint64_t node2 = scan.GetIndex().RecordOffset(0, 2);
      record = before.substr(node2, scan.GetIndex().RecordOffset(0, 3) - node2);
    }
    testing_support::LogCapture log;
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    {
      const std::unique_ptr<NQ::StorageFile> file =
          faults.Open(fixture.Path(), NQ::Storage::OpenMode::kReadWrite);
      ASSERT_NE(file, nullptr);
      cut.act(*file, record, indexOffset);
    }
    faults.PowerCut();
    EXPECT_EQ(fixture.Bytes() == before, cut.keepsTheFile);
    ProjectFileReader reader;
    const bool opened = reader.Open(fixture.Path());
    EXPECT_EQ(opened, *cut.refusal == '\0') << reader.GetError();
    if (!opened) {
      EXPECT_TRUE(log.Contains(cut.refusal));
      EXPECT_EQ(fixture.Bytes(), before);
      continue;
    }
    EXPECT_EQ(reader.WasRecovered(), cut.recovered);
    for (int64_t node = 0; node < 9; ++node) {
      // Without the finished file's index an empty block may be lost.
      if (reader.IsBlockLost(0, node)) {
        EXPECT_TRUE(!reader.KnowsStoredBlocks() && node == 8);
        continue;
      }
      EXPECT_TRUE(SameBytes(reader.ReadBlock(0, node, {}), fixture.Expected(0, node))) << node;
    }
  }
}

TEST(ProjectFileReaderTest, OneBadRecordFailsAloneWhileItsNeighboursLoad) {
  struct Case {
    const char* name;
    uint64_t offsetInRecord;
    bool setSize;
  };
  // A flipped payload byte may still decode: its checksum tells.
  const Case cases[] = {
      {"unknown kind", 16, false}, {"node field", 12, false}, {"end marker", 0, false},
      {"size above 2^30", 4, true}, {"start marker", 0, false}, {"checksum", 21, false},
      {"payload", 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFixture fixture;
    const uint64_t record = RecordOffset(fixture, 3);
    const uint64_t next = RecordOffset(fixture, 4);
    if (c.setSize) {
      fixture.PutU32(record + 4, (1u << 30) + 1);
    } else if (std::string(c.name) == "end marker") {
      fixture.FlipByte(next - 4);
    } else {
      fixture.FlipByte(record + c.offsetInRecord);
    }
    auto impl = std::make_shared<ProjectIO::StandardProject>();
    ASSERT_TRUE(impl->Open(fixture.Path(), ProjectIO::DBAccessor()));
    MemoryReserver reserver = impl->GetReserver();
    testing_support::LogCapture log;
    EXPECT_FALSE(impl->GetBlockSynchronous(0, 3, reserver.Reserve(2048), false).Valid());
    EXPECT_TRUE(log.Contains("Block 3 of frame 0"));
    EXPECT_TRUE(SameBytes(impl->GetBlockSynchronous(0, 2, reserver.Reserve(2048), false),
                          fixture.Expected(0, 2)));
    EXPECT_TRUE(SameBytes(impl->GetBlockSynchronous(0, 4, reserver.Reserve(2048), false),
                          fixture.Expected(0, 4)));
    // The loader marks it damaged instead of reading it forever.
    impl->GetBlock(0, 3, true, nullptr);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return impl->IsBlockDamaged(0, 3); },
                                           std::chrono::seconds(10), "block 3 being marked damaged"));
  }
}

// Memory that cannot be had for a block is told as such, never as damage
// (a user would take the data for lost): the reader says so to its caller,
// the loader asks for the block again instead of marking it damaged, and
// the block reads once memory is there, directly or through the loader.
TEST(ProjectFileReaderTest, ABlockMemoryIsShortForIsNotCalledDamaged) {
  ProjectFixture fixture;
  std::atomic<bool> starved{true};
  const BufferPool::Allocate allocate = [&starved](uint64_t length) {
    return starved ? nullptr : new uint8_t[length];
  };
  ProjectFileReader reader(NQ::Storage::Current(), allocate);
  ASSERT_TRUE(reader.Open(fixture.Path()));
  auto impl = std::make_shared<ProjectIO::StandardProject>(NQ::Storage::Current(), allocate);
  ASSERT_TRUE(impl->Open(fixture.Path(), ProjectIO::DBAccessor()));
  const std::string message = "Block 3 of frame 0: not enough memory to read the record at offset " +
                              std::to_string(RecordOffset(fixture, 3)) + ".";
  testing_support::LogCapture log;
  bool memoryShort = false;
  EXPECT_FALSE(reader.ReadBlock(0, 3, {}, &memoryShort).Valid());
  EXPECT_TRUE(memoryShort);
  EXPECT_TRUE(log.Contains(message)) << log.Text();
  impl->GetBlock(0, 3, true, nullptr);
  const auto told = [&] {
    const std::vector<std::string> calls = log.Calls();
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& call) { return call.find(message) != std::string::npos; });
  };
  EXPECT_TRUE(testing_support::WaitUntil([&] { return told() >= 2; }, std::chrono::seconds(10), "the loader's read"));
  EXPECT_FALSE(log.Contains("damaged")) << log.Text();
  // The loader asks at every frame while memory is short: told once per
  // reader until a block reads again.
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(reader.ReadBlock(0, 3, {}).Valid());
  impl->GetBlock(0, 3, true, nullptr);
  EXPECT_EQ(told(), 2) << log.Text();
  starved = false;
  const Raster held = reader.ReadBlock(0, 3, {});  // keeps the pool's one buffer
  EXPECT_TRUE(SameBytes(held, fixture.Expected(0, 3)));
  starved = true;
  EXPECT_FALSE(reader.ReadBlock(0, 3, {}).Valid());
  EXPECT_EQ(told(), 3) << log.Text();
  starved = false;
  EXPECT_TRUE(testing_support::WaitUntil([&] { return impl->GetBlock(0, 3, true, nullptr).Valid(); },
                                         std::chrono::seconds(10), "block 3 loaded once memory is there"));
  EXPECT_FALSE(impl->IsBlockDamaged(0, 3));
}

// Random damage over the whole open path: flips, cuts and overwrites of a
// small project, each opened and, when it opens, read block by block. It
// must never crash or read outside its buffers (run under the sanitizers).
TEST(ProjectFileReaderTest, FuzzedFilesNeverCrashTheOpenPath) {
  ProjectFixture pristine(ProjectSpec{8, 1, 1, {4, 4, 4}});
  const std::string original = pristine.Bytes();
  std::mt19937 random(20261217);
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  int opened = 0;
  for (int iteration = 0; iteration < 400; ++iteration) {
    std::string bytes = original;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
        case 1: bytes.resize(at); break;
        case 2: bytes[at] = static_cast<char>(0xFF); break;
        default: {
          const uint32_t value = static_cast<uint32_t>(random());
          if (at + 4 <= bytes.size()) std::memcpy(&bytes[at], &value, 4);
        }
      }
      if (bytes.empty()) break;
    }
    pristine.SetBytes(bytes);
    ProjectFileReader reader;
    if (!reader.Open(pristine.Path())) continue;
    ++opened;
    for (int64_t node = 0; node < 9; ++node) reader.ReadBlock(0, node, {});
  }
  EXPECT_GT(opened, 0);
}

}  // namespace
