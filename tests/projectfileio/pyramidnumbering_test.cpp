/*
 * Checks the arithmetic that numbers the nodes of a quadtree or octree level by level, and the
 * table that keeps a value for each node of each frame. The numbering is compared with values
 * worked out by hand, then run forwards and back so that each function confirms another. The table
 * is taken through growth, refusal of a huge size, and two ways of storing it that must give the
 * same bytes.
 */
#include "projectfileio/pyramidnumbering.h"

#include <gtest/gtest.h>

#include "projectfileio/blockindextable.h"

#include <cstring>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "projectfileio/projectfileformat.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::PyramidNumbering;

// Levels follow one another: with 8 children, level 2 starts at 1 + 8 = 9 and three levels hold 1
// + 8 + 64 = 73 nodes. Capacity is rounded up to a power of two, so 73 gives 128, and 3 frames of
// 9 nodes, 27, give 32.
TEST(PyramidNumberingTest, LevelsParentsAndChildren) {
  EXPECT_EQ(PyramidNumbering::LevelStart(8, 0), 0u);
  EXPECT_EQ(PyramidNumbering::LevelStart(8, 1), 1u);
  EXPECT_EQ(PyramidNumbering::LevelStart(8, 2), 9u);
  EXPECT_EQ(PyramidNumbering::NodesPerFrame(8, 2), 73u);
  EXPECT_EQ(PyramidNumbering::NodesPerFrame(4, 2), 21u);
  EXPECT_EQ(PyramidNumbering::IndexCapacity(8, 1, 2), 128u);
  EXPECT_EQ(PyramidNumbering::IndexCapacity(8, 3, 1), 32u);
  // Children are numbered in one run: with k 8, node 1 has 9 to 16, and (9 - 1) / 8 leads back to
  // 1.
  for (int k : {4, 8}) {
    for (int64_t node = 0; node < 200; ++node) {
      const int64_t first = PyramidNumbering::FirstChild(k, node);
      for (int64_t child = first; child < first + k; ++child) {
        EXPECT_EQ(PyramidNumbering::Parent(k, child), node);
        EXPECT_EQ(PyramidNumbering::LevelOf(k, child), PyramidNumbering::LevelOf(k, node) + 1);
      }
    }
  }
  EXPECT_EQ(PyramidNumbering::Parent(8, 0), -1);
}

// The bits of a digit choose the upper half in x, y and z, lowest bit first. At level 2 the first
// digit moves by two blocks and the second by one, so 5 (x and z) then 1 (x) gives x = 128 + 64
// and z = 128.
TEST(PyramidNumberingTest, OffsetsFollowTheDigitsMostSignificantFirst) {
  const glm::ivec3 block(64, 64, 64);
  // Level 2, digits 5 then 1.
  EXPECT_EQ(PyramidNumbering::BlockOffset(8, block, 2, 0b101001), glm::ivec3(192, 0, 128));
  EXPECT_EQ(PyramidNumbering::BlockOffset(8, block, 0, 0), glm::ivec3(0));
  // A quadtree never moves in z.
  EXPECT_EQ(PyramidNumbering::BlockOffset(4, glm::ivec3(16, 16, 5), 2, 0b1111),
            glm::ivec3(48, 48, 0));
  // Full resolution: node 1 + 7 (x, y, z upper halves) at level 1 of H 2.
  EXPECT_EQ(PyramidNumbering::FullResolutionOffset(8, block, 2, 8), glm::ivec3(128, 128, 128));
}

TEST(PyramidNumberingTest, PointLookupInvertsTheOffsets) {
  // Three different sides, so that mixed up axes would show.
  const glm::ivec3 block(8, 6, 4);
  for (int k : {4, 8}) {
    for (int level = 0; level <= 3; ++level) {
      const int64_t start = static_cast<int64_t>(PyramidNumbering::LevelStart(k, level));
      const int64_t count = static_cast<int64_t>(PyramidNumbering::Power(k, level));
      for (int64_t path = 0; path < count; ++path) {
        // The block's centre is used because it lies well away from the borders shared with
        // neighbours. For k 8, level 1, path 5 the offset is (8, 0, 4), the centre (12, 3, 6) and
        // the node 1 + 5 = 6.
        const glm::vec3 inside = glm::vec3(PyramidNumbering::BlockOffset(k, block, level, path)) +
                                 glm::vec3(block) * 0.5f;
        EXPECT_EQ(PyramidNumbering::NodeAtPoint(k, block, level, inside), start + path);
        EXPECT_EQ(PyramidNumbering::PathWithinLevel(k, start + path), path);
      }
    }
  }
}

