#include "projectfileio/metadatastore.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/write_batch.h>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/metadatafolderlock.h"
#include "projectfileio/metadatalogtail.h"
#include "projectfileio/metadatapack.h"
#include "projectfileio/stringrecord.h"

namespace ProjectIO {

namespace fs = boost::filesystem;

namespace {

// The cache folder of read-only projects, in the local application data.
constexpr const char* kDefaultCacheFolder = "projectmetadata";

// A rebuild commits its entries in batches of about this many bytes.
constexpr size_t kRebuildBatchBytes = 4 << 20;

leveldb::Slice ToSlice(std::string_view text) { return {text.data(), text.size()}; }

std::string NewProjectId() {
  return boost::uuids::to_string(boost::uuids::random_generator()());
}

// Hexadecimal digits and dashes only: safe as a folder name.
bool IsUuidText(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos;
}

bool IsWritableFolder(const fs::path& folder) {
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// LevelDB's own diagnostics, in the engine's log as information lines
// rather than in a LOG file that every open would rotate inside the folder:
// they tell what the store did ("Reusing old log ..."), and a failure of
// its own reaches the caller as a status.
class LevelDBLog : public leveldb::Logger {
 public:
  void Logv(const char* format, va_list args) override {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    Log(0, "LevelDB: %.*s", static_cast<int>(line.size()), line.data());
  }
};

// Whether `folder` has a file with bytes in it other than its lock: a
// folder of emptied files holds nothing to recover. A file whose size does
// not read counts as holding some.
bool HoldsRecords(const fs::path& folder) {
  boost::system::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    boost::system::error_code sizeError;
    if (it->path().filename() != "LOCK" && fs::is_regular_file(it->status()) &&
        fs::file_size(it->path(), sizeError) > 0)
      return true;
  }
  return false;
}

// Opens the folder's database; null (a warning) when it does not open.
// `strict` refuses a folder whose log or tables fail their checksums, where
// LevelDB would otherwise skip the damaged records without a word; a
// damaged folder that is refused sets `damaged`.
leveldb::DB* OpenDatabase(const fs::path& folder, bool createIfMissing, bool strict = true,
                          bool* damaged = nullptr) {
  static LevelDBLog log;  // outlives every database
  leveldb::Options options;
  options.create_if_missing = createIfMissing;
  options.info_log = &log;
  options.paranoid_checks = strict;
  // An open that only reads must leave the folder as it was: the last log
  // and manifest are taken up again instead of being compacted into a new
  // table and a new manifest on every open. A log a failed write tore is
  // not: what was added behind the torn record would be lost.
  options.reuse_logs = MetadataLogTail::NewestLogEndsWhole(folder);
  if (!options.reuse_logs) {
    LOG_WARNING("The metadata database %s ends in a record cut short (a write that did not finish: a full disk, "
                "or a copy made while it was written); that record is dropped",
                folder.string().c_str());
  }
  // LevelDB makes the folder and its lock before it looks for a database
  // there: a folder first opened (a read-only project's cache, one beside a
  // project copied without it) is no failure to warn of.
  const bool held = createIfMissing || HoldsRecords(folder);
  leveldb::DB* db = nullptr;
  const leveldb::Status status = leveldb::DB::Open(options, folder.string(), &db);
  if (!status.ok()) {
    if (held) {
      LOG_WARNING("Could not open the metadata database %s: %s", folder.string().c_str(),
                  status.ToString().c_str());
    }
    if (damaged) *damaged = status.IsCorruption();
    return nullptr;
  }
  return db;
}

void RemoveDatabase(const fs::path& folder) {
  leveldb::DestroyDB(folder.string(), leveldb::Options());
  boost::system::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Moves a database folder that is given up to the first free name
// "<folder>.damaged", "<folder>.damaged2", ..., so that what may still be
// recovered from it by hand is left: the database started in its place
// (empty, or rebuilt from a pack that may lack a session's last writes)
// does not destroy it; a folder holding no file with bytes in it is removed.
// True when the folder is gone, moved then to `*aside` when asked for.
bool SetAside(const fs::path& folder, fs::path* moved = nullptr) {
  boost::system::error_code error;
  if (!HoldsRecords(folder)) {
    RemoveDatabase(folder);
    return true;
  }
  fs::path aside = folder.string() + ".damaged";
  for (int n = 2; fs::exists(aside, error); ++n) aside = folder.string() + ".damaged" + std::to_string(n);
  fs::rename(folder, aside, error);
  if (error) {
    LOG_ERROR("Could not keep the metadata database %s as %s: %s", folder.string().c_str(), aside.string().c_str(),
              error.message().c_str());
    return false;
  }
  LOG_WARNING("The metadata database %s does not open; keeping it as %s", folder.string().c_str(),
              aside.string().c_str());
  if (moved != nullptr) *moved = aside;
  return true;
}

std::string ReadStringRecord(leveldb::DB& db, std::string_view key) {
  std::string bytes, text;
  if (db.Get(leveldb::ReadOptions(), ToSlice(key), &bytes).ok()) DecodeStringRecord(bytes, text);
  return text;
}

bool PutStringRecord(leveldb::DB& db, std::string_view key, std::string_view text) {
  return db.Put(leveldb::WriteOptions(), ToSlice(key), EncodeStringRecord(text)).ok();
}

// Copies a pack's entries into an empty database, in batches.
bool FillFromPack(leveldb::DB& db, const fs::path& pack) {
  leveldb::WriteBatch batch;
  bool written = true;
  const bool read = MetadataPack::Read(pack, [&](std::string_view key, std::string_view value) {
    batch.Put(ToSlice(key), ToSlice(value));
    if (batch.ApproximateSize() >= kRebuildBatchBytes) {
      written = db.Write(leveldb::WriteOptions(), &batch).ok();
      batch.Clear();
    }
    return written;
  });
  return read && db.Write(leveldb::WriteOptions(), &batch).ok();
}

}  // namespace

// Walks the preference order of the header for one open.
class MetadataStore::Opener {
 public:
  Opener(const fs::path& projectFile, const MetadataOpenOptions& options)
      : m_projectFile(projectFile),
        m_options(options),
        m_paths(MetadataPackPaths::Beside(projectFile)),
        m_readOnly(options.readOnly || !IsWritableFolder(projectFile.parent_path())) {}

