// Opening, recovery and sharing of a project's metadata database, seen
// through the accessor.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <leveldb/db.h>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadatafixture.h"
#include "projectfileio/metadatapack.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

namespace fs = boost::filesystem;
using ProjectIO::DBAccessor;

const char* const kProjectId = "8d3f2c1e-0000-4000-8000-000000000001";

class MetadataStoreTest : public testing::Test {
 protected:
  // A closed project with a few entries, packed once at creation and once
  // at close; the backup holds the creation pack.
  void MakeProject() {
    DBAccessor db = m_fixture.Create(kProjectId);
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.Put("a", "1"));
    ASSERT_TRUE(db.Put("default::b", std::string("\0\1", 2)));
    ASSERT_TRUE(db.CreateDirectory("second"));
  }

  static void ExpectEntries(const DBAccessor& db) {
    std::string value;
    EXPECT_TRUE(db.Get("a", value));
    EXPECT_EQ("1", value);
    EXPECT_TRUE(db.Get("default::b", value));
    EXPECT_EQ(std::string("\0\1", 2), value);
    EXPECT_EQ((std::vector<std::string>{"default", "second"}), db.GetDirectories());
    EXPECT_EQ(kProjectId, db.GetProjectId());
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
};

TEST_F(MetadataStoreTest, CreateMakesTheDefaultExperimentAndPacks) {
  DBAccessor db = m_fixture.Create();
  ASSERT_TRUE(db.IsOpen());
  EXPECT_TRUE(fs::is_directory(m_fixture.DatabaseFolder()));
  EXPECT_TRUE(fs::exists(m_fixture.Pack()));
  EXPECT_EQ("default", db.GetCurrentExperiment());
  EXPECT_EQ("default", db.ReadCurrentExperiment());
  EXPECT_EQ(std::vector<std::string>{"default"}, db.GetDirectories());
  EXPECT_EQ(36u, db.GetProjectId().size());
}

TEST_F(MetadataStoreTest, ClosingPacksAndTheFolderComesBackFromThePack) {
  MakeProject();
  fs::remove_all(m_fixture.DatabaseFolder());
  DBAccessor db = m_fixture.Open(kProjectId);
  ASSERT_TRUE(db.IsOpen());
  ExpectEntries(db);
  EXPECT_TRUE(m_log.Contains("Rebuilt the metadata database"));
}

