/*
 * Orders resident blocks by use stamp in a linked list held in index vectors, and picks what to
 * evict from its front or from a heap of ranks. An update starts with BeginUpdate, stamps nodes
 * through Touch, and then admits blocks with MakeRoomFor followed by AddResident. Evictions go
 * through Evicted, which keeps list, count, state and texture budget in step. What loader threads
 * may read or write sits in a Shared block that tickets keep alive, so Reset can swap it out while
 * older checks still run.
 */
#include "foundation/voxels/streaming/streamingcache.h"

#include <algorithm>
#include <utility>

struct StreamingCache::Shared {
  explicit Shared(int64_t nodeCount)
      : states(std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(nodeCount))) {}

  std::atomic<bool> alive{true};
  // Atomic as a pointer: a check that has loaded a snapshot keeps it alive while the owner
  // publishes the next one.
  std::atomic<std::shared_ptr<const StreamingView>> view;
  std::unique_ptr<std::atomic<uint8_t>[]> states;  // value-initialised: kUnrequested
  std::atomic<int64_t> inFlight{0};
  std::atomic<int> missing{0};
};

// One request in flight while it lives.
struct StreamingCache::Ticket {
  // Holding the Shared it counted itself in makes the destructor decrement that same counter, even
  // after Reset has given the cache a new one.
  Ticket(std::shared_ptr<Shared> owner, int64_t id) : shared(std::move(owner)), node(id) {
    shared->inFlight.fetch_add(1);
  }
  ~Ticket() { shared->inFlight.fetch_sub(1); }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  const std::shared_ptr<Shared> shared;
  const int64_t node;
};

// No nodes: the sentinel alone, linked to itself.
StreamingCache::StreamingCache()
    : m_shared(std::make_shared<Shared>(0)), m_previous(1, 0), m_next(1, 0) {}

StreamingCache::~StreamingCache() { m_shared->alive = false; }

void StreamingCache::Reset(int64_t nodeCount, uint64_t blockBytes) {
  // The old block is marked dead before it is let go, since its tickets may outlive this call. The
  // new one starts with no requests in flight, so older requests no longer show in
  // GetRequestsInFlight.
  m_shared->alive = false;
  m_shared = std::make_shared<Shared>(nodeCount);
  m_lastUse.assign(static_cast<size_t>(nodeCount), kNeverUsed);
  m_previous.assign(static_cast<size_t>(nodeCount) + 1, kUnlinked);
  m_next.assign(static_cast<size_t>(nodeCount) + 1, kUnlinked);
  m_previous[Sentinel()] = m_next[Sentinel()] = Sentinel();
  m_residentCount = 0;
  m_useCounter = 0;
  m_updateStart = 0;
  m_ranked.clear();
  m_rankedThisUpdate = false;
  m_blockBytes = blockBytes;
  m_loaderSlots.SetUsage(0, 0);
  m_ram.SetUsage(0, 0);
  m_texture.SetUsage(0, 0);
}

BlockState StreamingCache::GetState(int64_t node) const {
  return static_cast<BlockState>(m_shared->states[node].load());
}

void StreamingCache::SetState(int64_t node, BlockState state) {
  m_shared->states[node].store(static_cast<uint8_t>(state));
}

bool StreamingCache::IsUnavailable(int64_t node) const {
  const BlockState state = GetState(node);
  return state == BlockState::kAbsent || state == BlockState::kDamaged;
}

void StreamingCache::ForgetUnavailable() {
  for (int64_t node = 0; node < GetNodeCount(); ++node) {
    // A listed node still owns a texture and its share of the budget, so calling it Unrequested
    // would put its state at odds with the list.
    if (IsUnavailable(node)) SetState(node, IsListed(node) ? BlockState::kResident : BlockState::kUnrequested);
  }
}

void StreamingCache::BeginUpdate() {
  m_updateStart = m_useCounter;
  m_ranked.clear();
  m_rankedThisUpdate = false;
}

