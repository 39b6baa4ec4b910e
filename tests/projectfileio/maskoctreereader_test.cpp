/*
 * Tests reading mask files, first through MaskOctreeReader and then through a project that picks
 * the file of an experiment. MaskFileWriter builds the input independently of MaskFile: the
 * constructor writes the header, each Append adds a record, and Finish writes the index without
 * which the file cannot be opened. Other tests damage the finished bytes and expect either a
 * refused file or a single unreadable block. The last test turns to mask names and tags, which
 * live in the project's database.
 */
#include "projectfileio/maskoctreereader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/blockindextable.h"
#include "projectfileio/project.h"
#include "projectfileio/standardproject.h"
#include "projectfixture.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using ProjectIO::BlockIndexTable;
using ProjectIO::MaskOctreeReader;
namespace Format = ProjectIO::Format;

// Writes mask files the way the octree driver does: header, records of
// zeroed or filled 16-bit blocks appended where the index was, the index
// written at the end.
class MaskFileWriter {
 public:
  MaskFileWriter(const boost::filesystem::path& path, const glm::ivec3& padded, int frames, int height)
      : m_path(path), m_padded(padded) {
    m_file = NQ::FileHandle(new NQ::DiskFile(path, NQ::IFile::FILE_WRITE_UPDATE), path);
    m_file.WriteUInt(Format::kMaskMagic);
    m_file.WriteUInt(Format::kMaskVersion);
    const int32_t main[7] = {padded.x, padded.y, padded.z, frames, height, 1, 1};
    NQSerialisation::WriteMainHeader(m_file, main);
    m_index.Create(8, frames, height);
    // The file holds just the header here, so the first record goes to byte 36.
    m_index.indexOffset = m_file.GetSize();
  }
  uint64_t BlockBytes() const { return Raster::GetLengthFor(Raster::R16, m_padded); }
  // Appends node's record filled with `id`; returns its offset.
  uint64_t Append(int frame, int64_t node, uint16_t id, bool stale = false) {
    // indexOffset doubles as the append position: the record is put there and the offset moved
    // behind it. A record is 20 bytes of header, the voxels and a 4-byte end tag, which is the 24
    // added below.
    const uint64_t offset = m_index.indexOffset;
    m_file.Seek(offset);
    m_file.WriteUInt(Format::kBlockStart);
    m_file.WriteInt(static_cast<int32_t>(BlockBytes()));
    m_file.WriteInt(frame);
    m_file.WriteInt(static_cast<int32_t>(node));
    m_file.WriteInt(2);
    std::vector<uint16_t> voxels(BlockBytes() / 2, id);
    m_file.Write(reinterpret_cast<const char*>(voxels.data()), BlockBytes());
    m_file.WriteUInt(Format::kBlockEnd);
    // Record offsets are even, which leaves bit 0 free for the stale flag: a stale record at
    // 262204 is entered as 262205, and a reader has to clear the bit before seeking.
    m_index.Set(frame, node, offset | (stale ? 1 : 0));
    m_index.indexOffset = offset + 24 + BlockBytes();
    return offset;
  }
  void Finish() {
    // Goes behind the last record, so Finish must follow every Append; until then the table exists
    // only in memory.
    m_file.Seek(m_index.indexOffset);
    NQSerialisation::WriteIndexTable(m_file, m_index);
    m_file.Flush();
  }

 private:
  boost::filesystem::path m_path;
  glm::ivec3 m_padded;
  NQ::FileHandle m_file;
  BlockIndexTable m_index;
};

class MaskOctreeReaderTest : public testing::Test {
 protected:
  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
  boost::filesystem::path path_ = folder_ / "p.vqk";
};

TEST_F(MaskOctreeReaderTest, FreshFileOfHeightZeroHoldsNoBlocks) {
  {
    MaskFileWriter writer(path_, {4, 4, 4}, 1, 0);
    writer.Finish();
  }
  const std::string bytes = folder_.ReadFile("p.vqk");
  // Height 0 means a single node and thus a single 8-byte entry between the 12 bytes of counts and
  // the 12-byte trailer.
  ASSERT_EQ(bytes.size(), 36u + 12 + 8 + 12);
  uint64_t offset = 0;
  std::memcpy(&offset, bytes.data() + bytes.size() - 12, 8);
  EXPECT_EQ(offset, 36u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "INDX");
  MaskOctreeReader reader;
  ASSERT_TRUE(reader.InitFromPath(path_, 8, {4, 4, 3}, 1, 0));
  EXPECT_FALSE(reader.GetHasBlocks());
  EXPECT_FALSE(reader.DoesBlockExist(0, 0));
}