// A database folder that is not there is made from the pack without a
// warning that an open failed: a read-only project's first cache with an
// information line, a folder gone from beside the project with a warning
// (it may have held writes the pack lacks).
TEST_F(MetadataStoreTest, AFolderMadeFromThePackSaysSoOnce) {
  const struct {
    bool readOnly;
    const char* told;
  } cases[] = {{true, "I: Rebuilt the metadata database"}, {false, "W: Rebuilt the metadata database"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    MakeProject();
    fs::remove_all(m_fixture.DatabaseFolder());
    ProjectIO::MetadataOpenOptions options;
    options.readOnly = c.readOnly;
    options.cacheFolder = m_fixture.Beside("cache");
    fs::remove_all(options.cacheFolder);
    const size_t before = m_log.Text().size();
    {
      DBAccessor db = DBAccessor::Open(m_fixture.Project(), options);
      ASSERT_TRUE(db.IsOpen());
      ExpectEntries(db);
    }
    const std::string opening = m_log.Text().substr(before);
    EXPECT_NE(opening.find(c.told), std::string::npos) << opening;
    EXPECT_EQ(opening.find("Could not open"), std::string::npos) << opening;
  }
}

// A write the disk could not hold leaves a torn record at the end of the
// database's log. The next session must not add its writes behind it: they
// would be read as part of the torn record and lost at the next opening.
TEST_F(MetadataStoreTest, WritesAfterOneTheDiskCouldNotHoldAreKept) {
  MakeProject();
  {
    DBAccessor db = m_fixture.Open(kProjectId);
    ASSERT_TRUE(db.IsOpen());
    const testing_support::FullDisk full(m_fixture.DatabaseFolder(), 1024);
    EXPECT_FALSE(db.Put("big", std::string(40000, 'x')));
  }
  {
    DBAccessor db = m_fixture.Open(kProjectId);
    ASSERT_TRUE(db.IsOpen());
    EXPECT_TRUE(db.Put("after", "kept"));
  }
  EXPECT_TRUE(m_log.Contains("W: The metadata database " + m_fixture.DatabaseFolder().string() +
                             " ends in a record cut short"))
      << m_log.Text();
  DBAccessor db = m_fixture.Open(kProjectId);
  ASSERT_TRUE(db.IsOpen());
  ExpectEntries(db);
  std::string value;
  EXPECT_TRUE(db.Get("after", value));
  EXPECT_EQ(value, "kept");
}

TEST_F(MetadataStoreTest, ReopeningLogsTheStoresOwnDiagnosticsAsInformationLines) {
  MakeProject();
  const size_t before = m_log.Text().size();
  DBAccessor db = m_fixture.Open(kProjectId);
  ASSERT_TRUE(db.IsOpen());
  ExpectEntries(db);
  const std::string opening = m_log.Text().substr(before);
  EXPECT_NE(opening.find("I: LevelDB: Reusing"), std::string::npos) << opening;
  EXPECT_EQ(opening.find("E: "), std::string::npos) << opening;
  EXPECT_EQ(opening.find("W: "), std::string::npos) << opening;
  EXPECT_EQ(opening.find("\n\n"), std::string::npos) << "each diagnostic is one line: " << opening;
}

TEST_F(MetadataStoreTest, CorruptPackFallsBackToBackup) {
  MakeProject();
  {
    // A second session: the close moves the full pack to the backup.
    DBAccessor db = m_fixture.Open(kProjectId);
    db.Put("late", "x");
  }
  fs::remove_all(m_fixture.DatabaseFolder());
  std::string pack = m_fixture.Read(m_fixture.Pack());
  pack[pack.size() / 2] ^= 0x55;
  m_fixture.Write(m_fixture.Pack(), pack);

  DBAccessor db = m_fixture.Open(kProjectId);
  ExpectEntries(db);
  std::string late;
  EXPECT_FALSE(db.Get("late", late));  // only in the damaged pack
  EXPECT_TRUE(m_log.Contains("failed its checksum"));
}

TEST_F(MetadataStoreTest, FolderOfAnotherProjectIsRebuiltFromThePack) {
  MakeProject();
  {
    // Replace the folder by another project's database under the same stem.
    fs::remove_all(m_fixture.DatabaseFolder());
    fs::path other = m_fixture.Beside("other.vqg");
    ProjectIO::MetadataOpenOptions options;
    options.projectId = "ffffffff-0000-4000-8000-00000000000f";
    DBAccessor foreign = DBAccessor::Create(other, options);
    foreign.Put("a", "foreign");
  }
  fs::rename(m_fixture.Beside("other_metadata"), m_fixture.DatabaseFolder());

  DBAccessor db = m_fixture.Open(kProjectId);
  ExpectEntries(db);
  EXPECT_TRUE(m_log.Contains("belongs to project ffffffff"));
}

TEST_F(MetadataStoreTest, FolderIsUsedWhenNoIdIsExpected) {
  MakeProject();
  DBAccessor db = m_fixture.Open();
  ExpectEntries(db);
  EXPECT_FALSE(m_log.Contains("Rebuilt"));
}

TEST_F(MetadataStoreTest, InterruptedPackLosesNothing) {
  MakeProject();
  const std::string pack = m_fixture.Read(m_fixture.Pack());
  // Crash while writing the temporary file: half a pack is left.
  m_fixture.Write(m_fixture.Temporary(), pack.substr(0, pack.size() / 2));
  {
    DBAccessor db = m_fixture.Open(kProjectId);
    ExpectEntries(db);
  }
  // Crash between the two renames: no pack, a backup and a complete
  // temporary file; the folder is gone as well.
  fs::rename(m_fixture.Pack(), m_fixture.Temporary());
  fs::remove_all(m_fixture.DatabaseFolder());
  DBAccessor db = m_fixture.Open(kProjectId);
  ExpectEntries(db);
  EXPECT_TRUE(fs::exists(m_fixture.Pack()));
  EXPECT_TRUE(m_log.Contains("Finishing an interrupted save"));
}

TEST_F(MetadataStoreTest, NothingUsableStartsEmptyWithAWarning) {
  MakeProject();
  fs::remove_all(m_fixture.DatabaseFolder());
  m_fixture.Write(m_fixture.Pack(), "junk");
  m_fixture.Write(m_fixture.Backup(), "junk");
  DBAccessor db = m_fixture.Open(kProjectId);
  ASSERT_TRUE(db.IsOpen());
  EXPECT_EQ(std::vector<std::string>{"default"}, db.GetDirectories());
  EXPECT_EQ("default", db.ReadCurrentExperiment());
  EXPECT_EQ(kProjectId, db.GetProjectId());
  EXPECT_TRUE(m_log.Contains("No usable metadata"));
}

// A folder that does not open, without a whole pack to rebuild it from,
// still holds its records: the empty database starts beside it, and the
// folder is kept under another name for what may be recovered from it.
TEST_F(MetadataStoreTest, AFolderThatDoesNotOpenIsKeptAsideWhenNothingReplacesIt) {
  MakeProject();
  fs::remove(m_fixture.DatabaseFolder() / "CURRENT");
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_fixture.DatabaseFolder())) {
    files[entry.path().filename().string()] = m_fixture.Read(entry.path());
  }
  m_fixture.Write(m_fixture.Pack(), "junk");
  m_fixture.Write(m_fixture.Backup(), "junk");
  DBAccessor db = m_fixture.Open(kProjectId);
  ASSERT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.IsMetadataLost());
  const fs::path aside = m_fixture.Beside("project_metadata.damaged");
  ASSERT_TRUE(fs::is_directory(aside));
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(m_fixture.Read(aside / name), bytes) << name;
  }
  EXPECT_TRUE(m_log.Contains("keeping it as " + aside.string()));
}