  std::unique_ptr<MetadataStore> Open() {
    if (!ChooseFolder()) return nullptr;
    if (MetadataFolderLock::IsHeld(m_folder)) {
      LOG_ERROR("The metadata database %s is in use by another program; it is left to it",
                m_folder.string().c_str());
      return nullptr;
    }
    if (!m_readOnly) MetadataPack::CompleteInterruptedReplace(m_paths);
    leveldb::DB* db = OpenExisting();
    if (!db) db = Rebuild(m_paths.pack);
    if (!db) db = Rebuild(m_paths.backup);
    if (!db) db = Salvage();
    if (!db) {
      m_lost = true;
      db = CreateEmpty(true);
      // Later opens find this database and must still say the metadata is lost.
      if (db) PutStringRecord(*db, kLostKey, "1");
    }
    return Finish(db);
  }

  std::unique_ptr<MetadataStore> Create() {
    if (!ChooseFolder()) return nullptr;
    std::unique_ptr<MetadataStore> store = Finish(CreateEmpty(false));
    if (store && !store->m_readOnly) store->Pack();
    return store;
  }

 private:
  bool ChooseFolder() {
    if (!m_readOnly) {
      m_folder = MetadataFolderLock::FolderBeside(m_projectFile);
      return true;
    }
    const fs::path cacheFolder = m_options.cacheFolder.empty()
                                     ? NQ::FileSystem::GetAbsolutePath(kDefaultCacheFolder,
                                                                      NQ::Location::LocalAppData)
                                     : m_options.cacheFolder;
    if (cacheFolder.empty()) {
      LOG_ERROR("Project %s is read-only and no metadata cache folder was found",
                m_projectFile.string().c_str());
      return false;
    }
    if (m_options.projectId.empty()) m_projectId = PackedProjectId();
    if (ExpectedId().empty()) {
      LOG_ERROR("Project %s is read-only and its project id is unknown",
                m_projectFile.string().c_str());
      return false;
    }
    // The id names a folder and may come from a pack made elsewhere.
    if (!IsUuidText(ExpectedId())) {
      LOG_ERROR("Project %s has the project id \"%s\", which is not a UUID",
                m_projectFile.string().c_str(), ExpectedId().c_str());
      return false;
    }
    m_folder = cacheFolder / ExpectedId();
    boost::system::error_code error;
    fs::create_directories(cacheFolder, error);
    return true;
  }