void StreamingCache::Touch(int64_t node) {
  // The stamp is the counter before the increment: if BeginUpdate saw 7, the first Touch stamps 7,
  // which UsedThisUpdate accepts because it is not below the start.
  m_lastUse[node] = m_useCounter++;
  if (!IsListed(node)) return;
  Unlink(node);
  Link(node);
  // A block uploaded after the ranking joins it (ranked again if it was
  // there: the stale entry is identical).
  if (m_rankedThisUpdate) {
    m_ranked.emplace_back(m_rankOf ? m_rankOf(node) : 0, node);
    std::push_heap(m_ranked.begin(), m_ranked.end());
  }
}

bool StreamingCache::UsedThisUpdate(int64_t node) const {
  // kNeverUsed is the largest int64_t and would pass the second test, so it has to be ruled out by
  // itself.
  return m_lastUse[node] != kNeverUsed && m_lastUse[node] >= m_updateStart;
}

void StreamingCache::PublishView(std::shared_ptr<const StreamingView> view) {
  m_shared->view.store(std::move(view));
}

std::function<bool()> StreamingCache::MakeStillWanted(int64_t node, const OctreeBox& parent,
                                                      bool always) {
  // Copies of the returned function share this one ticket, so a request counts once however often
  // its check is copied.
  auto ticket = std::make_shared<Ticket>(m_shared, node);
  return [ticket, parent, always]() {
    Shared& shared = *ticket->shared;
    if (!shared.alive) return false;
    bool wanted = always;
    if (!wanted) {
      const std::shared_ptr<const StreamingView> view = shared.view.load();
      wanted = view != nullptr && view->IsRequestWanted(ticket->node, parent);
    }
    auto queued = static_cast<uint8_t>(BlockState::kQueued);
    const auto next = static_cast<uint8_t>(wanted ? BlockState::kLoading : BlockState::kUnrequested);
    // Moves the node only if it is still Queued; a state set by the owner in the meantime stays.
    // The missing count drops for an unwanted request whether or not the exchange took place.
    shared.states[ticket->node].compare_exchange_strong(queued, next);
    if (!wanted) shared.missing.fetch_sub(1);
    return wanted;
  };
}

int64_t StreamingCache::GetRequestsInFlight() const { return m_shared->inFlight.load(); }

void StreamingCache::SetMissing(int missing) { m_shared->missing.store(missing); }

void StreamingCache::AddMissing() { m_shared->missing.fetch_add(1); }

int StreamingCache::GetMissing() const { return m_shared->missing.load(); }

// In use order: the newest stamp goes last at once; only a node whose stamp
// is older than some listed ones (re-added, or never stamped ones last)
// walks back past them.
void StreamingCache::Link(int64_t node) {
  // Searches from the newest end. With stamps 3, 5 and 9 listed, a node stamped 6 passes 9 and
  // lands between 5 and 9.
  int64_t before = m_previous[Sentinel()];
  while (before != Sentinel() && m_lastUse[before] > m_lastUse[node]) before = m_previous[before];
  const int64_t after = m_next[before];
  m_previous[node] = before;
  m_next[node] = after;
  m_next[before] = node;
  m_previous[after] = node;
}

void StreamingCache::Unlink(int64_t node) {
  // The sentinel stands in for a missing neighbour, so first and last nodes need no special case.
  // The node must be listed, as kUnlinked is no valid index.
  m_next[m_previous[node]] = m_next[node];
  m_previous[m_next[node]] = m_previous[node];
  m_previous[node] = m_next[node] = kUnlinked;
}

void StreamingCache::AddResident(int64_t node) {
  SetState(node, BlockState::kResident);
  // A block uploaded again into a listed node only has its state refreshed; counting it twice
  // would inflate the texture budget.
  if (IsListed(node)) return;
  Link(node);
  ++m_residentCount;
  m_texture.Add(m_blockBytes);
}

// Requires a listed node. Entries in m_ranked are left behind and skipped later by
// PeekLowestRankedUsed.
void StreamingCache::Evicted(int64_t node) {
  Unlink(node);
  --m_residentCount;
  SetState(node, BlockState::kUnrequested);
  m_texture.Remove(m_blockBytes);
}

bool StreamingCache::TakeLeastRecentlyUsed(int64_t& node) {
  // kUnlinked equals no node index, so nothing is passed over.
  return TakeLeastRecentlyUsedExcept(kUnlinked, node);
}

