#pragma once
// A project whose loader is driven by the test: GetBlock queues a read (once
// per block while pending) and Deliver runs the queued reads in order,
// calling each still-wanted check first, as the project's loader threads
// would. Blocks are zero rasters of the layout's type, one per node for
// every time point. Nodes can be made absent (the file holds no block:
// like the standard project, a read of one is queued and yields zeros) or
// damaged, in every time point or in one. Read blocks are kept within the
// cache size (SetCacheSize), the oldest read dropped first.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "projectfileio/iprojectimpl.h"
#include "projectfileio/project.h"

namespace testing_support {

class FakeStreamingProject : public ProjectIO::IProjectImpl {
 public:
  explicit FakeStreamingProject(const ProjectIO::ProjectLayout& layout);
  // A layout of `k`, height `h`, 8-bit one-channel blocks of `block`^3.
  static ProjectIO::ProjectLayout Layout(int k, int height, int block, int frames = 1);

  // Runs every queued read: true from its check caches the block. Returns
  // the nodes read.
  std::vector<int64_t> Deliver();
  // Every node queued so far, in queueing order.
  const std::vector<int64_t>& Queued() const { return m_queuedLog; }
  void ClearLog() { m_queuedLog.clear(); }
  size_t PendingCount() const { return m_pending.size(); }
  // Drops the queued reads without running their checks.
  void DropPending() {
    m_pending.clear();
    m_pendingNodes.clear();
  }
  // Drops every block read so far, as a RAM budget too small to keep them
  // would: the next GetBlock of any of them queues a read again.
  void ForgetCached() {
    m_cached.clear();
    m_cachedOrder.clear();
  }
  // Where the data file would lie (none by default): the driver keeps a
  // mask file beside it.
  void SetDataPath(const boost::filesystem::path& path) { m_dataPath = path; }
  static constexpr int kEveryFrame = -1;
  void SetAbsent(int64_t node, int frame = kEveryFrame) { m_absent.emplace(frame, node); }
  void SetDamaged(int64_t node, int frame = kEveryFrame) { m_damaged.emplace(frame, node); }
  // Absent, with a block stored below it (a file converted without its
  // all-zero parents).
  void SetEmptyAncestor(int64_t node, int frame = kEveryFrame) {
    SetAbsent(node, frame);
    m_emptyAncestors.emplace(frame, node);
  }
  void Cache(int64_t node);
  // The node's block is `raster`, read at once from then on (while the
  // cache size keeps it).
  void Cache(int64_t node, Raster raster);
  // Runs the queued checks only (as a loader would before reading); their
  // answers, in order.
  std::vector<bool> RunChecks();

  ProjectIO::ProjectLayout GetLayout() const override { return m_layout; }
  boost::filesystem::path GetPathToVqgFile() const override { return m_dataPath; }
  bool IsValid() const override { return true; }
  bool IsConverting() const override { return false; }
  Raster GetBlock(int frame, int64_t node, bool queue, std::function<bool()> stillWanted) override;
  Raster GetBlockSynchronous(int, int64_t, MemoryReservation, bool) override { return Raster(); }
  bool DoesBlockExist(int frame, int64_t node) const override { return !Holds(m_absent, frame, node); }
  bool IsBlockDamaged(int frame, int64_t node) const override { return Holds(m_damaged, frame, node); }
  bool IsEmptyAncestor(int frame, int64_t node) const override { return Holds(m_emptyAncestors, frame, node); }
  MemoryReserver GetReserver() const override { return m_reserver; }
  uint64_t GetCacheSize() const override;
  uint64_t GetMaxCacheSize() const override { return m_limit; }
  void SetCacheSize(uint64_t bytes) override {
    m_limit = bytes;
    Trim();
  }
  // No database unless the test gives one (its metadata keys).
  ProjectIO::DBAccessor GetDBAccessor() const override { return m_db; }
  void SetDBAccessor(ProjectIO::DBAccessor db) { m_db = std::move(db); }
  void Close() override {}

 private:
  using FrameNodes = std::set<std::pair<int, int64_t>>;
  struct PendingRead {
    int frame;
    int64_t node;
    std::function<bool()> stillWanted;
  };

  static bool Holds(const FrameNodes& set, int frame, int64_t node) {
    return set.count({kEveryFrame, node}) != 0 || set.count({frame, node}) != 0;
  }
  Raster Block() const;
  uint64_t BlockBytes() const;
  // Drops the oldest reads until the cache size holds the rest.
  void Trim();

  ProjectIO::ProjectLayout m_layout;
  MemoryReserver m_reserver;
  ProjectIO::DBAccessor m_db;
  uint64_t m_limit = 64ull << 20;
  std::vector<PendingRead> m_pending;
  std::set<int64_t> m_pendingNodes;
  std::map<int64_t, Raster> m_cached;
  std::deque<int64_t> m_cachedOrder;  // the keys of m_cached, oldest first
  std::vector<int64_t> m_queuedLog;
  FrameNodes m_absent;
  FrameNodes m_damaged;
  FrameNodes m_emptyAncestors;
  boost::filesystem::path m_dataPath;
};

}  // namespace testing_support
