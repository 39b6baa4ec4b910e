#pragma once
// StreamingCache: the GL-free bookkeeping of the octree driver's streaming:
// one BlockState per node (blockstate.h), the use stamps and the resident
// list that order eviction, the three budgets (loader slots, RAM bytes,
// texture bytes), and the still-wanted checks that the project's loader
// threads run for queued requests.
//
// Ranking: a block not used by the current update (stamped since
// BeginUpdate) is kRecent and goes first, least recently used first; a
// block the update used ranks as the owner's ranker says (blockstate.h).
// MakeRoomFor a block of some rank evicts kRecent blocks, then used ones of
// lower rank, lowest first, and nothing else: nothing is evicted for a
// block of lower rank, and a view that wants more than the budget keeps its
// best-ranked blocks. CanAdmit asks the same question without evicting, so
// that a block which could not be made room for is never read at all. The
// owner's trim (TakeLowestRankedExcept while the texture budget is
// exceeded) follows the same order.
//
// Requests and the loader: every check handed out holds a ticket; the
// number of live tickets is the number of requests in flight (a check the
// project does not queue is dropped at once, ending its ticket). The check
// reads the view snapshot last published (PublishView) and, once the cache
// is Reset again or destroyed, answers no: a request still queued then sees
// a dead token and is dropped before any disk access. Tickets share the
// node-state table with the cache, so a check running late never touches
// freed memory.
//
// Threads: the owner's thread (the render thread) for everything but the
// checks, which any thread may run. Node states are atomics because checks
// move Queued nodes to Loading or back to Unrequested; the rest is the
// owner's.
//
// Cost: every update touches every node it walks, and an update under a
// tight budget evicts once per upload, so Touch, AddResident and the Take*
// calls are O(1) (the resident list is kept in use order as stamps are
// handed out, never re-sorted). Ranks are asked for only once an update
// needs to evict a block it used: then once per used resident block (they
// sit together at the end of the use order), kept in a heap for the rest
// of the update.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "foundation/voxels/streaming/blockstate.h"
#include "foundation/voxels/streaming/octreebox.h"
#include "foundation/voxels/streaming/streamingbudget.h"
#include "foundation/voxels/streaming/streamingview.h"

class StreamingCache {
 public:
  static constexpr int64_t kNeverUsed = INT64_MAX;

  StreamingCache();
  ~StreamingCache();
  StreamingCache(const StreamingCache&) = delete;
  StreamingCache& operator=(const StreamingCache&) = delete;

  // Forgets everything: every node Unrequested and never used, nothing
  // resident, budgets emptied (limits kept), checks handed out before
  // answer no from now on.
  void Reset(int64_t nodeCount, uint64_t blockBytes);
  int64_t GetNodeCount() const { return static_cast<int64_t>(m_lastUse.size()); }
  uint64_t GetBlockBytes() const { return m_blockBytes; }

  BlockState GetState(int64_t node) const;
  void SetState(int64_t node, BlockState state);
  // Absent or damaged: never requested again until Reset or
  // ForgetUnavailable.
  bool IsUnavailable(int64_t node) const;
  // Another time point is streamed, which may hold what this one lacked:
  // absent and damaged nodes become Unrequested, or Resident while their
  // texture holds the earlier time point's block.
  void ForgetUnavailable();

  // The rank of a resident node the current update used; asked on the
  // owner's thread during an update, after its traversal. Without one,
  // every block ranks alike and only kRecent blocks are evicted.
  void SetRanker(std::function<BlockRank(int64_t)> rankOf) { m_rankOf = std::move(rankOf); }

  // Use stamps: Touch gives the node the next stamp. BeginUpdate marks
  // where the current update's stamps start.
  void BeginUpdate();
  void Touch(int64_t node);
  int64_t GetLastUse(int64_t node) const { return m_lastUse[node]; }
  bool UsedThisUpdate(int64_t node) const;
  int64_t GetUseCounter() const { return m_useCounter; }

