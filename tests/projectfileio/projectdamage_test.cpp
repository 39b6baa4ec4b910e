// A whole project (data file, packed metadata, backup and database) put
// through a table of damages and opened for reading through OpenProject and
// through the summary `velquor info` prints: every block reads as written,
// reads as damaged, or the project is refused cleanly; and no file beside
// the project changes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "foundation/memorymanagement/memoryreserver.h"
#include "projectfileio/blockhash.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/metadatapack.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectsummary.h"
#include "projectfixture.h"
#include "support/logcapture.h"

namespace {

namespace fs = boost::filesystem;
using ProjectIO::Project;
using testing_support::ProjectFixture;
using testing_support::ProjectSpec;

using testing_support::SameBytes;

// Every regular file of the project's folder, by name, with its bytes. The
// database folder is the store's working copy and is left out.
std::map<std::string, std::string> FolderFiles(const ProjectFixture& fixture) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(fixture.Folder().Path())) {
    if (!fs::is_regular_file(entry.status())) continue;
    const std::string name = entry.path().filename().string();
    files[name] = fixture.Folder().ReadFile(name);
  }
  return files;
}

// A finished project with its metadata packed beside it.
struct WholeProject {
  WholeProject() : fixture(ProjectSpec{8, 1, 2}, "whole") {
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(fixture.Path());
    db.PutRecord(std::string("voxelUnit"), std::string("um"));
    db.Put(ProjectIO::kConversionInProgressKey, "");
    db.Pack();
  }
  fs::path Pack() const { return fixture.Folder() / "whole.vqm"; }
  fs::path Backup() const { return fixture.Folder() / "whole.bak"; }
  fs::path Database() const { return fixture.Folder() / "whole_metadata"; }
  std::string Read(const std::string& name) const { return fixture.Folder().ReadFile(name); }
  // Flips one bit in the middle of a file beside the project.
  void Flip(const std::string& name) const {
    std::string bytes = Read(name);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
    fixture.Folder().WriteFile(name, bytes);
  }

  ProjectFixture fixture;
};

struct WholeProjectDamage {
  const char* name;
  std::function<void(const WholeProject&)> apply;
};

// Paints two blocks of the first frame into the project's mask file; the
// offset of the second one's record.
uint64_t PaintMask(const WholeProject& whole) {
  const Project project = ProjectIO::OpenProject(whole.fixture.Path());
  ProjectIO::MaskFile mask;
  EXPECT_TRUE(mask.Init(project.GetPathToVqkFile(), project.GetTreeK(), project.GetBlockSize(),
                        project.GetFrameCount(), project.GetPyramidHeight()));
  EXPECT_TRUE(mask.Create());
  Raster ids = Raster::ConstructEmpty(Raster::R16, mask.GetPaddedBlockSize());
  reinterpret_cast<uint16_t*>(ids.GetData())[3] = 5;
  uint64_t second = 0;
  for (int64_t node : {0, 1}) {
    second = mask.AppendBlock(0, node);
    EXPECT_TRUE(mask.WriteBlock(0, node, ids));
  }
  return second;
}

uint64_t RecordOffset(const ProjectFixture& f, int frame, int64_t node) {
  ProjectIO::ProjectFileReader reader;
  return reader.Open(f.Path()) ? reader.GetIndex().RecordOffset(frame, node) : 0;
}

