#pragma once
// The standard project: a ".vqg" data file (projectfileformat.h) read
// through ProjectFileReader, its blocks cached in a BlockCache within the
// budget of the project's MemoryReserver, loaded by the project's own
// loader pool ("Project IO"), with the metadata database beside it.
//
// States: closed (after a failed open or Close), converting (a conversion
// writes the file through GetWriter; blocks written so far can be read),
// valid (opened for reading).
//
// A conversion writes "<data file>.tmp" (WritingPath) and renames it over
// the data file only once it is finished and synced, so an older project
// of that name stays as it was until then, and whatever stops the
// conversion leaves no data file that is not finished. Files go through
// the storage given at construction (the current one by default).
//
// Threads: every IProjectImpl operation from any thread. BeginConversion,
// FinishConversion and Open by the owner, with no reads running. The
// stillWanted checks run on the loader threads.
// Lock order: reserver lock, then cache lock (freeMemory evicts under the
// reserver's lock during SetLimit); rasters leave the cache before their
// reservations are released.
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "projectfileio/blockcache.h"
#include "projectfileio/blockwriter.h"
#include "projectfileio/emptyancestors.h"
#include "projectfileio/iprojectimpl.h"
#include "projectfileio/projectfilereader.h"
#include "taskmanager/taskmanager.h"

namespace ProjectIO {

class StandardProject : public IProjectImpl {
 public:
  // Default cache limit: half the memory the process can use (the RAM, or
  // less under an address-space cap), at most 2 GiB.
  static uint64_t DefaultCacheSize();

  // The storage must outlive the project; decoded blocks take their memory
  // from `allocateBlock` (as ProjectFileReader's).
  explicit StandardProject(NQ::Storage& storage = NQ::Storage::Current(),
                           BufferPool::Allocate allocateBlock = {});
  ~StandardProject() override;
  StandardProject(const StandardProject&) = delete;
  StandardProject& operator=(const StandardProject&) = delete;

  // The file a conversion into `dataFile` writes until it is finished.
  static boost::filesystem::path WritingPath(const boost::filesystem::path& dataFile);

  // Opens the data file; a signed file must carry a valid signature from an
  // accepted key: one of `trustedKeys` when it lists any. False, logged,
  // with GetError set, when the file is refused.
  bool Open(const boost::filesystem::path& path, DBAccessor db,
            const std::vector<std::string>& trustedKeys = {});
  // Gives an opened project its metadata (OpenProject opens the data file
  // first, so that a file that is no project gets no metadata beside it).
  // By the owner, before the project is shared.
  void AttachMetadata(DBAccessor db);
  // Creates the file WritingPath(path) and writes its header; the project
  // is converting until FinishConversion.
  bool BeginConversion(const boost::filesystem::path& path, const Format::FileHeader& header,
                       DBAccessor db);
  // Valid only while converting.
  BlockWriter& GetWriter() { return *m_writer; }
  // Writes the index, syncs, renames the file over the data file, syncs the
  // folder and opens the data file for reading; valid on success. False,
  // logged, with GetError set, when a step fails: up to the rename the
  // data file stays as it was; when only the folder sync failed the new
  // file is in place but the project stays closed.
  bool FinishConversion();
  // Stops a conversion that will not finish: closes the project and
  // removes the file being written. The data file is left alone, and so is
  // a project open for reading (no conversion of it runs).
  void AbandonConversion();
  const std::string& GetError() const { return m_error; }
  bool WasRecovered() const { return m_reader.WasRecovered(); }
  const ProjectFileReader& GetReader() const { return m_reader; }
  size_t GetCachedBlockCount() const { return m_cache.GetCount(); }

  ProjectLayout GetLayout() const override;
  boost::filesystem::path GetPathToVqgFile() const override { return m_path; }
  bool IsValid() const override { return m_state == kValid; }
  bool IsConverting() const override { return m_state == kConverting; }
  Raster GetBlock(int frame, int64_t node, bool queue, std::function<bool()> stillWanted) override;
  Raster GetBlockNow(int frame, int64_t node) override;
  Raster GetBlockSynchronous(int frame, int64_t node, MemoryReservation reservation,
                             bool keepInCache) override;
  bool DoesBlockExist(int frame, int64_t node) const override;
  bool IsEmptyAncestor(int frame, int64_t node) const override;
  bool IsBlockDamaged(int frame, int64_t node) const override;
  MemoryReserver GetReserver() const override { return m_reserver; }
  uint64_t GetCacheSize() const override { return m_reserver.GetUsed(); }
  uint64_t GetMaxCacheSize() const override { return m_reserver.GetLimit(); }
  void SetCacheSize(uint64_t bytes) override { m_reserver.SetLimit(bytes); }
  DBAccessor GetDBAccessor() const override { return m_db; }
  void Close() override;

 private:
  enum State : int { kClosed = 0, kConverting = 1, kValid = 2 };

  void Load(int frame, int64_t node, const std::function<bool()>& stillWanted);
  // Reads the block into the cache in `reservation` (none: nothing is
  // read) as the loader does: a failed read that memory was not short for
  // marks it damaged. The cached copy, pinned, or an invalid raster.
  Raster ReadIntoCache(int frame, int64_t node, const MemoryReservation& reservation);
  // As ProjectFileReader::ReadBlock.
  Raster Read(int frame, int64_t node, const MemoryReservation& reservation,
              bool* memoryShort = nullptr) const;
  // Caches the block; returns the cached copy, pinned while the caller holds it.
  Raster Cache(int frame, int64_t node, const Raster& raster);
  // freeMemory of the reserver: drops one unheld block.
  void EvictOne();
  void DropCache();

  NQ::Storage& m_storage;             // fixed
  boost::filesystem::path m_path;    // fixed once opened
  DBAccessor m_db;                   // shares its own lock
  ProjectFileReader m_reader;        // read-only after Open
  EmptyAncestors m_emptyAncestors;   // of m_reader's index; fixed once opened
  std::unique_ptr<BlockWriter> m_writer;  // while converting; locks itself
  std::atomic<int> m_state{kClosed};
  // Held shared by every read of the file, whole while the file or the
  // writer goes (Close, a finished conversion): a read on a caller's thread
  // (GetBlockNow, GetBlockSynchronous) is not stopped with the loader.
  mutable std::shared_mutex m_reading;
  std::string m_error;               // owner only
  BlockCache m_cache;                // locks itself
  MemoryReserver m_reserver;         // locks itself
  // Declared last: destroyed (and its workers joined) first.
  std::unique_ptr<TaskManager> m_loader;
};

}  // namespace ProjectIO