  // The snapshot that checks read from now on.
  void PublishView(std::shared_ptr<const StreamingView> view);
  // The check for a request of `node` whose parent box is `parent`; with
  // `always`, it says yes while the cache lives (the root's request). It
  // moves a Queued node to Loading or, when no longer wanted, back to
  // Unrequested and counts it off the missing blocks.
  std::function<bool()> MakeStillWanted(int64_t node, const OctreeBox& parent, bool always);
  int64_t GetRequestsInFlight() const;
  // Blocks wanted but not shown by this update; the checks decrement it.
  void SetMissing(int missing);
  void AddMissing();
  int GetMissing() const;

  // Residency. AddResident puts a node on the resident list and counts its
  // bytes in the texture budget; the Take* calls remove nodes from both and leave
  // them Unrequested.
  void AddResident(int64_t node);
  bool TakeLeastRecentlyUsed(int64_t& node);
  // The same, passing over `keep` (which stays resident).
  bool TakeLeastRecentlyUsedExcept(int64_t keep, int64_t& node);
  // The same, passing over `keep`, lowest ranked first: kRecent blocks in
  // use order, then the used ones by rank.
  bool TakeLowestRankedExcept(int64_t keep, int64_t& node);
  // Evicts kRecent blocks (least recently used first), then used blocks
  // ranked lower than `rank` (lowest first), until one block more fits the
  // texture budget; false (nothing more evicted) when it cannot.
  bool MakeRoomFor(std::vector<int64_t>& evicted, BlockRank rank = kLowestRank);
  // MakeRoomFor(rank) would succeed.
  bool CanAdmit(BlockRank rank);
  std::vector<int64_t> TakeAllResident();
  // Evicts every resident node not in `keep`; returns them.
  std::vector<int64_t> KeepOnly(const std::set<int64_t>& keep);
  int64_t GetResidentCount() const { return m_residentCount; }

  StreamingBudget& GetLoaderSlots() { return m_loaderSlots; }
  StreamingBudget& GetRam() { return m_ram; }
  StreamingBudget& GetTexture() { return m_texture; }
  const StreamingBudget& GetLoaderSlots() const { return m_loaderSlots; }
  const StreamingBudget& GetRam() const { return m_ram; }
  const StreamingBudget& GetTexture() const { return m_texture; }

 private:
  struct Shared;
  struct Ticket;

  static constexpr int64_t kUnlinked = -1;

  using RankedNode = std::pair<BlockRank, int64_t>;

  void Evicted(int64_t node);
  bool LeastRecentlyUsedIsUnused() const;
  // The lowest-ranked block the current update used, still resident; false
  // when there is none. Ranks them first if this update has not yet.
  bool PeekLowestRankedUsed(RankedNode& lowest);
  void RankUsedBlocks();
  // The resident list: doubly linked through m_previous / m_next, the
  // sentinel (index GetNodeCount()) before the first and after the last,
  // least recently used first.
  int64_t Sentinel() const { return GetNodeCount(); }
  bool IsListed(int64_t node) const { return m_next[node] != kUnlinked; }
  void Link(int64_t node);
  void Unlink(int64_t node);

  std::shared_ptr<Shared> m_shared;  // replaced by Reset
  std::vector<int64_t> m_lastUse;    // per node; the resident list's order
  std::vector<int64_t> m_previous;   // per node and the sentinel
  std::vector<int64_t> m_next;       // per node and the sentinel; kUnlinked off the list
  int64_t m_residentCount = 0;
  int64_t m_useCounter = 0;
  int64_t m_updateStart = 0;
  std::function<BlockRank(int64_t)> m_rankOf;
  // The used resident blocks of this update, lowest rank on top (stale
  // entries of evicted blocks are skipped); ranked on demand.
  std::vector<RankedNode> m_ranked;
  bool m_rankedThisUpdate = false;
  uint64_t m_blockBytes = 0;
  StreamingBudget m_loaderSlots;
  StreamingBudget m_ram;
  StreamingBudget m_texture;
};