TEST_F(MaskOctreeReaderTest, BlocksReadAtTheirLevelOrTheNearestCoarserOne) {
  // 64 x 64 x 30 blocks pad to 64 x 64 x 32; K 8, H 2: 73 nodes, 128 entries.
  {
    MaskFileWriter writer(path_, {64, 64, 32}, 1, 2);
    EXPECT_EQ(writer.Append(0, 0, 7), 36u);
    writer.Append(0, 1 + 7, 9, true);  // level 1, upper corner, stale flag set
    writer.Finish();
  }
  EXPECT_EQ(folder_.ReadFile("p.vqk").size(), 36u + 2 * (24 + 262144) + 24 + 8 * 128);
  MaskOctreeReader reader;
  ASSERT_TRUE(reader.InitFromPath(path_, 8, {64, 64, 30}, 1, 2));
  EXPECT_TRUE(reader.GetHasBlocks());
  EXPECT_TRUE(reader.DoesBlockExist(0, 8));
  // Blocks lie where the image's blocks do; the padding is stretched over them.
  EXPECT_EQ(reader.GetBlockOffset(0, 1, 8), glm::vec3(128, 128, 60));

  int level = 2;  // a full-resolution point in the upper corner's block
  // The level goes in as the one wanted and comes back as the one found. At level 2 the point is
  // in block 200 / 64 = 3, 3, 100 / 30 = 3, which is not stored; its parent, node 8, is, and is
  // returned although its stale flag is set.
  ProjectIO::MaskBlock upper = reader.GetBlockByPoint(0, level, glm::vec3(200, 200, 100));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(upper.path, 8);
  ASSERT_TRUE(upper.raster.Valid());
  // The padding has been taken out again: 30 slices, not the 32 of the record.
  EXPECT_EQ(upper.raster.GetSize(), glm::ivec3(64, 64, 30));
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(upper.raster.GetData())[100], 9);

  level = 2;  // nothing stored below the root there
  ProjectIO::MaskBlock root = reader.GetBlockByPoint(0, level, glm::vec3(10, 10, 10));
  EXPECT_EQ(level, 0);
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(root.raster.GetData())[0], 7);
}

