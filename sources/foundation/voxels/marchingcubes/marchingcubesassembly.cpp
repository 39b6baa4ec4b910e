// The assembly half of MarchingCubes: welding a store slot into one mesh,
// components, splitting and smoothing.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <glm/vec4.hpp>

#include "taskmanager/assemblythreads.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/meshsimplifier.h"
#include "foundation/voxels/marchingcubes/threadscratch.h"
#include "foundation/voxels/marchingcubes/vertexsets.h"
#include "misc/hugepages.h"
#include "misc/unwrittenallocator.h"

namespace {

// Below this many triangles a weld stays on its own thread.
constexpr size_t kParallelWeldTriangles = size_t{1} << 16;

// The slot of `label`, or -1 when it has no slot or no appended result.
int64_t FilledSlotOf(const RasterResultStore& store, uint16_t label) {
  if (label == 0 || label > store.SlotCount()) return -1;
  const size_t slot = label - 1u;
  return store.counts[slot] < 1 ? -1 : static_cast<int64_t>(slot);
}

// The entries of one raster's vertex map found by key through where each
// stretch of the key range begins (the range cut into about as many equal
// stretches, by a shift, as there are keys): a look-up goes to its key's
// stretch and scans the few entries there, where a binary search took some
// fifteen dependent steps, three a triangle. The table is the calling
// thread's, kept from one weld to the next, so a weld does not first touch
// fresh memory for it; a thread holds one raster's table at a time.
class RasterKeys {
 public:
  explicit RasterKeys(const EdgeVertexMap& map)
      : m_entries(map.Entries()), m_starts(ThreadScratch<std::vector<uint32_t>, RasterKeys>()) {
    m_starts.clear();
    if (m_entries.empty()) return;
    m_first = m_entries.front().key;
    m_last = m_entries.back().key;
    const size_t count = m_entries.size();
    const size_t stretches = std::max(count, std::min(kStretchesPerKey * count, kFineStretchesAtMost));
    while (((m_last - m_first) >> m_shift) >= stretches) ++m_shift;
    for (size_t k = 0; k < count; ++k) {
      const size_t stretch = StretchOf(m_entries[k].key);
      while (m_starts.size() <= stretch) m_starts.push_back(static_cast<uint32_t>(k));
    }
    m_starts.push_back(static_cast<uint32_t>(count));
  }
  // The place of `key` in the raster's map, or -1 when the map lacks it.
  int64_t EntryOf(EdgeKey key) const {
    if (m_entries.empty() || key < m_first || key > m_last) return -1;
    const size_t stretch = StretchOf(key);
    const auto begin = m_entries.begin() + m_starts[stretch];
    const auto end = m_entries.begin() + m_starts[stretch + 1];
    auto found = end - begin > kLongestScan
                     ? std::lower_bound(begin, end, key,
                                        [](const EdgeVertexMap::Entry& entry, EdgeKey wanted) { return entry.key < wanted; })
                     : begin;
    while (found != end && found->key < key) ++found;
    if (found == end || found->key != key) return -1;
    return found - m_entries.begin();
  }

 private:
  // Stretches per key: the keys crowd where the surface is, so with about
  // one stretch a key many look-ups would land in a long stretch. The memo
  // in front takes most look-ups, so two a key do, in a table that stays
  // in a core's cache; a large raster (a whole volume on one thread) keeps
  // one a key, as its table is fresh memory for a single weld. A map has
  // fewer than 2^32 keys.
  static constexpr size_t kStretchesPerKey = 2;
  static constexpr size_t kFineStretchesAtMost = size_t{1} << 17;
  // Keys of a stretch scanned one by one; a longer stretch is searched.
  static constexpr std::ptrdiff_t kLongestScan = 8;

  size_t StretchOf(EdgeKey key) const { return static_cast<size_t>((key - m_first) >> m_shift); }

  const EdgeVertexMap::EntryList& m_entries;
  // Per stretch, the first entry in it or after it; one more at the end.
  std::vector<uint32_t>& m_starts;
  EdgeKey m_first = 0;
  EdgeKey m_last = 0;
  unsigned m_shift = 0;
};

// The welded index of a triangle's key that its raster's own map lacks:
// through the first map holding it; all bits set for a key none holds.
uint64_t WeldedIndexElsewhere(EdgeKey key, const std::vector<EdgeVertexMap>& maps,
                              const std::vector<EdgeVertexMap::PositionList>& positions) {
  for (size_t m = 0; m < maps.size(); ++m) {
    const int64_t entry = maps[m].IndexOf(key);
    if (entry >= 0) return positions[m][static_cast<size_t>(entry)];
  }
  return ~uint64_t{0};
}

// The places in a raster's map of the keys a thread looked up last, by a
// hash of the key, one key a slot: a vertex serves about six triangles of
// up to four neighbouring cubes, so most look-ups find the key of a cube
// met a row or a slice before, and only the first goes to the raster's
// keys. Kept per thread and cleared for each raster.
class RasterEntryMemo {
 public:
  explicit RasterEntryMemo(const RasterKeys& keys)
      : m_keys(keys), m_slots(ThreadScratch<std::vector<Slot>, RasterEntryMemo>()) {
    m_slots.resize(kSlots);
    std::fill(m_slots.begin(), m_slots.end(), Slot{kNoKey, 0});
  }
  // As RasterKeys::EntryOf.
  int64_t EntryOf(EdgeKey key) {
    if (key == kNoKey) return m_keys.EntryOf(key);
    Slot& slot = m_slots[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits))];
    if (slot.key != key) slot = Slot{key, m_keys.EntryOf(key)};
    return slot.entry;
  }

 private:
  struct Slot {
    EdgeKey key;
    int64_t entry;
  };
  static constexpr unsigned kSlotBits = 12;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  // An empty slot (a key of this value is looked up without the memo).
  static constexpr EdgeKey kNoKey = ~EdgeKey{0};
  const RasterKeys& m_keys;
  std::vector<Slot>& m_slots;
};