  // The id a read-only project's pack holds, for naming its cache folder.
  std::string PackedProjectId() const {
    std::string id;
    for (const fs::path& pack : {m_paths.pack, m_paths.backup}) {
      MetadataPack::Read(pack, [&](std::string_view key, std::string_view value) {
        if (key == kProjectIdKey) DecodeStringRecord(value, id);
        return true;
      });
      if (!id.empty()) break;
    }
    return id;
  }

  const std::string& ExpectedId() const {
    return m_options.projectId.empty() ? m_projectId : m_options.projectId;
  }

  leveldb::DB* OpenExisting() {
    leveldb::DB* db = OpenDatabase(m_folder, false, true, &m_damaged);
    if (!db) return nullptr;
    const std::string stored = ReadStringRecord(*db, kProjectIdKey);
    if (!stored.empty() && !ExpectedId().empty() && stored != ExpectedId()) {
      LOG_WARNING("Metadata database %s belongs to project %s, not %s; rebuilding it",
                  m_folder.string().c_str(), stored.c_str(), ExpectedId().c_str());
    } else if (const char* lost = LostFromPack(*db, stored)) {
      LOG_WARNING("Metadata database %s %s; rebuilding it from the pack", m_folder.string().c_str(), lost);
    } else {
      return db;
    }
    delete db;
    return nullptr;
  }

  // What the folder lost that a whole pack still holds (the header's
  // "behind its pack"), for the warning; null when it is not behind.
  const char* LostFromPack(leveldb::DB& db, const std::string& storedId) const {
    std::string unfinished;
    const bool marked = db.Get(leveldb::ReadOptions(), kUnfinishedKey, &unfinished).ok() &&
                        !unfinished.empty();
    if (!storedId.empty() && !marked) return nullptr;
    for (const fs::path& pack : {m_paths.pack, m_paths.backup}) {
      std::string packedId;
      bool finished = false;
      const bool read = MetadataPack::Read(pack, [&](std::string_view key, std::string_view value) {
        if (key == kProjectIdKey) DecodeStringRecord(value, packedId);
        if (key == kUnfinishedKey) finished = value.empty();
        return true;
      });
      if (!read) continue;
      if (storedId.empty() && !packedId.empty()) return "has lost its project id";
      if (marked && finished) return "has lost the end of its conversion";
      return nullptr;
    }
    return nullptr;
  }

  leveldb::DB* Rebuild(const fs::path& pack) {
    // The folder is only given up for a pack that will replace it.
    if (!MetadataPack::Verify(pack)) return nullptr;
    // A folder refused for its checksums may hold writes the pack lacks (a
    // session that ended before it was packed): it is kept aside, and put
    // back for Salvage when the rebuild fails.
    fs::path aside;
    const bool replacing = HoldsRecords(m_folder);
    if (!m_damaged) {
      RemoveDatabase(m_folder);
    } else if (!SetAside(m_folder, &aside)) {
      return nullptr;
    }
    leveldb::DB* db = OpenDatabase(m_folder, true);
    if (db && FillFromPack(*db, pack)) {
      // A read-only project's cache first made is routine; a folder beside
      // the project that has gone may have held writes its pack lacks.
      Log(m_readOnly && !replacing ? 0 : 1, "Rebuilt the metadata database %s from %s", m_folder.string().c_str(),
          pack.string().c_str());
      return db;
    }
    delete db;
    RemoveDatabase(m_folder);
    if (!aside.empty()) PutBack(aside);
    return nullptr;
  }