bool StreamingCache::TakeLeastRecentlyUsedExcept(int64_t keep, int64_t& node) {
  int64_t least = m_next[Sentinel()];
  if (least == keep) least = m_next[least];
  if (least == Sentinel()) return false;
  node = least;
  Evicted(node);
  return true;
}

bool StreamingCache::LeastRecentlyUsedIsUnused() const {
  const int64_t least = m_next[Sentinel()];
  return least != Sentinel() && !UsedThisUpdate(least);
}

void StreamingCache::RankUsedBlocks() {
  m_ranked.clear();
  // Used blocks end the use order; only blocks made resident without a
  // stamp (never used) may follow them.
  for (int64_t node = m_previous[Sentinel()]; node != Sentinel(); node = m_previous[node]) {
    // Unstamped nodes sort last, so they are stepped over; the first stamped node from before this
    // update ends the walk, as those ahead of it are older still.
    if (m_lastUse[node] == kNeverUsed) continue;
    if (!UsedThisUpdate(node)) break;
    m_ranked.emplace_back(m_rankOf ? m_rankOf(node) : 0, node);
  }
  // The heap puts the greatest pair on top, so a greater BlockRank value means a lower rank. Among
  // equal ranks the higher node index comes up first.
  std::make_heap(m_ranked.begin(), m_ranked.end());
  m_rankedThisUpdate = true;
}

bool StreamingCache::PeekLowestRankedUsed(RankedNode& lowest) {
  if (!m_rankedThisUpdate) RankUsedBlocks();
  while (!m_ranked.empty()) {
    const int64_t node = m_ranked.front().second;
    if (IsListed(node) && UsedThisUpdate(node)) {
      lowest = m_ranked.front();
      return true;
    }
    std::pop_heap(m_ranked.begin(), m_ranked.end());
    m_ranked.pop_back();
  }
  return false;
}

bool StreamingCache::TakeLowestRankedExcept(int64_t keep, int64_t& node) {
  int64_t least = m_next[Sentinel()];
  if (least == keep) least = m_next[least];
  if (least != Sentinel() && !UsedThisUpdate(least)) {
    node = least;
    Evicted(node);
    return true;
  }
  RankedNode lowest;
  if (!PeekLowestRankedUsed(lowest)) return false;
  if (lowest.second == keep) {
    // Set aside while the next one is found.
    std::pop_heap(m_ranked.begin(), m_ranked.end());
    m_ranked.pop_back();
    RankedNode next;
    const bool found = PeekLowestRankedUsed(next);
    // Put back whether or not another block was found, so that it remains a candidate for later
    // calls in this update.
    m_ranked.push_back(lowest);
    std::push_heap(m_ranked.begin(), m_ranked.end());
    if (!found) return false;
    lowest = next;
  }
  node = lowest.second;
  Evicted(node);
  return true;
}

bool StreamingCache::MakeRoomFor(std::vector<int64_t>& evicted, BlockRank rank) {
  while (!m_texture.Fits(m_blockBytes)) {
    int64_t victim = m_next[Sentinel()];
    if (!LeastRecentlyUsedIsUnused()) {
      RankedNode lowest;
      // An equal rank is not enough to evict, which keeps two blocks of the same rank from
      // displacing each other in turn. Victims taken before this return are already in `evicted`,
      // so the caller must handle them on false too.
      if (!PeekLowestRankedUsed(lowest) || lowest.first <= rank) return false;
      victim = lowest.second;
    }
    Evicted(victim);
    evicted.push_back(victim);
  }
  return true;
}

bool StreamingCache::CanAdmit(BlockRank rank) {
  if (m_texture.Fits(m_blockBytes) || LeastRecentlyUsedIsUnused()) return true;
  RankedNode lowest;
  return PeekLowestRankedUsed(lowest) && lowest.first > rank;
}

std::vector<int64_t> StreamingCache::TakeAllResident() { return KeepOnly({}); }

std::vector<int64_t> StreamingCache::KeepOnly(const std::set<int64_t>& keep) {
  std::vector<int64_t> evicted;
  for (int64_t node = m_next[Sentinel()]; node != Sentinel();) {
    // Read before the eviction, because Unlink clears the node's own links.
    const int64_t next = m_next[node];
    if (keep.count(node) == 0) {
      evicted.push_back(node);
      Evicted(node);
    }
    node = next;
  }
  return evicted;
}
