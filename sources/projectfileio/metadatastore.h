#pragma once
// One project's metadata database: a LevelDB folder "<stem>_metadata/"
// beside the project file, recovered from the packed metadata file when the
// folder is missing, unusable or belongs to another project, and packed
// again when the store closes (and on request).
//
// Opening, in order of preference:
//   1. the folder, when it opens with its checksums holding, its
//      "::projectId" is the expected id (a folder without an id is adopted
//      unless a pack holds one) and it is not behind the pack (below);
//   2. a folder rebuilt from "<stem>.vqm" (checksum verified), then from
//      "<stem>.bak";
//   3. a folder that failed its checksums, read for what LevelDB still
//      reads of it (logged as a warning);
//   4. an empty folder holding "currentExp" = "default" and the experiment
//      "default" (logged as a warning): the metadata is lost, which the
//      database remembers under kLostKey (WasLost). A folder that was there
//      is kept as "<stem>_metadata.damaged" (".damaged2", ...), not removed.
// A folder is behind its pack when it lacks the id a pack holds, or when it
// still marks its writer unfinished (kUnfinishedKey not empty) while the
// pack marks it finished: the pack was written from the folder's entries,
// so the folder lost its last writes (a log cut short or emptied, as a
// crash or a failing disk leaves it) and is rebuilt from the pack (logged
// as a warning) rather than packed over the only whole copy.
// A project whose folder cannot be written keeps its database in the cache
// folder given with the options (by default "projectmetadata" in the local
// application-data folder), in a folder named by the project id, and is
// never packed beside the project.
//
// The pack is written again only when the metadata changed (a write or a
// deletion, or an id given to a database that had none), so that opening
// a project to read it leaves its pack alone; a pack that fails its
// checksum is set aside before a new one is written (MetadataPack::Replace).
//
// Threads: every operation may be called from any thread; LevelDB
// serialises writes itself and packs are serialised by m_packMutex. At most
// one store per folder may exist in the process (LevelDB locks the folder):
// callers reach stores through MetadataRegistry. The destructor packs, so
// the last owner should let go on a thread that may block on disk I/O.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace leveldb {
class DB;
class Iterator;
}  // namespace leveldb

namespace ProjectIO {

struct MetadataOpenOptions {
  // The project's UUID. Empty: accept the id the folder or the pack holds
  // (a new one is made when neither has one).
  std::string projectId;
  // Treat the project's folder as not writable even when it is.
  bool readOnly = false;
  // Where databases of read-only projects live (the engine passes its local
  // application-data folder). Required for read-only projects only.
  boost::filesystem::path cacheFolder;
};

class MetadataStore {
 public:
  // Keys the store writes itself.
  static constexpr const char* kProjectIdKey = "::projectId";
  static constexpr const char* kCurrentExperimentKey = "currentExp";
  static constexpr const char* kDirectoryPrefix = "::dirs::";
  static constexpr const char* kDefaultExperiment = "default";
  // Set in a database started empty because the metadata was lost.
  static constexpr const char* kLostKey = "::metadataLost";
  // Not empty while the database's writer (a conversion) has not finished.
  static constexpr const char* kUnfinishedKey = "conversionInProgress";

  // Opens (or recovers) the database of `projectFile`; null when no
  // database could be had (logged).
  static std::unique_ptr<MetadataStore> Open(const boost::filesystem::path& projectFile,
                                             const MetadataOpenOptions& options);
  // Starts a new project's database, discarding any folder already there,
  // and packs it at once. Null on failure (logged).
  static std::unique_ptr<MetadataStore> Create(const boost::filesystem::path& projectFile,
                                               const MetadataOpenOptions& options);
  // Packs (unless read-only or unchanged) and closes.
  ~MetadataStore();
  MetadataStore(const MetadataStore&) = delete;
  MetadataStore& operator=(const MetadataStore&) = delete;

  // True when the key exists; its bytes go to `value`. Missing: false,
  // `value` emptied.
  bool Get(std::string_view key, std::string& value) const;
  bool Put(std::string_view key, std::string_view value);
  // Deleting a missing key succeeds.
  bool Delete(std::string_view key);
  // Deletes every key starting with `prefix` in one atomic batch.
  bool DeleteWithPrefix(std::string_view prefix);
  // One change of a batch: a put of `value`, or without a value the
  // deletion of `key`, or with `prefix` of every key starting with it.
  struct Change {
    std::string key;
    std::optional<std::string> value;
    bool prefix = false;
  };
  // Makes the changes, in order, in one atomic write: all of them, or none
  // when the write fails (logged).
  bool Apply(const std::vector<Change>& changes);
  void Compact();
  // Writes the packed metadata file now from a consistent snapshot. False
  // when read-only or when writing failed (the old pack then stays).
  bool Pack();
  // A new iterator over the live database; the caller owns it and must
  // drop it before the store goes.
  std::unique_ptr<leveldb::Iterator> NewIterator() const;

  const std::string& GetProjectId() const;
  const boost::filesystem::path& GetFolder() const;
  bool IsReadOnly() const;
  // The database was started empty because neither the folder nor a pack
  // could be used (at this open or an earlier one).
  bool WasLost() const { return m_lost; }

 private:
  class Opener;

  MetadataStore(leveldb::DB* db, boost::filesystem::path projectFile,
                boost::filesystem::path folder, std::string projectId, bool readOnly, bool lost,
                bool changed);

  // Fixed at construction.
  const std::unique_ptr<leveldb::DB> m_db;
  const boost::filesystem::path m_projectFile;
  const boost::filesystem::path m_folder;
  const std::string m_projectId;
  const bool m_readOnly;
  const bool m_lost;
  // Set by every change, cleared by a pack that began after it.
  std::atomic<bool> m_changed;
  // Held while a pack is written, so that two packs never share the
  // temporary file.
  std::mutex m_packMutex;
};

}  // namespace ProjectIO