  void PutBack(const fs::path& aside) {
    boost::system::error_code error;
    fs::rename(aside, m_folder, error);
    if (error) {
      LOG_ERROR("Could not put the metadata database %s back from %s: %s", m_folder.string().c_str(),
                aside.string().c_str(), error.message().c_str());
    }
  }

  // A damaged folder without a whole pack to take its place is still the
  // best copy there is: what LevelDB reads of it past the damage.
  leveldb::DB* Salvage() {
    if (!m_damaged) return nullptr;
    leveldb::DB* db = OpenDatabase(m_folder, false, false);
    if (db) {
      LOG_WARNING("Metadata database %s is damaged and no pack is whole: reading what it still holds",
                  m_folder.string().c_str());
    }
    return db;
  }

  // A new project's empty database, or with `lost` one started in place of
  // a folder nothing could be read from (which is kept aside).
  leveldb::DB* CreateEmpty(bool lost) {
    if (!lost) {
      RemoveDatabase(m_folder);
    } else if (!SetAside(m_folder)) {
      return nullptr;
    }
    leveldb::DB* db = OpenDatabase(m_folder, true);
    if (!db) return nullptr;
    if (lost) {
      LOG_WARNING("No usable metadata for %s; starting with an empty database",
                  m_projectFile.string().c_str());
    }
    const std::string directoryKey = std::string(kDirectoryPrefix) + kDefaultExperiment;
    if (!PutStringRecord(*db, kCurrentExperimentKey, kDefaultExperiment) ||
        !PutStringRecord(*db, directoryKey, kDefaultExperiment)) {
      LOG_ERROR("Could not write the metadata database %s", m_folder.string().c_str());
      delete db;
      return nullptr;
    }
    return db;
  }

  // Makes sure the database carries the project's id and wraps it.
  std::unique_ptr<MetadataStore> Finish(leveldb::DB* db) {
    if (!db) {
      LOG_ERROR("Could not open the metadata of %s", m_projectFile.string().c_str());
      return nullptr;
    }
    std::string id = ExpectedId();
    if (id.empty()) id = ReadStringRecord(*db, kProjectIdKey);
    if (id.empty()) id = NewProjectId();
    m_lost = !ReadStringRecord(*db, kLostKey).empty();
    // A lost database is not worth a pack over the damaged ones by itself.
    const bool changed = ReadStringRecord(*db, kProjectIdKey) != id && !m_lost;
    if (ReadStringRecord(*db, kProjectIdKey) != id) PutStringRecord(*db, kProjectIdKey, id);
    return std::unique_ptr<MetadataStore>(
        new MetadataStore(db, m_projectFile, m_folder, id, m_readOnly, m_lost, changed));
  }