TEST_F(MaskOctreeReaderTest, BrokenFilesAreReportedAndHoldNoBlocks) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // Positions in the index are counted from the end: 12 bytes of trailer, before them 128 entries
  // of 8 bytes, and before those the 4-byte entry count, whose low byte becomes 7. Byte 24 is the
  // height in the header.
  const Case cases[] = {
      {"cut before the tag", [](std::string& b) { b.resize(b.size() - 3); }},
      {"bad magic", [](std::string& b) { b[0] ^= 1; }},
      {"version 3", [](std::string& b) { b[4] = 3; }},
      {"header of another project", [](std::string& b) { b[24] = 5; }},
      {"index count", [](std::string& b) { b[b.size() - 12 - 8 * 128 - 4] = 7; }},
      {"entry past the index", [](std::string& b) { std::memset(&b[b.size() - 12 - 8 * 128], 0x7F, 8); }},
      {"offset past the end", [](std::string& b) { std::memset(&b[b.size() - 12], 0x7F, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      MaskFileWriter writer(path_, {64, 64, 32}, 1, 2);
      writer.Append(0, 0, 3);
      writer.Finish();
    }
    std::string bytes = folder_.ReadFile("p.vqk");
    c.damage(bytes);
    folder_.WriteFile("p.vqk", bytes);
    const size_t before = boxes_.Boxes().size();
    MaskOctreeReader reader;
    EXPECT_FALSE(reader.InitFromPath(path_, 8, {64, 64, 30}, 1, 2));
    EXPECT_FALSE(reader.GetHasBlocks());
    EXPECT_FALSE(reader.IsEditable());
    int level = 2;
    EXPECT_FALSE(reader.GetBlockByPoint(0, level, glm::vec3(1)).raster.Valid());
    // Counted after the lookup as well: one box for the failed opening, none for asking a broken
    // file for a block.
    ASSERT_EQ(boxes_.Boxes().size(), before + 1);
    EXPECT_NE(boxes_.Boxes().back().text.find("Vqk file is broken."), std::string::npos);
  }
}

TEST_F(MaskOctreeReaderTest, DamagedRecordIsNotUsed) {
  uint64_t record = 0;
  {
    MaskFileWriter writer(path_, {4, 4, 4}, 1, 1);
    record = writer.Append(0, 3, 5);
    writer.Finish();
  }
  std::string bytes = folder_.ReadFile("p.vqk");
  // The size field follows the 4-byte start tag. It holds 4 * 4 * 4 * 2 = 128, so clearing its low
  // byte makes it 0. The index is untouched, which is why the file still opens and the damage only
  // shows when the block is read.
  bytes[record + 4] = 0;  // size 0
  folder_.WriteFile("p.vqk", bytes);
  MaskOctreeReader reader;
  ASSERT_TRUE(reader.InitFromPath(path_, 8, {4, 4, 4}, 1, 1));
  EXPECT_FALSE(reader.ReadBlock(0, 3).Valid());
  EXPECT_TRUE(log_.Contains("bad block size 0 found."));
}

TEST_F(MaskOctreeReaderTest, ProjectReadsTheMaskOfItsCurrentExperiment) {
  testing_support::ProjectFixture fixture;  // 8^3 blocks, K 8, H 1, one frame
  {
    MaskFileWriter writer(fixture.Folder() / "fixture.vqk", {8, 8, 8}, 1, 1);
    writer.Append(0, 4, 11);
    writer.Finish();
  }
  auto impl = std::make_shared<ProjectIO::StandardProject>();
  ASSERT_TRUE(impl->Open(fixture.Path(), ProjectIO::DBAccessor()));
  ProjectIO::Project project(impl);
  const Raster mask = project.GetMaskBlockRaster(0, 4);
  ASSERT_TRUE(mask.Valid());
  EXPECT_EQ(mask.GetDataType(), Raster::R16);
  // The last of the 8 * 8 * 8 = 512 voxels, so the whole block must have been read.
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(mask.GetData())[511], 11);
  EXPECT_FALSE(project.GetMaskBlockRaster(0, 3).Valid());

  {
    MaskFileWriter writer(fixture.Folder() / "fixture_run2.vqk", {8, 8, 8}, 1, 1);
    writer.Append(0, 0, 9);
    writer.Append(0, 2, 4);
    writer.Append(0, 6, 9);
    writer.Finish();
  }
  std::vector<uint16_t> ids;
  project.GetAllMaskIDs(ids, "");
  EXPECT_EQ(ids, std::vector<uint16_t>{11});
  project.GetAllMaskIDs(ids, "_run2");
  // The records hold 9, 4 and 9, and the result is sorted with each id once. The 11 of the
  // previous call is gone: the vector is replaced, not added to, and a suffix without a file
  // empties it.
  EXPECT_EQ(ids, (std::vector<uint16_t>{4, 9}));
  project.GetAllMaskIDs(ids, "_none");
  EXPECT_TRUE(ids.empty());
}

// Mask names and tags are string records per id under an experiment; an id
// without a stored name is named by its digits.
TEST_F(MaskOctreeReaderTest, ProjectNamesMasksByIdAndForgetsANameWithItsTags) {
  testing_support::ProjectFixture fixture;
  ProjectIO::DBAccessor database = ProjectIO::DBAccessor::Create(fixture.Folder() / "names.vqg");
  auto impl = std::make_shared<ProjectIO::StandardProject>();
  ASSERT_TRUE(impl->Open(fixture.Path(), database));
  ProjectIO::Project project(impl);
  database.PutRecord("default::maskName::4", std::string("nucleus"));
  database.PutRecord("default::maskTags::4", std::string("round"));
  database.PutRecord("default::maskName::9", std::string("membrane"));
  database.PutRecord("other::maskName::4", std::string("elsewhere"));
  EXPECT_EQ(project.GetMaskNamesByIDs("default", {4, 7, 9}),
            (std::vector<std::string>{"nucleus", "7", "membrane"}));
  // Id 9 has a name under default only, so here it falls back to its digits.
  EXPECT_EQ(project.GetMaskNamesByIDs("other", {4, 9}), (std::vector<std::string>{"elsewhere", "9"}));

  project.RemoveMaskNameAndTagsByID(4);
  EXPECT_EQ(project.GetMaskNamesByIDs("default", {4, 9}), (std::vector<std::string>{"4", "membrane"}));
  // The fallback text comes back only if the tags record no longer exists.
  EXPECT_EQ(database.GetString("default::maskTags::4", "gone"), "gone");
  EXPECT_EQ(project.GetMaskNamesByIDs("other", {4}), std::vector<std::string>{"elsewhere"})
      << "only the current experiment's name goes";
  project.RemoveMaskNameAndTagsByID(12);  // nothing stored: no error
}

}  // namespace
