/*
 * Serves a project's blocks from a cache that loader tasks or calling threads fill, and carries a
 * conversion from its temporary file to the opened result. File reads pass through Read, which
 * holds m_reading shared, while Close and FinishConversion take it exclusively before they close
 * the reader. m_state becomes valid or converting only once the reader is ready, and closed before
 * it is torn down. Cached reads reserve a block's memory first, and the reserver makes room by
 * calling EvictOne.
 */
#include "projectfileio/standardproject.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectsignature.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

uint64_t StandardProject::DefaultCacheSize() {
  // Half of 6 GiB is capped to 2 GiB, while 1 GiB usable gives 512 MiB. The lower bound keeps the
  // limit above 0.
  return std::max<uint64_t>(1, std::min<uint64_t>(MemoryBudget::UsableBytes() / 2, 2ULL << 30));
}

StandardProject::StandardProject(NQ::Storage& storage, BufferPool::Allocate allocateBlock)
    : m_storage(storage),
      m_reader(storage, std::move(allocateBlock)),
      m_reserver({}, [this] { EvictOne(); }),
      m_loader(std::make_unique<TaskManager>()) {
  // Loader workers ("Project IO"): one per hardware thread but one.
  m_reserver.SetLimit(DefaultCacheSize());
}

// Loader tasks hold `this`, so they must be stopped before any member goes.
StandardProject::~StandardProject() { Close(); }

boost::filesystem::path StandardProject::WritingPath(const boost::filesystem::path& dataFile) {
  return dataFile.string() + ".tmp";
}

bool StandardProject::Open(const boost::filesystem::path& path, DBAccessor db,
                           const std::vector<std::string>& trustedKeys) {
  m_path = path;
  m_db = std::move(db);
  if (!m_reader.Open(path)) {
    m_error = m_reader.GetError();
    return false;
  }
  // The check reads through m_reader, so the file has to be open by now; a refusal closes it
  // again.
  if (m_reader.GetHeader().IsSigned() && !ProjectSignature::Verify(m_reader, trustedKeys)) {
    m_error = "Project signature is invalid";
    LOG_ERROR("Project signature is invalid: \"%s\".", path.string().c_str());
    m_reader.Close();
    return false;
  }
  // Built before the state turns valid, because IsEmptyAncestor consults it as soon as it does.
  m_emptyAncestors = EmptyAncestors(m_reader.GetIndex(), m_reader.GetHeader().TreeK());
  m_state = kValid;
  return true;
}

void StandardProject::AttachMetadata(DBAccessor db) { m_db = std::move(db); }

bool StandardProject::BeginConversion(const boost::filesystem::path& path,
                                      const Format::FileHeader& header, DBAccessor db) {
  m_path = path;
  m_db = std::move(db);
  m_writer = std::make_unique<BlockWriter>(m_storage);
  const boost::filesystem::path writing = WritingPath(path);
  // The reader opens the file the writer has just created, which is what makes finished blocks
  // readable during the conversion. On failure m_path stays set, so AbandonConversion can still
  // find the file to remove.
  if (!m_writer->Create(writing, header) || !m_reader.OpenWhileWriting(writing)) {
    m_error = "the project file could not be created";
    m_writer.reset();
    return false;
  }
  m_state = kConverting;
  return true;
}

bool StandardProject::FinishConversion() {
  if (m_state != kConverting) return false;
  // Queued loads look up record offsets in m_writer, so they finish before the writer completes
  // the file and is destroyed.
  m_loader->WaitForAll();
  const bool finished = m_writer->Finish();
  m_state = kClosed;
  DropCache();
  {
    // The closed state turns new reads away; this lock waits for those already inside Read, which
    // may be using the writer or the reader.
    std::unique_lock<std::shared_mutex> noReads(m_reading);
    m_writer.reset();
    m_reader.Close();
  }
  if (!finished) {
    m_error = "the index could not be written";
    return false;
  }
  // Writer and reader have both let go of the temporary file by now. After the rename it is opened
  // again under its final name, like any other project.
  if (!m_storage.ReplaceFile(WritingPath(m_path), m_path)) {
    m_error = "the finished file could not replace " + m_path.filename().string() + ": " +
              NQ::Storage::LastError();
    LOG_ERROR("Finishing the project file %s failed: %s", m_path.string().c_str(),
              m_error.c_str());
    return false;
  }
  if (!m_reader.Open(m_path)) {
    m_error = m_reader.GetError();
    return false;
  }
  m_emptyAncestors = EmptyAncestors(m_reader.GetIndex(), m_reader.GetHeader().TreeK());
  m_state = kValid;
  return true;
}