// A pair of welded vertices.
using CornerPair = std::pair<uint64_t, uint64_t>;

// What a raster leaves the mesh's sets to do in raster order, once every
// raster before it is done: the unions, in order, whose outcome hangs on
// those rasters, and the counts of the vertices it leaves out of them.
struct RasterReplay {
  std::vector<CornerPair> unions;
  // (vertex, count): count vertices added to the vertex's set.
  std::vector<CornerPair> grows;
};

// Added to a welded representative in a raster's entry sets: the set
// reaches other rasters, and the mesh's sets give its representative.
constexpr uint64_t kReachingSet = uint64_t{1} << 63;

// The component search for one raster, as the weld translates it: its
// triangles united in order on sets over its map's entries (the vertices
// its triangles use). A vertex another raster's triangles use is one
// whose key another map holds, so neither a bitmap of used vertices nor a
// marking pass over the mesh is needed. The sets and arrays are the
// thread's, kept from one raster to the next.
//
// Uniting every join of every raster in the mesh's sets in raster order,
// as one thread would, leaves a long serial tail when a surface crosses
// every raster. Most of those joins decide nothing beyond their raster. A
// union leaves a's set's representative on top, so only a join whose b's
// set is "touched" (holds a vertex of an earlier raster, so that its mesh
// set may be larger and have another representative) can change what the
// rasters before decided; those joins are replayed in order, as a union
// of the two sets' representatives. A touched set's representative is
// always in its mesh set by then: it is an earlier raster's vertex, or
// the a's side of such a join. The vertices later rasters share are
// united below their set's representative after those joins, and every
// other vertex of the set is counted in it by one grow in the replay. A
// set that holds no vertex another map holds is a whole component of this
// raster's own: the mesh's sets never see it.
//
// Whether a set is touched is a mark on its root. Every join writes its
// pair past the joins kept and is kept itself (the end moved past it)
// only when b's set is touched: that is a coin toss per join, and a branch
// on it cost more than the unions.
class RasterUnions {
 public:
  RasterUnions(size_t entries, const EdgeVertexMap::SharedList& held)
      : m_held(held),
        m_sets(ThreadScratch<VertexSets, RasterUnions>()),
        m_joins(ThreadScratch<JoinList, RasterUnions>()),
        m_placed(ThreadScratch<std::vector<uint8_t>, RasterReplay>()) {
    m_sets.SizeWithoutSets(entries);
    // A join unites two of the entries' sets: fewer joins than entries.
    m_joins.resize(entries);
    m_placed.resize(entries);
    for (size_t e = 0; e < entries; ++e) {
      const bool earlier = (held[e] & EdgeVertexMap::kHeldEarlier) != 0;
      m_sets.MakeSet(e, (earlier ? kTouched : 0) | (held[e] != 0 ? kReaching : 0));
      m_placed[e] = held[e] != 0;
    }
  }
  // Joins each triangle's corners' entries p with q, then q with r, in
  // order; false at the first corner that is not an entry (which only a
  // raster whose indices find corners elsewhere has), the sets then half
  // united. Most corners' sets are the last join's (a vertex serves about
  // six triangles of neighbouring cubes): a corner whose parent is that
  // root takes it without the find's second load.
  bool UniteTriangles(const EntryTriangleList& corners) {
    const size_t entries = m_held.size();
    uint64_t last = 0;
    for (const EntryTriangle& corner : corners) {
      if (std::max({corner[0], corner[1], corner[2]}) >= entries) return false;
      const uint64_t rootQ = Join(m_sets.FindRootNear(corner[0], last), m_sets.FindRootNear(corner[1], last));
      last = Join(rootQ, m_sets.FindRootNear(corner[2], rootQ));
    }
    return true;
  }
  // Returns the replay, in welded vertices, having made in `meshSets` the
  // sets of the vertices it names that no earlier raster holds. Sets
  // entrySets[e], for each entry e, to the welded representative of its set,
  // with kReachingSet added for a set that reaches other rasters, and
  // appends each whole component of more than kComponentMinimum vertices
  // to `whole` as (welded representative, vertex count).
  RasterReplay Finish(const EdgeVertexMap::PositionList& welded, VertexSets& meshSets, uint64_t* entrySets,
                      std::vector<CornerPair>& whole) {
    RasterReplay replay;
    replay.unions.reserve(m_joinCount);
    for (size_t j = 0; j < m_joinCount; ++j) {
      const auto [a, b] = m_joins[j];
      m_placed[a] = 1;
      replay.unions.emplace_back(welded[a], welded[b]);
    }
    // Per root, the vertices counted by a grow; the roots with any, in
    // the order met.
    auto& belowCount = ThreadScratch<std::vector<uint64_t>, RasterReplay>();
    belowCount.assign(m_held.size(), 0);
    std::vector<uint64_t> grown;
    // Neighbouring entries are mostly of one set: each entry's find starts
    // from the last entry's root.
    uint64_t root = m_held.empty() ? 0 : m_sets.FindRoot(0);
    for (size_t e = 0; e < m_held.size(); ++e) {
      root = m_sets.FindRootNear(e, root);
      const VertexSets::RootSet set = m_sets.SetOfRoot(root);
      const uint64_t target = set.representative;
      const bool reaching = (set.marks & kReaching) != 0;
      entrySets[e] = welded[target] | (reaching ? kReachingSet : 0);
      if (!reaching) {
        if (e == target && set.size > ExtractedMesh::kComponentMinimum) whole.emplace_back(welded[e], set.size);
        continue;
      }
      const uint8_t held = m_held[e];
      if ((held & EdgeVertexMap::kHeldEarlier) == 0 && (held != 0 || m_placed[e] || e == target)) {
        meshSets.MakeSet(welded[e]);
      }
      if (e == target) continue;
      if (held == EdgeVertexMap::kHeldLater) {
        replay.unions.emplace_back(welded[target], welded[e]);
      } else if (!m_placed[e] && belowCount[root]++ == 0) {
        grown.push_back(root);
      }
    }
    for (uint64_t grownRoot : grown) {
      replay.grows.emplace_back(welded[m_sets.RepresentativeOf(grownRoot)], belowCount[grownRoot]);
    }
    return replay;
  }