TEST_F(MetadataStoreTest, ReadOnlyProjectUsesTheCacheFolder) {
  MakeProject();
  fs::remove_all(m_fixture.DatabaseFolder());
  const std::string packBefore = m_fixture.Read(m_fixture.Pack());
  ProjectIO::MetadataOpenOptions options;
  options.readOnly = true;
  options.cacheFolder = m_fixture.Beside("cache");
  {
    DBAccessor db = DBAccessor::Open(m_fixture.Project(), options);
    ExpectEntries(db);
    db.Put("a", "changed");
    EXPECT_FALSE(db.Pack());
  }
  EXPECT_TRUE(fs::is_directory(options.cacheFolder / kProjectId));
  EXPECT_FALSE(fs::exists(m_fixture.DatabaseFolder()));
  EXPECT_EQ(packBefore, m_fixture.Read(m_fixture.Pack()));

  DBAccessor again = DBAccessor::Open(m_fixture.Project(), options);
  std::string value;
  EXPECT_TRUE(again.Get("a", value));
  EXPECT_EQ("changed", value);
}

TEST_F(MetadataStoreTest, ReadOnlyWithoutCacheFolderUsesTheLocalDataFolder) {
  MakeProject();
  testing_support::RedirectedUserFolders user;
  ProjectIO::MetadataOpenOptions options;
  options.readOnly = true;
  DBAccessor db = DBAccessor::Open(m_fixture.Project(), options);
  ASSERT_TRUE(db.IsOpen());
  EXPECT_TRUE(boost::filesystem::is_directory(user.LocalAppData() / "projectmetadata" /
                                              db.GetProjectId()));
}

TEST_F(MetadataStoreTest, TwoAccessorsOnOnePathShareOneDatabase) {
  DBAccessor first = m_fixture.Create();
  DBAccessor second = DBAccessor::Open(m_fixture.Beside("./project.vqg"));
  ASSERT_TRUE(second.IsOpen());
  ASSERT_TRUE(first.Put("shared", "yes"));
  std::string value;
  EXPECT_TRUE(second.Get("shared", value));
  EXPECT_EQ("yes", value);
  EXPECT_EQ(first.GetProjectId(), second.GetProjectId());
  // A new project cannot replace a database that is open.
  EXPECT_FALSE(m_fixture.Create().IsOpen());
}

TEST_F(MetadataStoreTest, ReopensAfterTheLastAccessorClosesOnAnotherThread) {
  DBAccessor db = m_fixture.Create();
  db.Put("k", "v");
  std::thread closer([moved = std::move(db)]() mutable { moved = DBAccessor(); });
  DBAccessor reopened = m_fixture.Open();
  closer.join();
  std::string value;
  EXPECT_TRUE(reopened.Get("k", value));
}

}  // namespace

namespace {

// A pack taken while another thread writes holds a consistent snapshot:
// every pair of keys written together is either wholly in it or wholly out.
TEST_F(MetadataStoreTest, PackDuringWritesIsConsistent) {
  DBAccessor db = m_fixture.Create(kProjectId);
  std::atomic<bool> stop{false};
  std::thread writer([&, copy = db]() mutable {
    for (int i = 0; !stop; ++i) {
      copy.PutRecord("pair::a::" + std::to_string(i), std::string("x"));
      copy.PutRecord("pair::b::" + std::to_string(i), std::string("x"));
    }
  });
  for (int round = 0; round < 5; ++round) EXPECT_TRUE(db.Pack());
  stop = true;
  writer.join();

  size_t a = 0, b = 0;
  ASSERT_TRUE(ProjectIO::MetadataPack::Read(
      m_fixture.Pack(), [&](std::string_view key, std::string_view) {
        a += key.starts_with("pair::a::");
        b += key.starts_with("pair::b::");
        return true;
      }));
  EXPECT_TRUE(a == b || a == b + 1) << a << " " << b;
}

}  // namespace