void StandardProject::AbandonConversion() {
  if (m_state == kValid) return;
  // Close comes first, since it stops the loader tasks and waits for reads that may still use
  // m_writer.
  Close();
  m_writer.reset();
  if (!m_path.empty()) m_storage.Remove(WritingPath(m_path));
}

void StandardProject::Close() {
  // Set before anything is stopped, so that queued tasks return without reading and new calls to
  // Read get an invalid raster.
  m_state = kClosed;
  // A loader waiting for room in a full cache would keep Stop waiting: lift
  // the limit so that it returns, sees the closed state and drops its read.
  m_reserver.SetLimit(std::numeric_limits<uint64_t>::max());
  m_loader->Stop();
  DropCache();
  std::unique_lock<std::shared_mutex> noReads(m_reading);
  m_reader.Close();
}

void StandardProject::DropCache() {
  // Released here, outside the cache's lock.
  std::vector<Raster> dropped = m_cache.TakeAll();
}

ProjectLayout StandardProject::GetLayout() const {
  const Format::FileHeader& header = m_writer ? m_writer->GetHeader() : m_reader.GetHeader();
  if (m_state == kClosed) return ProjectLayout{};
  ProjectLayout layout;
  layout.blockSize = header.blockSize;
  layout.treeK = header.TreeK();
  layout.pyramidHeight = header.pyramidHeight;
  layout.frames = header.frames;
  layout.channels = static_cast<Channels>(header.channels);
  layout.dataType = static_cast<DataType>(header.dataType);
  layout.unpaddedSize = header.unpaddedSize;
  layout.isSigned = header.IsSigned();
  return layout;
}

Raster StandardProject::Read(int frame, int64_t node, const MemoryReservation& reservation,
                             bool* memoryShort) const {
  // Locked before the state is checked: otherwise Close could shut the reader between the check
  // and the read.
  std::shared_lock<std::shared_mutex> reading(m_reading);
  if (m_state == kClosed) return Raster();
  const ProjectLayout layout = GetLayout();
  if (frame < 0 || frame >= layout.frames || node < 0 ||
      static_cast<uint64_t>(node) >=
          PyramidNumbering::NodesPerFrame(layout.treeK, layout.pyramidHeight)) {
    LOG_ERROR("Block %lld of frame %d is outside the project.", static_cast<long long>(node), frame);
    return Raster();
  }
  if (m_state == kConverting) {
    // During a conversion the record's place comes from the writer, which knows the blocks written
    // so far.
    return m_reader.ReadBlockAt(m_writer->GetRecordOffset(frame, node), frame, node, reservation,
                                memoryShort);
  }
  return m_reader.ReadBlock(frame, node, reservation, memoryShort);
}

Raster StandardProject::Cache(int frame, int64_t node, const Raster& raster) {
  Raster replaced;  // released after the cache's lock
  return m_cache.Insert(BlockCache::Key(frame, node), raster, replaced);
}

Raster StandardProject::GetBlock(int frame, int64_t node, bool queue,
                                 std::function<bool()> stillWanted) {
  const uint64_t key = BlockCache::Key(frame, node);
  Raster cached;
  if (m_cache.Find(key, cached)) return cached;
  // The task is added only when MarkPending returns true. From then on Load owns the mark and
  // clears it on every path that caches nothing, so that the block can be requested again.
  if (queue && m_cache.MarkPending(key)) {
    m_loader->AddTask([this, frame, node, wanted = std::move(stillWanted)] {
      Load(frame, node, wanted);
    });
  }
  return Raster();
}