  const fs::path m_projectFile;
  const MetadataOpenOptions m_options;
  const MetadataPackPaths m_paths;
  const bool m_readOnly;
  fs::path m_folder;
  // The id read from a read-only project's pack.
  std::string m_projectId;
  bool m_lost = false;
  // The folder was refused for failing its checksums.
  bool m_damaged = false;
};

std::unique_ptr<MetadataStore> MetadataStore::Open(const fs::path& projectFile,
                                                   const MetadataOpenOptions& options) {
  return Opener(projectFile, options).Open();
}

std::unique_ptr<MetadataStore> MetadataStore::Create(const fs::path& projectFile,
                                                     const MetadataOpenOptions& options) {
  return Opener(projectFile, options).Create();
}

MetadataStore::MetadataStore(leveldb::DB* db, fs::path projectFile, fs::path folder,
                             std::string projectId, bool readOnly, bool lost, bool changed)
    : m_db(db),
      m_projectFile(std::move(projectFile)),
      m_folder(std::move(folder)),
      m_projectId(std::move(projectId)),
      m_readOnly(readOnly),
      m_lost(lost),
      m_changed(changed) {}

MetadataStore::~MetadataStore() {
  if (!m_readOnly && m_changed) Pack();
}

bool MetadataStore::Get(std::string_view key, std::string& value) const {
  value.clear();
  if (m_db->Get(leveldb::ReadOptions(), ToSlice(key), &value).ok()) return true;
  value.clear();
  return false;
}

bool MetadataStore::Put(std::string_view key, std::string_view value) {
  const leveldb::Status status = m_db->Put(leveldb::WriteOptions(), ToSlice(key), ToSlice(value));
  m_changed = true;
  if (!status.ok()) LOG_ERROR("Metadata write failed: %s", status.ToString().c_str());
  return status.ok();
}

bool MetadataStore::Delete(std::string_view key) {
  const leveldb::Status status = m_db->Delete(leveldb::WriteOptions(), ToSlice(key));
  m_changed = true;
  if (!status.ok()) LOG_ERROR("Metadata delete failed: %s", status.ToString().c_str());
  return status.ok();
}

bool MetadataStore::DeleteWithPrefix(std::string_view prefix) {
  leveldb::WriteBatch batch;
  std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(leveldb::ReadOptions()));
  for (it->Seek(ToSlice(prefix)); it->Valid() && it->key().starts_with(ToSlice(prefix));
       it->Next()) {
    batch.Delete(it->key());
  }
  const leveldb::Status status = m_db->Write(leveldb::WriteOptions(), &batch);
  m_changed = true;
  if (!status.ok()) LOG_ERROR("Metadata delete failed: %s", status.ToString().c_str());
  return status.ok();
}

bool MetadataStore::Apply(const std::vector<Change>& changes) {
  leveldb::WriteBatch batch;
  for (const Change& change : changes) {
    if (change.value) {
      batch.Put(ToSlice(change.key), ToSlice(*change.value));
    } else if (!change.prefix) {
      batch.Delete(ToSlice(change.key));
    } else {
      // The keys stored now: puts of the batch after it follow it in order.
      std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(leveldb::ReadOptions()));
      for (it->Seek(ToSlice(change.key)); it->Valid() && it->key().starts_with(ToSlice(change.key)); it->Next()) {
        batch.Delete(it->key());
      }
    }
  }
  const leveldb::Status status = m_db->Write(leveldb::WriteOptions(), &batch);
  // A failed batch changed nothing: no pack is due for it.
  if (status.ok()) m_changed = true;
  if (!status.ok()) LOG_ERROR("Metadata write of %zu changes failed: %s", changes.size(), status.ToString().c_str());
  return status.ok();
}

void MetadataStore::Compact() { m_db->CompactRange(nullptr, nullptr); }

bool MetadataStore::Pack() {
  if (m_readOnly) return false;
  std::lock_guard<std::mutex> lock(m_packMutex);
  // Changes after the snapshot are packed by a later pack.
  m_changed = false;
  const leveldb::Snapshot* snapshot = m_db->GetSnapshot();
  leveldb::ReadOptions options;
  options.snapshot = snapshot;
  options.fill_cache = false;
  uint64_t count = 0;
  {
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(options));
    for (it->SeekToFirst(); it->Valid(); it->Next()) ++count;
  }
  const bool packed = MetadataPack::Replace(
      MetadataPackPaths::Beside(m_projectFile), count,
      [&](const MetadataPack::EntryVisitor& visit) {
        std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(options));
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
          visit({it->key().data(), it->key().size()}, {it->value().data(), it->value().size()});
        }
      });
  m_db->ReleaseSnapshot(snapshot);
  if (!packed) m_changed = true;
  return packed;
}

std::unique_ptr<leveldb::Iterator> MetadataStore::NewIterator() const {
  return std::unique_ptr<leveldb::Iterator>(m_db->NewIterator(leveldb::ReadOptions()));
}

const std::string& MetadataStore::GetProjectId() const { return m_projectId; }
const fs::path& MetadataStore::GetFolder() const { return m_folder; }
bool MetadataStore::IsReadOnly() const { return m_readOnly; }

}  // namespace ProjectIO
