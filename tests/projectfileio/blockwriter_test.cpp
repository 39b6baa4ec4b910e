#include "projectfileio/blockwriter.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <algorithm>
#include <cstring>

#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectfilereader.h"
#include "projectfixture.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::BlockWriter;
using testing_support::FaultStorage;
using testing_support::ProjectFixture;
using testing_support::ProjectSpec;

TEST(BlockWriterTest, LeavesZeroBlocksOutUnlessKeptAndRefusesRastersOfAnotherShape) {
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  ProjectFixture reference;
  BlockWriter writer;
  ASSERT_TRUE(writer.Create(folder / "w.vqg", reference.Header()));
  EXPECT_TRUE(writer.AppendBlock(0, 8, reference.Expected(0, 8)));  // all zero
  EXPECT_EQ(writer.GetRecordOffset(0, 8), 0u);
  // Unless asked to keep it (a parent above data): it reads back as zeros.
  ASSERT_TRUE(writer.AppendBlock(0, 7, reference.Expected(0, 8), BlockWriter::ZeroBlock::kStored));
  const uint64_t zeroRecord = writer.GetRecordOffset(0, 7);
  EXPECT_EQ(zeroRecord, ProjectIO::Format::kFirstRecordOffset);
  EXPECT_FALSE(writer.AppendBlock(0, 1, Raster::ConstructEmpty(Raster::R8, glm::ivec3(8))));
  EXPECT_FALSE(writer.AppendBlock(0, 1, Raster::ConstructEmpty(Raster::R16, glm::ivec3(4))));
  EXPECT_FALSE(writer.AppendBlock(0, 9, reference.Expected(0, 1)));  // outside the index
  EXPECT_TRUE(log.Contains("does not have the project's voxel type and block size"));
  ASSERT_TRUE(writer.AppendBlock(0, 1, reference.Expected(0, 1)));
  const uint64_t firstRecord = writer.GetRecordOffset(0, 1);
  EXPECT_GT(firstRecord, zeroRecord);
  // A block written twice: the later record is the one the index names.
  ASSERT_TRUE(writer.AppendBlock(0, 1, reference.Expected(0, 2)));
  EXPECT_GT(writer.GetRecordOffset(0, 1), firstRecord);
  ASSERT_TRUE(writer.Finish());
  ProjectIO::ProjectFileReader reader;
  ASSERT_TRUE(reader.Open(folder / "w.vqg"));
  const Raster block = reader.ReadBlock(0, 1, {});
  EXPECT_EQ(std::memcmp(block.GetData(), reference.Expected(0, 2).GetData(), block.GetLength()), 0);
  EXPECT_EQ(reader.GetIndex().RecordOffset(0, 7), zeroRecord);
  const Raster zeros = reader.ReadBlock(0, 7, {});
  ASSERT_TRUE(zeros.Valid());
  EXPECT_TRUE(std::all_of(zeros.GetData(), zeros.GetData() + zeros.GetLength(), [](uint8_t b) { return b == 0; }));
}

TEST(BlockWriterTest, RefusesHeadersAReaderWouldRefuse) {
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  ProjectFixture reference;
  ProjectIO::Format::FileHeader header = reference.Header();
  header.channels = 0;
  BlockWriter writer;
  EXPECT_FALSE(writer.Create(folder / "bad.vqg", header));
  EXPECT_TRUE(log.Contains("channel count outside 1 to 4"));
  EXPECT_FALSE(boost::filesystem::exists(folder / "bad.vqg"));
}

// A writer whose file, "w.vqg" in a fresh folder, sits on a fault storage
// over the disk, with its header written.
struct WriterOnFaults {
  WriterOnFaults() { EXPECT_TRUE(writer.Create(folder / "w.vqg", reference.Header())); }

  testing_support::TempFolder folder;
  FaultStorage faults{NQ::Storage::Disk()};
  ProjectFixture reference;
  BlockWriter writer{faults};
};

TEST(BlockWriterTest, AFailedWriteFailsEverythingAfterIt) {
  testing_support::LogCapture log;
  WriterOnFaults w;
  w.faults.ShortWriteNth(2);  // the payload of the first record
  EXPECT_FALSE(w.writer.AppendBlock(0, 1, w.reference.Expected(0, 1)));
  EXPECT_FALSE(w.writer.IsOpen());
  EXPECT_FALSE(w.writer.AppendBlock(0, 2, w.reference.Expected(0, 2)));
  EXPECT_FALSE(w.writer.Finish());
  EXPECT_TRUE(log.Contains("a block record could not be written (Injected short write)"));
  EXPECT_EQ(w.faults.GetCount(FaultStorage::Operation::kWrite), 3u);  // header, head, payload
}

// Finish writes the index, syncs, clears the being-written flag and syncs
// again; a failure at any of these steps fails the finish, and the header
// says the file is unfinished unless the flag's write went through.
TEST(BlockWriterTest, EveryFailedStepOfTheFinishFailsIt) {
  const struct {
    FaultStorage::Operation operation;
    uint64_t nth;
    const char* message;
    bool flagCleared;
  } steps[] = {
      {FaultStorage::Operation::kWrite, 1, "the index could not be written", false},
      {FaultStorage::Operation::kSync, 1, "the index could not be synced", false},
      {FaultStorage::Operation::kWrite, 2, "the header could not be finished", false},
      {FaultStorage::Operation::kSync, 2, "the header could not be finished", true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.message);
    testing_support::LogCapture log;
    WriterOnFaults w;
    ASSERT_TRUE(w.writer.AppendBlock(0, 1, w.reference.Expected(0, 1)));
    w.faults.FailNth(step.operation, step.nth);
    EXPECT_FALSE(w.writer.Finish());
    EXPECT_TRUE(log.Contains(step.message));
    const std::string bytes = w.folder.ReadFile("w.vqg");
    ASSERT_GE(bytes.size(), ProjectIO::Format::kHeaderSize);
    const uint32_t version =
        LittleEndian::Load<uint32_t>(bytes.data() + ProjectIO::Format::kVersionOffset);
    EXPECT_EQ((version & ProjectIO::Format::kFlagWriting) == 0, step.flagCleared);
  }
}

}  // namespace