void StandardProject::Load(int frame, int64_t node, const std::function<bool()>& stillWanted) {
  const uint64_t key = BlockCache::Key(frame, node);
  // An empty `stillWanted` means the block is wanted unconditionally. The check runs before memory
  // is reserved, so an outdated request costs no room in the cache.
  if (m_state == kClosed || (stillWanted && !stillWanted())) {
    m_cache.ClearPending(key);
    return;
  }
  if (!ReadIntoCache(frame, node, m_reserver.Reserve(m_reader.GetBlockBytes())).Valid()) m_cache.ClearPending(key);
}

Raster StandardProject::ReadIntoCache(int frame, int64_t node, const MemoryReservation& reservation) {
  // The state is checked again because the wait for a reservation may have ended only through
  // Close lifting the limit.
  if (!reservation.IsInitialized() || m_state == kClosed) return Raster();
  bool memoryShort = false;
  // An invalid result counts as damage only while the project is open: Close makes Read return an
  // invalid raster for an intact block too.
  const Raster raster = Read(frame, node, reservation, &memoryShort);
  // A block memory was short for is asked for again later, as one whose
  // reservation could not be had; a damaged one is not read again.
  if (!raster.Valid() && !memoryShort && m_state != kClosed) m_cache.MarkDamaged(BlockCache::Key(frame, node));
  if (!raster.Valid()) return Raster();
  return Cache(frame, node, raster);
}

Raster StandardProject::GetBlockNow(int frame, int64_t node) {
  Raster cached;
  if (m_cache.Find(BlockCache::Key(frame, node), cached)) return cached;
  // A block known to be damaged is refused here, so repeated calls do not read it from the file
  // again.
  if (m_state == kClosed || IsBlockDamaged(frame, node)) return Raster();
  // A caller holding blocks of its own may be what a wait for room waits
  // on: without room now the block is left to the loader.
  return ReadIntoCache(frame, node, m_reserver.ReserveNow(m_reader.GetBlockBytes()));
}

Raster StandardProject::GetBlockSynchronous(int frame, int64_t node, MemoryReservation reservation,
                                            bool keepInCache) {
  // A larger reservation is accepted; a smaller one is refused before the file is touched.
  if (reservation.GetSize() < m_reader.GetBlockBytes()) {
    LOG_ERROR("A reservation of %llu bytes cannot hold block %lld of %llu bytes.",
              static_cast<unsigned long long>(reservation.GetSize()), static_cast<long long>(node),
              static_cast<unsigned long long>(m_reader.GetBlockBytes()));
    return Raster();
  }
  // No `memoryShort` is passed and a failure marks nothing as damaged, unlike in ReadIntoCache.
  const Raster raster = Read(frame, node, reservation);
  // The caller holds the block it gets: the cache hands back a pinned copy.
  if (raster.Valid() && keepInCache) return Cache(frame, node, raster);
  return raster;
}

bool StandardProject::DoesBlockExist(int frame, int64_t node) const {
  // A record offset of 0 means that the block has no record, both in the writer and in the index.
  if (m_state == kConverting) return m_writer->GetRecordOffset(frame, node) != 0;
  return m_state == kValid && m_reader.GetIndex().RecordOffset(frame, node) != 0;
}

bool StandardProject::IsEmptyAncestor(int frame, int64_t node) const {
  return m_state == kValid && m_emptyAncestors.Contains(frame, node);
}

bool StandardProject::IsBlockDamaged(int frame, int64_t node) const {
  // Damage has two sources: blocks the reader reports as lost, and blocks that ReadIntoCache
  // marked in the cache after a failed read.
  if (m_state == kValid && m_reader.IsBlockLost(frame, node)) return true;
  return m_cache.IsDamaged(BlockCache::Key(frame, node));
}

void StandardProject::EvictOne() {
  Raster victim;  // its reservation is released when this returns, outside the cache's lock
  m_cache.TakeLeastRecentlyUsed(victim);
}

}  // namespace ProjectIO
