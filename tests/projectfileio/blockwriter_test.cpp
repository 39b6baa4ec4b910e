#include "projectfileio/blockwriter.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstring>

#include "projectfileio/projectfilereader.h"
#include "projectfixture.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::BlockWriter;
using testing_support::ProjectFixture;
using testing_support::ProjectSpec;

TEST(BlockWriterTest, LeavesZeroBlocksOutAndRefusesRastersOfAnotherShape) {
  testing_support::LogCapture log;
  testing_support::TempFolder folder;
  ProjectFixture reference;
  BlockWriter writer;
  ASSERT_TRUE(writer.Create(folder / "w.vqg", reference.Header()));
  EXPECT_TRUE(writer.AppendBlock(0, 8, reference.Expected(0, 8)));  // all zero
  EXPECT_EQ(writer.GetRecordOffset(0, 8), 0u);
  EXPECT_FALSE(writer.AppendBlock(0, 1, Raster::ConstructEmpty(Raster::R8, glm::ivec3(8))));
  EXPECT_FALSE(writer.AppendBlock(0, 1, Raster::ConstructEmpty(Raster::R16, glm::ivec3(4))));
  EXPECT_FALSE(writer.AppendBlock(0, 9, reference.Expected(0, 1)));  // outside the index
  EXPECT_TRUE(log.Contains("does not have the project's voxel type and block size"));
  ASSERT_TRUE(writer.AppendBlock(0, 1, reference.Expected(0, 1)));
  EXPECT_EQ(writer.GetRecordOffset(0, 1), ProjectIO::Format::kFirstRecordOffset);
  // A block written twice: the later record is the one the index names.
  ASSERT_TRUE(writer.AppendBlock(0, 1, reference.Expected(0, 2)));
  EXPECT_GT(writer.GetRecordOffset(0, 1), ProjectIO::Format::kFirstRecordOffset);
  ASSERT_TRUE(writer.Finish());
  ProjectIO::ProjectFileReader reader;
  ASSERT_TRUE(reader.Open(folder / "w.vqg"));
  const Raster block = reader.ReadBlock(0, 1, {});
  EXPECT_EQ(std::memcmp(block.GetData(), reference.Expected(0, 2).GetData(), block.GetLength()), 0);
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

TEST(BlockWriterTest, AFailedWriteFailsEverythingAfterIt) {
  if (!boost::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testing_support::LogCapture log;
  ProjectSpec spec;
  spec.blockSize = glm::ivec3(32);  // 64 KiB blocks: more than a stream buffer
  BlockWriter writer;
  ProjectFixture reference(spec);
  ASSERT_TRUE(writer.Create("/dev/full", reference.Header()));
  ProjectSpec noisy = spec;
  Raster block = ProjectFixture::Pattern(noisy, 0, 1);
  for (uint64_t i = 0; i < block.GetLength(); ++i) block.GetData()[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  EXPECT_FALSE(writer.AppendBlock(0, 1, block));
  EXPECT_FALSE(writer.AppendBlock(0, 2, reference.Expected(0, 2)));
  EXPECT_FALSE(writer.Finish());
  EXPECT_TRUE(log.Contains("a block record could not be written"));
}

TEST(BlockWriterTest, WritesLostInTheBufferFailTheFinish) {
  if (!boost::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testing_support::LogCapture log;
  ProjectFixture reference;  // small blocks: every write fits the stream buffer
  BlockWriter writer;
  ASSERT_TRUE(writer.Create("/dev/full", reference.Header()));
  writer.AppendBlock(0, 1, reference.Expected(0, 1));
  EXPECT_FALSE(writer.Finish());
  EXPECT_TRUE(log.Contains("the file is shorter than what was written"));
}

}  // namespace