namespace {

// The cache folder is named by the id a pack carries; a pack made elsewhere
// must not lead it out of the cache.
TEST_F(MetadataStoreTest, ReadOnlyProjectWithAnIdThatIsNoUuidIsRefused) {
  {
    ProjectIO::MetadataOpenOptions options;
    options.projectId = "../escape";
    DBAccessor db = DBAccessor::Create(m_fixture.Project(), options);
    ASSERT_TRUE(db.IsOpen());
  }
  ProjectIO::MetadataOpenOptions options;
  options.readOnly = true;
  options.cacheFolder = m_fixture.Beside("cache");
  EXPECT_FALSE(DBAccessor::Open(m_fixture.Project(), options).IsOpen());
  EXPECT_TRUE(m_log.Contains("\"../escape\", which is not a UUID"));
  EXPECT_FALSE(boost::filesystem::exists(m_fixture.Beside("escape")));
}

}  // namespace

namespace {

// What a crash or a failing disk leaves of a database's log: its writes
// since the last compaction, all gone or the last ones missing.
void EmptyTheLogs(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".log") fs::resize_file(entry.path(), 0);
  }
}

// The whole pack is the only complete copy of a folder that lost its last
// writes: the folder is rebuilt from it (a warning), never packed over it.
TEST_F(MetadataStoreTest, AFolderBehindItsPackIsRebuiltFromIt) {
  MakeProject();
  EmptyTheLogs(m_fixture.DatabaseFolder());
  const std::string pack = m_fixture.Read(m_fixture.Pack());
  const std::string backup = m_fixture.Read(m_fixture.Backup());
  {
    // The command line opens with no id expected: the pack's is taken.
    DBAccessor db = m_fixture.Open();
    ExpectEntries(db);
  }
  EXPECT_TRUE(m_log.Contains("has lost its project id; rebuilding it from the pack"));
  EXPECT_EQ(pack, m_fixture.Read(m_fixture.Pack()));
  EXPECT_EQ(backup, m_fixture.Read(m_fixture.Backup()));
}

// The state of a conversion's database, stale being its folder as it was
// when the conversion had only begun (both packs say so).
TEST_F(MetadataStoreTest, AFolderThatLostTheEndOfItsConversionIsRebuiltOnlyFromAFinishedPack) {
  const fs::path stale = m_fixture.Beside("stale_metadata");
  {
    DBAccessor db = m_fixture.Create(kProjectId);
    ASSERT_TRUE(db.Put(ProjectIO::MetadataStore::kUnfinishedKey, "1"));
    ASSERT_TRUE(db.Pack());
  }
  fs::create_directory(stale);
  for (const fs::directory_entry& entry : fs::directory_iterator(m_fixture.DatabaseFolder())) {
    fs::copy_file(entry.path(), stale / entry.path().filename());
  }
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "the conversion finished" : "the conversion was cut short");
    if (finished) {
      DBAccessor db = m_fixture.Open(kProjectId);
      ASSERT_TRUE(db.Put("voxelUnit", "nm"));
      ASSERT_TRUE(db.Put(ProjectIO::MetadataStore::kUnfinishedKey, ""));
    }
    fs::remove_all(m_fixture.DatabaseFolder());
    fs::create_directory(m_fixture.DatabaseFolder());
    for (const fs::directory_entry& entry : fs::directory_iterator(stale)) {
      fs::copy_file(entry.path(), m_fixture.DatabaseFolder() / entry.path().filename());
    }
    const size_t before = m_log.Text().size();
    DBAccessor db = m_fixture.Open();
    std::string unfinished, unit;
    EXPECT_TRUE(db.Get(ProjectIO::MetadataStore::kUnfinishedKey, unfinished));
    EXPECT_EQ(finished ? "" : "1", unfinished);
    EXPECT_EQ(finished, db.Get("voxelUnit", unit));
    EXPECT_EQ(finished, m_log.Text().find("has lost the end of its conversion", before) != std::string::npos);
  }
}