TEST(BlockIndexTableTest, GrowsOnlyAndRefusesHugeTables) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  ProjectIO::BlockIndexTable table;
  ASSERT_TRUE(table.Create(8, 1, 2));
  EXPECT_EQ(table.capacity, 128);
  EXPECT_EQ(table.nodesPerFrame, 73);
  EXPECT_TRUE(log.Contains("Creating index table sized for 128 blocks."));
  table.Set(0, 5, 1234);
  ASSERT_TRUE(table.Create(8, 1, 1));  // smaller: unchanged
  EXPECT_EQ(table.capacity, 128);
  EXPECT_EQ(table.Get(0, 5), 1234u);
  // One frame of this depth has 1227133513 nodes. The refusal must leave the existing table as it
  // was.
  EXPECT_FALSE(table.Create(8, 1, 10));
  EXPECT_EQ(table.capacity, 128);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Something went wrong, index is too big."), std::string::npos);

  table.indexOffset = 4242;
  ProjectIO::BlockIndexTable decoded;
  ASSERT_TRUE(decoded.Decode(table.Encode(), 128));
  EXPECT_EQ(decoded.entries, table.entries);
  EXPECT_EQ(decoded.indexOffset, 4242u);
  // Decode is told the capacity to expect and refuses a table of 128 entries when asked for 64.
  EXPECT_FALSE(decoded.Decode(table.Encode(), 64));
}

TEST(BlockIndexTableTest, SerialisedFormMatchesTheEncodingAndRefusesBadCounts) {
  ProjectIO::BlockIndexTable table;
  // Two frames of 1 + 4 = 5 nodes make 10, which rounds up to a capacity of 16.
  table.Create(4, 2, 1);
  table.Set(1, 3, 96);
  table.indexOffset = 500;
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::WriteIndexTable(file, table);
  const std::vector<uint8_t> encoded = table.Encode();
  ASSERT_EQ(file.GetSize(), encoded.size());
  EXPECT_EQ(std::memcmp(file.GetPointerConst(), encoded.data(), encoded.size()), 0);

  file.Seek(0);
  ProjectIO::BlockIndexTable back;
  NQSerialisation::ReadIndexTable(file, back);
  EXPECT_EQ(back.entries, table.entries);
  EXPECT_EQ(back.nodesPerFrame, 5);
  EXPECT_EQ(back.marker, ProjectIO::Format::kIndexTag);

  // The entry count sits at byte 8; 9 disagrees with the 16 entries written.
  int32_t wrongCount = 9;
  file.Seek(8);
  file.WriteInt(wrongCount);
  file.Seek(0);
  EXPECT_THROW(NQSerialisation::ReadIndexTable(file, back), std::runtime_error);
  file.Seek(8);
  // This count is a power of two, like a real capacity, so the bytes left in the file have to give
  // it away.
  file.WriteInt(1 << 29);  // more entries than bytes left
  file.Seek(0);
  EXPECT_THROW(NQSerialisation::ReadIndexTable(file, back), std::runtime_error);

  const int32_t main[7] = {8, 8, 8, 1, 1, 1, 1};
  NQ::FileHandle header(new NQ::MemoryFileAppenable());
  NQSerialisation::WriteMainHeader(header, main);
  header.Seek(0);
  // Starts as zeros, and main holds none, so a value that was not read would show.
  int32_t read[7] = {};
  NQSerialisation::ReadIntRecord(header, read);
  EXPECT_EQ(std::vector<int32_t>(read, read + 7), std::vector<int32_t>(main, main + 7));
}

}  // namespace