 private:
  // The marks of a set that holds a vertex of an earlier raster, and of
  // one that holds a vertex of any other raster.
  static constexpr uint32_t kTouched = 1;
  static constexpr uint32_t kReaching = 2;
  // The representatives' entries of a join's two sets.
  using JoinList = std::vector<std::pair<uint32_t, uint32_t>, UnwrittenAllocator<std::pair<uint32_t, uint32_t>>>;

  // Unites the sets of roots a and b; returns the root of the set they are
  // in now.
  uint64_t Join(uint64_t rootA, uint64_t rootB) {
    VertexSets::Union found;
    if (!m_sets.UniteRoots(rootA, rootB, found)) return rootA;
    m_joins[m_joinCount] = {static_cast<uint32_t>(found.representativeA), static_cast<uint32_t>(found.representativeB)};
    m_joinCount += found.marksB & kTouched;
    return found.top;
  }

  const EdgeVertexMap::SharedList& m_held;
  VertexSets& m_sets;
  // The joins of touched b's sets, in order, the first m_joinCount.
  JoinList& m_joins;
  size_t m_joinCount = 0;
  // Per entry, whether the replay places it in the mesh's sets.
  std::vector<uint8_t>& m_placed;
};

// The threads for a weld or component search of `triangles` triangles.
size_t AssemblyThreadsFor(size_t requested, uint64_t triangles) {
  return AssemblyThreads::Count(requested, triangles, kParallelWeldTriangles);
}

void FindMeshComponents(ExtractedMesh& mesh, size_t requestedThreads) {
  mesh.FindComponents(AssemblyThreadsFor(requestedThreads, mesh.triangleCount));
}

// The mesh's sets given each raster's replay in raster order while the
// rasters are still being translated, each raster's as soon as it and
// every raster before it are done. Whichever thread finishes a raster
// replays the rasters that are ready, unless another thread is at it.
class RasterReplays {
 public:
  RasterReplays(VertexSets& sets, size_t rasters) : m_sets(sets), m_replays(rasters), m_ready(rasters) {}
  // Raster `m` is done, with this replay.
  void Done(size_t m, RasterReplay replay) {
    m_replays[m] = std::move(replay);
    m_ready[m].store(true, std::memory_order_release);
    ReplayReady();
  }
  // Replays every ready raster not replayed yet; once every raster is
  // done, a call from any thread replays the rest.
  void ReplayReady() {
    while (ReadyWaiting() && m_replaying.try_lock()) {
      for (size_t m = m_next.load(); m < m_replays.size() && m_ready[m].load(std::memory_order_acquire); ++m) {
        for (const auto& [a, b] : m_replays[m].unions) m_sets.Unite(a, b);
        for (const auto& [v, count] : m_replays[m].grows) m_sets.Grow(v, count);
        m_next.store(m + 1);
      }
      // A raster done after the loop's last look is seen by the next one.
      m_replaying.unlock();
    }
  }

 private:
  bool ReadyWaiting() const {
    const size_t next = m_next.load();
    return next < m_replays.size() && m_ready[next].load(std::memory_order_acquire);
  }

  VertexSets& m_sets;
  std::vector<RasterReplay> m_replays;
  std::vector<std::atomic<bool>> m_ready;
  // The first raster not replayed yet.
  std::atomic<size_t> m_next{0};
  std::mutex m_replaying;
};