std::vector<WholeProjectDamage> Damages() {
  std::vector<WholeProjectDamage> damages;
  for (uint64_t at : {72, 100, 1000, 2000}) {
    damages.push_back({"truncated", [at](const WholeProject& p) { p.fixture.Truncate(at); }});
  }
  damages.push_back({"truncated at the index", [](const WholeProject& p) {
                       p.fixture.Truncate(p.fixture.IndexOffset());
                     }});
  damages.push_back({"truncated inside the index", [](const WholeProject& p) {
                       p.fixture.Truncate(p.fixture.IndexOffset() + 40);
                     }});
  damages.push_back({"flip in the header's uuid", [](const WholeProject& p) { p.fixture.FlipByte(40); }});
  damages.push_back({"flip in the header's frames", [](const WholeProject& p) { p.fixture.FlipByte(21); }});
  damages.push_back({"flip in a record header", [](const WholeProject& p) {
                       p.fixture.FlipByte(RecordOffset(p.fixture, 0, 3) + 12);
                     }});
  damages.push_back({"flip in a payload", [](const WholeProject& p) {
                       p.fixture.FlipByte(RecordOffset(p.fixture, 1, 2) + 40);
                     }});
  damages.push_back({"flip in the index", [](const WholeProject& p) {
                       p.fixture.FlipByte(p.fixture.IndexOffset() + 12 + 8 * 4);
                     }});
  damages.push_back({"flip in the trailer", [](const WholeProject& p) {
                       p.fixture.FlipByte(p.fixture.Size() - 2);
                     }});
  damages.push_back({"trailer and a record marker", [](const WholeProject& p) {
                       const uint64_t record = RecordOffset(p.fixture, 0, 5);
                       p.fixture.FlipByte(p.fixture.Size() - 2);
                       p.fixture.FlipByte(record);
                     }});
  damages.push_back({"payload and index", [](const WholeProject& p) {
                       const uint64_t record = RecordOffset(p.fixture, 1, 6);
                       p.fixture.FlipByte(p.fixture.IndexOffset() + 12);
                       p.fixture.FlipByte(record + 50);
                     }});
  damages.push_back({"pack and backup damaged, database gone", [](const WholeProject& p) {
                       fs::remove_all(p.Database());
                       p.Flip("whole.vqm");
                       p.Flip("whole.bak");
                     }});
  return damages;
}

// Opens the project for reading; every block is what was written or fails
// to read, and the damaged ones are counted.
void CheckOpen(const WholeProject& whole, uint64_t& damaged) {
  Project project;
  try {
    project = ProjectIO::OpenProject(whole.fixture.Path());
  } catch (const std::runtime_error& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("Could not open the project"), std::string::npos);
    return;
  }
  MemoryReserver reserver = project.GetReserver();
  for (int frame = 0; frame < 2; ++frame) {
    for (int64_t node = 0; node < 9; ++node) {
      const Raster block = project.GetBlockSynchronous(frame, node, reserver.Reserve(2048), false);
      if (block.Valid()) {
        EXPECT_TRUE(SameBytes(block, whole.fixture.Expected(frame, node))) << frame << "/" << node;
      } else {
        ++damaged;
      }
    }
  }
}

TEST(ProjectDamageTest, EveryDamageReadsAsWrittenAsDamagedOrIsRefusedAndNothingIsWritten) {
  for (const WholeProjectDamage& damage : Damages()) {
    SCOPED_TRACE(damage.name);
    testing_support::LogCapture log;
    WholeProject whole;
    damage.apply(whole);
    const auto before = FolderFiles(whole.fixture);
    uint64_t damaged = 0;
    CheckOpen(whole, damaged);
    EXPECT_EQ(FolderFiles(whole.fixture), before);
    const std::string summary = ProjectIO::DescribeProject(whole.fixture.Path());
    EXPECT_EQ(FolderFiles(whole.fixture), before);
    if (summary.rfind("Could not open", 0) == 0) continue;
    // What the summary counts covers every block that did not read.
    const size_t line = summary.find("Damaged blocks: ");
    ASSERT_NE(line, std::string::npos) << summary;
    EXPECT_GE(std::stoull(summary.substr(line + 16)), damaged) << summary;
  }
}

TEST(ProjectDamageTest, ACleanProjectReportsNoDamage) {
  WholeProject whole;
  uint64_t damaged = 0;
  CheckOpen(whole, damaged);
  EXPECT_EQ(damaged, 0u);
  const std::string summary = ProjectIO::DescribeProject(whole.fixture.Path());
  EXPECT_NE(summary.find("Damaged blocks: 0 (0 lost, 0 failing their checks)"), std::string::npos)
      << summary;
  EXPECT_EQ(summary.find("Metadata: lost"), std::string::npos);
  EXPECT_NE(summary.find("\nMask: none painted\n"), std::string::npos) << summary;
  PaintMask(whole);
  EXPECT_NE(ProjectIO::DescribeProject(whole.fixture.Path()).find("\nMask: 2 blocks stored in whole.vqk (0 failing "
                                                                  "their checks)\n"),
            std::string::npos);
}