// Without a whole pack to take its place, a folder without an id is the
// best copy there is: it is kept, not emptied.
TEST_F(MetadataStoreTest, AFolderWithoutAnIdIsKeptWhenNoPackIsWhole) {
  {
    DBAccessor db = m_fixture.Create(kProjectId);
    ASSERT_TRUE(db.Put("a", "1"));
  }
  {
    // An id-less folder with an entry of its own, as older versions left it.
    DBAccessor db = m_fixture.Open(kProjectId);
    ASSERT_TRUE(db.Delete(ProjectIO::MetadataStore::kProjectIdKey));
  }
  m_fixture.Write(m_fixture.Pack(), "junk");
  m_fixture.Write(m_fixture.Backup(), "junk");
  DBAccessor db = m_fixture.Open();
  std::string value;
  EXPECT_TRUE(db.Get("a", value));
  EXPECT_FALSE(m_log.Contains("rebuilding it from the pack"));
}

// A folder another program holds open (the viewer, while a command reads
// the project) is that program's live database: an open refuses it, naming
// the cause, and neither rebuilds it from the pack nor removes its files.
TEST_F(MetadataStoreTest, AFolderInUseIsRefusedAndLeftToItsHolder) {
  MakeProject();
  leveldb::DB* holder = nullptr;
  ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), m_fixture.DatabaseFolder().string(), &holder).ok());
  std::unique_ptr<leveldb::DB> held(holder);
  const std::string pack = m_fixture.Read(m_fixture.Pack());
  {
    DBAccessor db = m_fixture.Open(kProjectId);
    EXPECT_FALSE(db.IsOpen());
  }
  EXPECT_TRUE(m_log.Contains("is in use by another program"));
  EXPECT_FALSE(m_log.Contains("Rebuilt the metadata database"));
  EXPECT_EQ(m_fixture.Read(m_fixture.Pack()), pack);
  // What the holder writes afterwards is in its folder once it lets go.
  ASSERT_TRUE(held->Put(leveldb::WriteOptions(), "written by the holder", "1").ok());
  held.reset();
  DBAccessor db = m_fixture.Open(kProjectId);
  std::string value;
  EXPECT_TRUE(db.Get("written by the holder", value));
  ExpectEntries(db);
}

// A byte flipped in the log (a failing disk, a copy gone wrong) fails the
// checksum of the record holding it, and LevelDB would skip it and every
// record after it in its block: the folder is rebuilt from a whole pack
// instead, and without one it is still read for what it holds, not emptied.
TEST_F(MetadataStoreTest, ADamagedLogIsRebuiltFromAWholePackAndElseReadForWhatItHolds) {
  for (const bool packWhole : {true, false}) {
    SCOPED_TRACE(packWhole ? "pack whole" : "packs damaged");
    testing_support::MetadataFixture fixture;
    {
      DBAccessor db = fixture.Create(kProjectId);
      ASSERT_TRUE(db.Put("a", "1"));
      ASSERT_TRUE(db.Put("late", std::string(200, 'x')));
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(fixture.DatabaseFolder())) {
      if (entry.path().extension() != ".log") continue;
      std::string log = fixture.Read(entry.path());
      // Inside the last record, the one of "late".
      log[log.size() - 100] ^= 0x20;
      fixture.Write(entry.path(), log);
    }
    if (!packWhole) {
      fixture.Write(fixture.Pack(), "junk");
      fixture.Write(fixture.Backup(), "junk");
    }
    const size_t before = m_log.Text().size();
    DBAccessor db = fixture.Open(kProjectId);
    ASSERT_TRUE(db.IsOpen());
    const std::string opening = m_log.Text().substr(before);
    std::string value;
    EXPECT_TRUE(db.Get("a", value));
    EXPECT_EQ(db.Get("late", value), packWhole);
    EXPECT_FALSE(db.IsMetadataLost());
    EXPECT_NE(opening.find("W: Could not open the metadata database"), std::string::npos) << opening;
    EXPECT_NE(opening.find(packWhole ? "Rebuilt the metadata database" : "is damaged and no pack is whole"),
              std::string::npos)
        << opening;
    // The damaged folder may hold writes the pack lacks: a rebuild keeps
    // it aside instead of removing it.
    const fs::path aside = fixture.DatabaseFolder().string() + ".damaged";
    EXPECT_EQ(fs::exists(aside), packWhole);
    if (packWhole) {
      EXPECT_NE(opening.find("keeping it as " + aside.string()), std::string::npos) << opening;
    }
  }
}

}  // namespace