// The packed normals of one raster's vertices, summed while the weld
// translates its triangles, from the positions of the raster's own map
// (those the mesh's vertices take). A vertex that no other raster's map
// holds has all its triangles in this raster, so its sum is packed as soon
// as the raster is done; a vertex other rasters share hands back this
// raster's part of its sum, to be added to theirs. Every triangle's normal
// is added to all three corners alike, with no look at which are shared:
// the shared ones are a few in a hundred, and a branch per corner and a
// record per shared corner cost more than the adds. The sums are four
// floats, one load and one store an add, and the thread's, kept from one
// raster to the next.
//
// A corner lies at the midpoint of a cube edge, a multiple of 1/2 in
// every coordinate, and a triangle's corners are edges of one cube: each
// triangle's normal is a multiple of 1/4 no longer than 2, and each sum
// is exact in floats whatever the order of its terms, so the packed bytes
// are those of one pass over the welded mesh.
class RasterNormals {
 public:
  // A shared vertex (its welded index) and one raster's part of its sum.
  using SharedNormals = std::vector<std::pair<uint64_t, glm::vec3>>;

  explicit RasterNormals(const EdgeVertexMap& map)
      : m_entries(map.Entries()), m_sums(ThreadScratch<std::vector<glm::vec4>, RasterNormals>()) {
    m_sums.assign(m_entries.size(), glm::vec4(0.0f));
  }
  // Adds the triangles whose corners' entries are `corners`; false, with
  // the sums left partial, at the first corner that is no entry of the map.
  bool AddTriangles(const EntryTriangleList& corners) {
    const size_t entries = m_entries.size();
    for (const EntryTriangle& corner : corners) {
      if (std::max({corner[0], corner[1], corner[2]}) >= entries) return false;
      AddTriangle(corner[0], corner[1], corner[2]);
    }
    return true;
  }
  // Packs the normals of the vertices only this raster holds (`held` per
  // entry, as the merge marked them) into the mesh, `welded` the welded
  // index of each entry, and returns this raster's parts of the shared
  // ones.
  SharedNormals Finish(const EdgeVertexMap::SharedList& held, const uint64_t* welded, MeshVertexArray& vertices) {
    SharedNormals shared;
    const size_t count = m_entries.size();
    // Packed four at a time, the shared ones' words unused.
    uint32_t words[4];
    for (size_t group = 0; group < count; group += 4) {
      const size_t end = std::min(group + 4, count);
      const bool four = end - group == 4;
      if (four) PackFourMeshNormals(&m_sums[group], words);
      for (size_t e = group; e < end; ++e) {
        // The mesh's vertices are far from the cache by now, each line
        // written once by the merge: asked for ahead, their loads overlap.
        if (e + kPackAhead < count) __builtin_prefetch(&vertices[welded[e + kPackAhead]], 1);
        if (held[e] != 0) {
          shared.emplace_back(welded[e], glm::vec3(m_sums[e]));
        } else if (four) {
          std::memcpy(vertices[welded[e]].normal, &words[e - group], sizeof(words[0]));
        } else {
          PackMeshNormal(m_sums[e], vertices[welded[e]].normal);
        }
      }
    }
    return shared;
  }

 private:
  // Entries ahead of the packing whose mesh vertices are asked for.
  static constexpr size_t kPackAhead = 32;

  // The corners' entries p, q, r.
  void AddTriangle(uint64_t p, uint64_t q, uint64_t r) {
    const glm::vec4 normal(
        MeshTriangleNormal(m_entries[p].vertex.position, m_entries[q].vertex.position, m_entries[r].vertex.position),
        0.0f);
    m_sums[p] += normal;
    m_sums[q] += normal;
    m_sums[r] += normal;
  }

  const EdgeVertexMap::EntryList& m_entries;
  std::vector<glm::vec4>& m_sums;
};

// Below this many shared vertices' parts their sums stay on one thread.
constexpr size_t kParallelSharedNormals = size_t{1} << 12;

// Orders the parts of shared vertices by vertex, given `runs`, the ends of
// its stretches that are each in order already: the runs merged in pairs,
// a few passes over the parts where a sort would compare each part a
// dozen times and more.
void MergeSharedRuns(RasterNormals::SharedNormals& parts, std::vector<size_t> runs) {
  const auto byVertex = [](const auto& a, const auto& b) { return a.first < b.first; };
  while (runs.size() > 1) {
    std::vector<size_t> merged;
    for (size_t r = 0; r < runs.size(); r += 2) {
      if (r + 1 < runs.size()) {
        const size_t start = r == 0 ? 0 : runs[r - 1];
        std::inplace_merge(parts.begin() + start, parts.begin() + runs[r], parts.begin() + runs[r + 1], byVertex);
      }
      merged.push_back(runs[std::min(r + 1, runs.size() - 1)]);
    }
    runs.swap(merged);
  }
}