// The last line of the summary of a project that no longer holds all it
// stored names what is missing, block by block, so that a caller (info's
// exit code) can tell it from a whole project's.
TEST(ProjectDamageTest, ASummaryEndsInOneLineNamingWhatIsMissing) {
  const struct {
    const char* name;
    std::function<void(const WholeProject&)> damage;
    const char* missing;  // how the summary's last line starts; "" for no such line
  } cases[] = {
      {"whole", [](const WholeProject&) {}, ""},
      {"two payloads flipped",
       [](const WholeProject& p) {
         const uint64_t first = RecordOffset(p.fixture, 1, 2);
         const uint64_t second = RecordOffset(p.fixture, 0, 0);
         p.fixture.FlipByte(first + 40);
         p.fixture.FlipByte(second + 40);
       },
       "Missing: 2 blocks failing their checks (frame 0 level 0 block 0; frame 1 level 1 block 2)\n"},
      // With the block list, the first frame's empty block is lost too: it may have been stored.
      {"cut after the first frame",
       [](const WholeProject& p) { p.fixture.Truncate(RecordOffset(p.fixture, 1, 0)); },
       "Missing: 10 blocks lost (frame 0 level 1 block 8; frame 1 level 0 block 0; "
       "frame 1 level 1 blocks 1, 2, 3, 4, 5, 6, 7, 8)\n"},
      {"metadata lost",
       [](const WholeProject& p) {
         fs::remove_all(p.Database());
         p.Flip("whole.vqm");
         p.Flip("whole.bak");
       },
       "Missing: the metadata (neither the database nor a pack could be read)\n"},
      // A copy that left the mesh folder behind.
      {"a mesh without its file",
       [](const WholeProject& p) {
         ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(p.fixture.Path());
         db.PutExperimentValue("meshMeta::cube.obj", glm::ivec2(8, 12));
       },
       "Missing: the geometry of mesh cube.obj (not in "},
      // Painting lost is missing as much as image blocks are.
      {"a mask cut short",
       [](const WholeProject& p) {
         PaintMask(p);
         fs::resize_file(p.fixture.Folder() / "whole.vqk", 100);
       },
       "Missing: the mask (whole.vqk cannot be read)\n"},
      {"a mask block failing its checks",
       [](const WholeProject& p) {
         const uint64_t record = PaintMask(p);
         std::string bytes = p.Read("whole.vqk");
         bytes[record] = '\0';
         p.fixture.Folder().WriteFile("whole.vqk", bytes);
       },
       "Missing: 1 block of the mask failing its checks\n"},
      {"a whole mask", [](const WholeProject& p) { PaintMask(p); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogCapture log;
    WholeProject whole;
    c.damage(whole);
    const std::string summary = ProjectIO::DescribeProject(whole.fixture.Path());
    const size_t last = summary.rfind('\n', summary.size() - 2) + 1;
    if (*c.missing == '\0') {
      EXPECT_EQ(summary.find("Missing: "), std::string::npos) << summary;
    } else {
      EXPECT_EQ(summary.substr(last, std::strlen(c.missing)), c.missing) << summary;
    }
  }
}

// Both packs damaged and the database gone: the summary says the metadata
// is lost, and a later change packs anew without overwriting either.
TEST(ProjectDamageTest, LostMetadataIsSaidAndTheDamagedPacksAreSetAside) {
  testing_support::LogCapture log;
  WholeProject whole;
  fs::remove_all(whole.Database());
  whole.Flip("whole.vqm");
  whole.Flip("whole.bak");
  const std::string pack = whole.Read("whole.vqm");
  const std::string backup = whole.Read("whole.bak");
  const std::string summary = ProjectIO::DescribeProject(whole.fixture.Path());
  EXPECT_NE(summary.find("Metadata: lost"), std::string::npos) << summary;
  {
    Project project = ProjectIO::OpenProject(whole.fixture.Path());
    EXPECT_TRUE(project.GetDBAccessor().IsMetadataLost());
    project.SetVoxelSize(glm::vec3(2.0f));
  }
  EXPECT_EQ(whole.Read("whole.vqm.damaged"), pack);
  EXPECT_EQ(whole.Read("whole.bak.damaged"), backup);
  EXPECT_TRUE(ProjectIO::MetadataPack::Verify(whole.Pack()));
}

TEST(ProjectDamageTest, OpeningTwiceRewritesNoPackNorTheDatabaseAndAChangeDoes) {
  WholeProject whole;
  const std::string pack = whole.Read("whole.vqm");
  const std::string backup = whole.Read("whole.bak");
  const auto database = [&whole] {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(whole.Database())) {
      files[entry.path().filename().string()] =
          whole.Read("whole_metadata/" + entry.path().filename().string());
    }
    return files;
  };
  const std::map<std::string, std::string> databaseBefore = database();
  for (int i = 0; i < 2; ++i) ProjectIO::OpenProject(whole.fixture.Path()).Close();
  EXPECT_EQ(whole.Read("whole.vqm"), pack);
  EXPECT_EQ(whole.Read("whole.bak"), backup);
  EXPECT_EQ(database(), databaseBefore);
  {
    Project project = ProjectIO::OpenProject(whole.fixture.Path());
    project.SetVoxelSize(glm::vec3(3.0f));
  }
  EXPECT_NE(whole.Read("whole.vqm"), pack);
}

TEST(ProjectDamageTest, DescribingAFileThatIsNoProjectWritesNothingBesideIt) {
  testing_support::TempFolder folder;
  testing_support::LogCapture log;
  const std::string noise(99, 'x');
  std::string header99 = ProjectFixture().Bytes().substr(0, 72) + std::string(27, '\0');
  // Frames at their largest: an index of 2^30 entries no 99-byte file holds.
  const int32_t frames = 1 << 26;
  std::memcpy(header99.data() + 20, &frames, 4);
  for (const auto& [name, bytes] : {std::pair{"X.vqg", noise}, std::pair{"Y.vqg", header99},
                                    std::pair{"Z.txt", std::string("hello")}}) {
    SCOPED_TRACE(name);
    const fs::path path = folder.WriteFile(name, bytes);
    const std::string summary = ProjectIO::DescribeProject(path);
    EXPECT_EQ(summary.rfind("Could not open", 0), 0u) << summary;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(fs::file_size(path), bytes.size());
    for (const std::string& other : names) {
      EXPECT_EQ(other.find("_metadata"), std::string::npos) << other;
      EXPECT_EQ(other.find(".vqm"), std::string::npos) << other;
    }
  }
}

// A project the first version of the file format wrote (no checksums) still
// reads, voxel for voxel: the block hash its conversion stored matches.
TEST(ProjectDamageTest, AFileOfTheFirstVersionStillReads) {
  testing_support::TempFolder folder;
  const fs::path data = fs::path(VELQUOR_TESTS_SOURCE_DIR) / "projectfileio" / "data";
  fs::copy_file(data / "firstversion.vqg", folder / "firstversion.vqg");
  fs::copy_file(data / "firstversion.vqm", folder / "firstversion.vqm");
  const std::string before = folder.ReadFile("firstversion.vqg");
  {
    Project project = ProjectIO::OpenProject(folder / "firstversion.vqg");
    ASSERT_TRUE(project.Valid());
    EXPECT_EQ(project.GetUnpaddedImageDimensions(), glm::ivec3(24, 20, 6));
    MemoryReserver reserver = project.GetReserver();
    ProjectIO::BlockHash hash;
    for (int64_t node = 0; node < 5; ++node) {
      const Raster block = project.GetBlockSynchronous(0, node, reserver.Reserve(1 << 12), false);
      ASSERT_TRUE(block.Valid()) << node;
      hash.Add(0, node, block);
    }
    EXPECT_EQ(hash.GetHash(), project.GetBlockHash());
  }
  EXPECT_EQ(folder.ReadFile("firstversion.vqg"), before);
}

}  // namespace