// Sums and packs the normals of the vertices several rasters share, given
// each raster's parts of their sums: stretches of the welded vertices on
// `threads` threads, each gathering its own vertices' parts, ordering them
// by vertex and summing each vertex's. A raster hands its parts back in
// its entries' order, which is the welded order: a stretch finds its own
// in each raster's list by a search, and orders them by merging those
// runs. The shared vertices are a few in a hundred, spread over the whole
// mesh: an array over every vertex for their sums would be fresh memory
// touched nearly everywhere.
void PackSharedNormals(const std::vector<RasterNormals::SharedNormals>& perRaster, ExtractedMesh& mesh,
                       size_t threads) {
  size_t count = 0;
  for (const auto& normals : perRaster) count += normals.size();
  if (count == 0) return;
  const size_t stretches = AssemblyThreads::Count(threads, count, kParallelSharedNormals);
  const auto below = [](const auto& part, uint64_t vertex) { return part.first < vertex; };
  AssemblyThreads::RunStretches(mesh.vertexCount, stretches, [&](size_t, uint64_t first, uint64_t last) {
    RasterNormals::SharedNormals mine;
    std::vector<size_t> runs;
    for (const auto& normals : perRaster) {
      const auto begin = std::lower_bound(normals.begin(), normals.end(), first, below);
      mine.insert(mine.end(), begin, std::lower_bound(begin, normals.end(), last, below));
      runs.push_back(mine.size());
    }
    MergeSharedRuns(mine, std::move(runs));
    for (size_t i = 0; i < mine.size();) {
      const uint64_t vertex = mine[i].first;
      glm::vec3 sum(0.0f);
      for (; i < mine.size() && mine[i].first == vertex; ++i) sum += mine[i].second;
      PackMeshNormal(sum, mesh.vertices[vertex].normal);
    }
  });
}

// Writes the mesh indices of triangles [first, last) of one raster, from
// `index` on: corner k of triangle t through entryOf(t, k), its entry in
// the raster's own map (`welded` the entries' welded indices), or at -1
// through the first map holding its key. With `found`, found[t][k] is set
// to each entry found. Returns whether every corner was in the raster's
// map. A loop of its own: interleaved with the unions' chains of finds,
// its loads overlapped less and a raster took half as long again.
template <typename EntryOf>
bool WriteRasterIndices(const EdgeTriangleList& triangles, size_t first, size_t last, EntryOf entryOf,
                        const uint64_t* welded, const std::vector<EdgeVertexMap>& maps,
                        const std::vector<EdgeVertexMap::PositionList>& positions, MeshIndex* index,
                        EntryTriangle* found) {
  bool own = true;
  for (size_t t = first; t < last; ++t) {
    for (int k = 0; k < 3; ++k) {
      const int64_t entry = entryOf(t, k);
      if (entry >= 0) {
        *index++ = static_cast<MeshIndex>(welded[entry]);
        if (found != nullptr) found[t][k] = static_cast<uint32_t>(entry);
      } else {
        own = false;
        *index++ = static_cast<MeshIndex>(WeldedIndexElsewhere(triangles[t][k], maps, positions));
      }
    }
  }
  return own;
}

// One part of the translation of a weld's rasters: a raster's unions and
// normals (`gather`; with its indices when its corners are looked up by
// key), or the indices of its triangles [first, last).
struct TranslationPart {
  size_t raster;
  bool gather;
  size_t first;
  size_t last;
};

// Triangles a stretch of indices at most, where the walk gave the corners'
// places: the indices do not wait for the unions, so a raster's unions
// run beside the indices of the others, and no thread is left with a
// whole raster's indices at the end.
constexpr size_t kIndexStretchTriangles = size_t{1} << 16;

// Lists the components of a weld whose rasters were united apart
// (RasterUnions): each entry's set in `entrySets` (raster m's entries from
// firstEntry[m]) resolved through the mesh's sets where it reaches other
// rasters, then each triangle given the set of its first corner (corners
// of raster m's triangles as entries in corners[m]).
void ListRasterComponents(ExtractedMesh& mesh, const VertexSets& meshSets, uint64_t* entrySets,
                          const std::vector<size_t>& firstEntry, const std::vector<const EntryTriangleList*>& corners,
                          const std::vector<std::vector<CornerPair>>& wholeComponents, size_t threads) {
  const size_t rasters = corners.size();
  // Per raster, the representatives of its reaching sets. A raster has
  // few of those sets, their entries interleaved in key order: a small
  // table by set keeps each one's representative, so the mesh's sets are
  // asked about once a set.
  std::vector<std::vector<uint64_t>> reaching(rasters);
  AssemblyThreads::Run(rasters, threads, [&](size_t m) {
    constexpr unsigned kMemoBits = 6;
    std::array<CornerPair, size_t{1} << kMemoBits> memo;
    memo.fill({0, 0});
    for (size_t e = firstEntry[m]; e < firstEntry[m + 1]; ++e) {
      const uint64_t set = entrySets[e];
      if ((set & kReachingSet) == 0) continue;
      CornerPair& known = memo[static_cast<size_t>((set * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits))];
      if (known.first != set) {
        known = {set, meshSets.RepresentativeOf(set & ~kReachingSet)};
        reaching[m].push_back(known.second);
      }
      entrySets[e] = known.second;
    }
  });
  std::vector<uint64_t> reachingRepresentatives;
  for (const auto& found : reaching) reachingRepresentatives.insert(reachingRepresentatives.end(), found.begin(), found.end());
  std::sort(reachingRepresentatives.begin(), reachingRepresentatives.end());
  reachingRepresentatives.erase(std::unique(reachingRepresentatives.begin(), reachingRepresentatives.end()),
                                reachingRepresentatives.end());
  std::vector<CornerPair> large;
  for (const auto& whole : wholeComponents) large.insert(large.end(), whole.begin(), whole.end());
  for (uint64_t representative : reachingRepresentatives) {
    const uint64_t size = meshSets.SizeOf(representative);
    if (size > ExtractedMesh::kComponentMinimum) large.emplace_back(representative, size);
  }
  std::sort(large.begin(), large.end());
  std::vector<uint64_t> firstTriangle(rasters + 1, 0);
  for (size_t m = 0; m < rasters; ++m) firstTriangle[m + 1] = firstTriangle[m] + corners[m]->size();
  mesh.ListComponents(
      [&](uint64_t first, uint64_t last, uint64_t* out) {
        size_t m = static_cast<size_t>(std::upper_bound(firstTriangle.begin(), firstTriangle.end(), first) -
                                       firstTriangle.begin()) - 1;
        // Raster by raster, its sets and corners taken once: written
        // through `out`, which could alias them, the loop reloaded both
        // for every triangle.
        for (uint64_t t = first; t < last; ++m) {
          const uint64_t end = std::min(last, firstTriangle[m + 1]);
          const uint64_t* sets = entrySets + firstEntry[m];
          const EntryTriangle* own = corners[m]->data();
          const uint64_t start = firstTriangle[m];
          for (; t < end; ++t) out[t - first] = sets[own[t - start][0]];
        }
      },
      large, threads);
}

// One slot welded into a mesh, with its components when asked. On several
// threads the component search's stretches are the rasters, united while
// their triangles are translated and the mesh's sets as the rasters are
// done; a raster's triangle with a key its own map lacks (which no walk
// gives) leaves the search to the mesh alone.
std::shared_ptr<ExtractedMesh> WeldSlot(const RasterResultStore& store, uint16_t label, size_t requestedThreads,
                                        bool withComponents, bool withNormals) {
  const int64_t slot = FilledSlotOf(store, label);
  if (slot < 0) return ExtractedMesh::Create(0, 0);
  const auto& maps = store.vertexMaps[static_cast<size_t>(slot)];
  const auto& lists = store.triangleLists[static_cast<size_t>(slot)];
  size_t triangleTotal = 0;
  for (const auto& list : lists) triangleTotal += list.size();
  const size_t threads = AssemblyThreadsFor(requestedThreads, triangleTotal);
  const bool unitePerRaster = withComponents && threads > 1 && maps.size() == lists.size();
  const bool normalsPerRaster = withNormals && threads > 1 && maps.size() == lists.size();
  // The welded vertices go straight into the mesh, on the merge's threads.
  std::shared_ptr<ExtractedMesh> mesh;
  std::vector<EdgeVertexMap::PositionList> positions;
  std::vector<EdgeVertexMap::SharedList> shared;
  EdgeVertexMap::MergeInPlace(
      maps, positions, threads, [&](size_t count) { mesh = ExtractedMesh::Create(count, triangleTotal); },
      [&](uint64_t index, const EdgeVertexMap::Entry& entry) {
        const glm::vec3& p = entry.vertex.position;
        mesh->vertices[index] = MeshVertex{p.x, p.y, p.z, {}};
      },
      unitePerRaster || normalsPerRaster ? &shared : nullptr);
  // Each raster's triangles go to their own stretch of the index array, so
  // the rasters can be translated on several threads.
  std::vector<size_t> firstCorner(lists.size() + 1, 0);
  for (size_t m = 0; m < lists.size(); ++m) firstCorner[m + 1] = firstCorner[m] + 3 * lists[m].size();
  // The mesh's sets are the calling thread's, kept from one weld to the
  // next: written for the first time on every thread at once, their pages
  // cost more than the unions in them. Each raster makes those of the
  // vertices its replay names, a few in a hundred.
  KeptScratch<VertexSets, RasterReplays> keptSets(unitePerRaster ? mesh->vertexCount : 0);
  VertexSets& sets = *keptSets;
  if (unitePerRaster) sets.SizeWithoutSets(mesh->vertexCount);
  // Per raster, from firstEntry[m], its entries' sets (RasterUnions::Finish)
  // and the whole components of its own.
  std::vector<size_t> firstEntry(maps.size() + 1, 0);
  for (size_t m = 0; m < maps.size(); ++m) firstEntry[m + 1] = firstEntry[m] + maps[m].Size();
  std::vector<uint64_t, UnwrittenAllocator<uint64_t>> entrySets(unitePerRaster ? firstEntry.back() : 0);
  AdviseHugePages(entrySets.data(), entrySets.size() * sizeof(uint64_t));
  std::vector<std::vector<CornerPair>> wholeComponents(unitePerRaster ? maps.size() : 0);
  std::optional<RasterReplays> replays;
  if (unitePerRaster) replays.emplace(sets, lists.size());
  std::atomic<bool> everyKeyOwn{true};
  std::vector<RasterNormals::SharedNormals> sharedNormals(normalsPerRaster ? lists.size() : 0);
  const auto& entryLists = store.entryTriangleLists[static_cast<size_t>(slot)];
  // The places the walk found, where it found them, each taken when its
  // entry holds the corner's key (a store changed after its walks may not
  // keep them); the keys looked up otherwise.
  auto hasPlaces = [&](size_t m) {
    return m < maps.size() && m < entryLists.size() && !lists[m].empty() && entryLists[m].size() == lists[m].size();
  };
  // The unions and normals of raster m's triangles, their corners'
  // entries `corners` (its indices written apart, or the corners found
  // before): a corner outside the map, which only a raster whose indices
  // find corners elsewhere has, leaves the search to the mesh.
  const bool gatherPerRaster = unitePerRaster || normalsPerRaster;
  auto gatherRaster = [&](size_t m, const EntryTriangleList& corners) {
    if (!gatherPerRaster) return;
    const uint64_t* welded = positions[m].data();
    // The normals and the unions check each corner as they go; a corner
    // outside the map leaves both to the whole mesh.
    if (normalsPerRaster) {
      RasterNormals normals(maps[m]);
      if (!normals.AddTriangles(corners)) {
        everyKeyOwn = false;
        return;
      }
      sharedNormals[m] = normals.Finish(shared[m], welded, mesh->vertices);
    }
    if (unitePerRaster) {
      RasterUnions unions(maps[m].Size(), shared[m]);
      if (!unions.UniteTriangles(corners)) {
        everyKeyOwn = false;
        return;
      }
      replays->Done(m, unions.Finish(positions[m], sets, entrySets.data() + firstEntry[m], wholeComponents[m]));
    }
  };
  // Triangles [first, last) of raster m as indices, corner k of triangle t
  // at entryOf(t, k) in its own map (`found`, when not null, is given each
  // triangle's entries); false when a corner is not there.
  auto writeIndices = [&](size_t m, size_t first, size_t last, auto entryOf, EntryTriangle* found) {
    const uint64_t* welded = m < positions.size() ? positions[m].data() : nullptr;
    const bool own = WriteRasterIndices(lists[m], first, last, entryOf, welded, maps, positions,
                                        mesh->indices.get() + firstCorner[m] + 3 * first, found);
    if (!own) everyKeyOwn = false;
    return own;
  };
  // The entries of the corners of the rasters whose corners are looked up
  // by key, kept for the components' listing, in lists the calling thread
  // keeps from one weld to the next.
  KeptScratch<std::vector<EntryTriangleList>, TranslationPart> keptCorners(gatherPerRaster ? triangleTotal : 0);
  std::vector<EntryTriangleList>& lookedCorners = *keptCorners;
  lookedCorners.resize(lists.size());
  std::vector<TranslationPart> parts;
  for (size_t m = 0; m < lists.size(); ++m) parts.push_back({m, true, 0, lists[m].size()});
  for (size_t m = 0; m < lists.size(); ++m) {
    if (!hasPlaces(m)) continue;
    const size_t stretches = (lists[m].size() + kIndexStretchTriangles - 1) / kIndexStretchTriangles;
    for (size_t s = 0; s < stretches; ++s) {
      parts.push_back({m, false, lists[m].size() * s / stretches, lists[m].size() * (s + 1) / stretches});
    }
  }
  const EdgeVertexMap none;
  AssemblyThreads::Run(parts.size(), threads, [&](size_t i) {
    const TranslationPart& part = parts[i];
    const size_t m = part.raster;
    if (hasPlaces(m)) {
      const EntryTriangleList& places = entryLists[m];
      if (part.gather) return gatherRaster(m, places);
      const EdgeVertexMap::EntryList& entries = maps[m].Entries();
      const EdgeTriangleList& triangles = lists[m];
      auto placeOf = [&](size_t t, int k) {
        const uint32_t place = places[t][k];
        const bool holds = place < entries.size() && entries[place].key == triangles[t][k];
        return holds ? static_cast<int64_t>(place) : int64_t{-1};
      };
      writeIndices(m, part.first, part.last, placeOf, nullptr);
      return;
    }
    const RasterKeys keys(m < maps.size() ? maps[m] : none);
    RasterEntryMemo memo(keys);
    EntryTriangleList& looked = lookedCorners[m];
    looked.resize(gatherPerRaster ? lists[m].size() : 0);
    if (writeIndices(m, 0, lists[m].size(), [&](size_t t, int k) { return memo.EntryOf(lists[m][t][k]); },
                     gatherPerRaster ? looked.data() : nullptr)) {
      gatherRaster(m, looked);
    }
  });
  if (withNormals) {
    if (normalsPerRaster && everyKeyOwn) {
      PackSharedNormals(sharedNormals, *mesh, threads);
    } else {
      mesh->ComputePackedNormals(threads);
    }
  }
  if (!withComponents) return mesh;
  if (unitePerRaster && everyKeyOwn) {
    replays->ReplayReady();
    std::vector<const EntryTriangleList*> corners(lists.size());
    for (size_t m = 0; m < lists.size(); ++m) corners[m] = hasPlaces(m) ? &entryLists[m] : &lookedCorners[m];
    ListRasterComponents(*mesh, sets, entrySets.data(), firstEntry, corners, wholeComponents, threads);
  } else {
    FindMeshComponents(*mesh, requestedThreads);
  }
  return mesh;
}

// Inserts `value` into a sorted set kept as a flat array.
void InsertSortedNeighbour(std::vector<uint64_t>& set, uint64_t value) {
  auto it = std::lower_bound(set.begin(), set.end(), value);
  if (it == set.end() || *it != value) set.insert(it, value);
}

}  // namespace

std::shared_ptr<ExtractedMesh> MarchingCubes::MergeRasterResults(const RasterResultStore& store,
                                                                 int computeComponents, uint16_t label,
                                                                 size_t threads) {
  return WeldSlot(store, label, threads, computeComponents != 0, false);
}

std::shared_ptr<ExtractedMesh> MarchingCubes::MergeRasterResultsWithNormals(const RasterResultStore& store,
                                                                            int computeComponents, uint16_t label,
                                                                            size_t threads) {
  return WeldSlot(store, label, threads, computeComponents != 0, true);
}

std::shared_ptr<ExtractedMesh> MarchingCubes::MergeAndSimplifyRasterResults(const RasterResultStore& store,
                                                                            int computeComponents, uint16_t label,
                                                                            size_t threads) {
  auto mesh = WeldSlot(store, label, threads, false, false);
  MeshSimplifier::SimplifyExtractedMesh(*mesh, static_cast<int32_t>(mesh->triangleCount / 3), 7.0);
  if (computeComponents) FindMeshComponents(*mesh, threads);
  return mesh;
}

std::vector<std::shared_ptr<ExtractedMesh>> MarchingCubes::SplitComponents(const ExtractedMesh& mesh) {
  std::vector<std::shared_ptr<ExtractedMesh>> parts;
  if (!mesh.triangleComponent) return parts;
  std::unordered_map<uint64_t, size_t> componentOfRoot;
  for (size_t i = 0; i < mesh.componentCount; ++i) {
    auto part = ExtractedMesh::Create(mesh.componentVertexCounts[i], mesh.componentTriangleCounts[i]);
    part->vertexCount = 0;
    part->triangleCount = 0;
    parts.push_back(std::move(part));
    componentOfRoot[mesh.componentRoots[i]] = i;
  }
  // Per component, the new number of each source vertex it has taken.
  std::vector<std::unordered_map<uint64_t, uint64_t>> renumbered(parts.size());
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    auto listed = componentOfRoot.find(mesh.triangleComponent[t]);
    if (listed == componentOfRoot.end()) continue;
    ExtractedMesh& part = *parts[listed->second];
    auto& numbers = renumbered[listed->second];
    for (int k = 0; k < 3; ++k) {
      const uint64_t source = mesh.indices[3 * t + k];
      auto [it, added] = numbers.emplace(source, part.vertexCount);
      if (added) {
        const MeshVertex& vertex = mesh.vertices[source];
        part.vertices[part.vertexCount++] = vertex;
        part.GrowBounds(vertex.x, vertex.y, vertex.z);
      }
      part.indices[3 * part.triangleCount + k] = static_cast<MeshIndex>(it->second);
    }
    ++part.triangleCount;
  }
  return parts;
}

std::vector<std::vector<uint64_t>> MarchingCubes::BuildVertexNeighbours(const ExtractedMesh& mesh) {
  std::vector<std::vector<uint64_t>> neighbours(mesh.vertexCount);
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    const uint64_t p = mesh.indices[3 * t];
    const uint64_t q = mesh.indices[3 * t + 1];
    const uint64_t r = mesh.indices[3 * t + 2];
    InsertSortedNeighbour(neighbours[p], q);
    InsertSortedNeighbour(neighbours[p], r);
    InsertSortedNeighbour(neighbours[q], r);
    InsertSortedNeighbour(neighbours[q], p);
    InsertSortedNeighbour(neighbours[r], p);
    InsertSortedNeighbour(neighbours[r], q);
  }
  return neighbours;
}

void MarchingCubes::SmoothMesh(ExtractedMesh& mesh, uint32_t iterations) {
  if (iterations == 0 || mesh.vertexCount == 0) return;
  const auto neighbours = BuildVertexNeighbours(mesh);
  // Positions and the fourth word as four floats, so that word is averaged too.
  std::vector<glm::vec4> current(mesh.vertexCount);
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
    float word;
    std::memcpy(&word, mesh.vertices[v].normal, sizeof(word));
    current[v] = glm::vec4(mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z, word);
  }
  std::vector<glm::vec4> next(mesh.vertexCount);
  for (uint32_t pass = 0; pass < iterations; ++pass) {
    for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
      glm::vec4 sum = current[v];
      for (uint64_t n : neighbours[v]) sum += current[n];
      next[v] = sum * (1.0f / static_cast<float>(neighbours[v].size() + 1));
    }
    current.swap(next);
  }
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
    mesh.vertices[v].x = current[v].x;
    mesh.vertices[v].y = current[v].y;
    mesh.vertices[v].z = current[v].z;
    std::memcpy(mesh.vertices[v].normal, &current[v].w, sizeof(float));
  }
}
