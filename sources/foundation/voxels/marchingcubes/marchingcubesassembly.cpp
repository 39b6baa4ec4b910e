// The assembly half of MarchingCubes: welding a store slot into one mesh,
// components, splitting and smoothing.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "taskmanager/assemblythreads.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/meshsimplifier.h"
#include "foundation/voxels/marchingcubes/threadscratch.h"
#include "foundation/voxels/marchingcubes/vertexsets.h"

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
// those rasters, and the counts of the vertices it put below others.
struct RasterReplay {
  std::vector<CornerPair> unions;
  // (vertex, count): count vertices put below the vertex's set.
  std::vector<CornerPair> grows;
};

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
// other vertex is put below it at once, counted by one grow in the replay.
class RasterUnions {
 public:
  RasterUnions(size_t entries, const EdgeVertexMap::SharedList& held)
      : m_held(held),
        m_sets(ThreadScratch<VertexSets, RasterUnions>()),
        m_touched(ThreadScratch<std::vector<uint8_t>, RasterUnions>()),
        m_placed(ThreadScratch<std::vector<uint8_t>, RasterReplay>()) {
    m_sets.Reset(entries);
    m_touched.resize(entries);
    m_placed.resize(entries);
    for (size_t e = 0; e < entries; ++e) {
      m_touched[e] = held[e] & EdgeVertexMap::kHeldEarlier;
      m_placed[e] = held[e] != 0;
    }
  }
  // The corners' entries p, q, r as scalars: read back as pairs from the
  // array the look-ups just wrote, they would wait for the stores. Joins
  // p with q, then q with r, finding q's root once.
  void UniteTriangle(uint64_t p, uint64_t q, uint64_t r) {
    const uint64_t rootQ = Join(m_sets.FindRoot(p), m_sets.FindRoot(q));
    Join(rootQ, m_sets.FindRoot(r));
  }
  // Puts each vertex the replay does not place below its set's
  // representative in `meshSets` and returns the replay, in welded vertices.
  RasterReplay Finish(const EdgeVertexMap::PositionList& welded, VertexSets& meshSets) {
    RasterReplay replay;
    for (const auto& [a, b] : m_joins) replay.unions.emplace_back(welded[a], welded[b]);
    auto& belowCount = ThreadScratch<std::vector<uint64_t>, RasterReplay>();
    belowCount.assign(m_held.size(), 0);
    for (size_t e = 0; e < m_held.size(); ++e) {
      const uint64_t root = m_sets.RootOf(e);
      const uint64_t target = m_sets.RepresentativeOf(root);
      if (e == target) continue;
      if (m_held[e] == EdgeVertexMap::kHeldLater) {
        replay.unions.emplace_back(welded[target], welded[e]);
      } else if (!m_placed[e]) {
        meshSets.PutBelow(welded[e], welded[target]);
        ++belowCount[root];
      }
    }
    for (size_t e = 0; e < m_held.size(); ++e) {
      if (belowCount[e] > 0) replay.grows.emplace_back(welded[m_sets.RepresentativeOf(e)], belowCount[e]);
    }
    return replay;
  }

 private:
  // Unites the sets of roots a and b; returns the root of the set they are
  // in now.
  uint64_t Join(uint64_t rootA, uint64_t rootB) {
    VertexSets::Union found;
    if (!m_sets.UniteRoots(rootA, rootB, found)) return rootA;
    if (m_touched[found.rootB]) {
      const uint64_t representativeA = m_sets.RepresentativeOf(found.top);
      m_placed[representativeA] = 1;
      m_joins.emplace_back(representativeA, found.representativeB);
    }
    m_touched[found.top] = m_touched[found.rootA] | m_touched[found.rootB];
    return found.top;
  }

  const EdgeVertexMap::SharedList& m_held;
  VertexSets& m_sets;
  // Per root, whether its set holds a vertex of an earlier raster.
  std::vector<uint8_t>& m_touched;
  // Per entry, whether the replay places it in the mesh's sets.
  std::vector<uint8_t>& m_placed;
  // The joins of touched b's sets, in order, as representatives' entries.
  std::vector<CornerPair> m_joins;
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
// holds has all its triangles in this raster, so their normals are summed
// here in triangle order and packed as soon as the raster is done; the
// normals bound for a vertex other rasters share are handed back, in
// triangle order, to be summed in raster order with theirs. The sums are
// the thread's, kept from one raster to the next.
class RasterNormals {
 public:
  // A normal bound for a shared vertex (its welded index).
  using SharedNormals = std::vector<std::pair<uint64_t, glm::vec3>>;

  RasterNormals(const EdgeVertexMap& map, const EdgeVertexMap::SharedList& held)
      : m_entries(map.Entries()), m_held(held), m_sums(ThreadScratch<std::vector<glm::vec3>, RasterNormals>()) {
    m_sums.assign(m_entries.size(), glm::vec3(0.0f));
  }
  // The corners' entries p, q, r; `welded` the welded index of each entry.
  void AddTriangle(uint64_t p, uint64_t q, uint64_t r, const uint64_t* welded) {
    const glm::vec3 normal =
        MeshTriangleNormal(m_entries[p].vertex.position, m_entries[q].vertex.position, m_entries[r].vertex.position);
    Add(p, normal, welded);
    Add(q, normal, welded);
    Add(r, normal, welded);
  }
  // Packs the normals of the vertices only this raster holds into the
  // mesh and returns the shared ones.
  SharedNormals Finish(const uint64_t* welded, MeshVertexArray& vertices) {
    for (size_t e = 0; e < m_entries.size(); ++e) {
      if (m_held[e] == 0) PackMeshNormal(m_sums[e], vertices[welded[e]].normal);
    }
    return std::move(m_shared);
  }

 private:
  void Add(uint64_t entry, const glm::vec3& normal, const uint64_t* welded) {
    if (m_held[entry] == 0) {
      m_sums[entry] += normal;
    } else {
      m_shared.emplace_back(welded[entry], normal);
    }
  }

  const EdgeVertexMap::EntryList& m_entries;
  const EdgeVertexMap::SharedList& m_held;
  std::vector<glm::vec3>& m_sums;
  SharedNormals m_shared;
};

// Sums and packs the normals of the vertices several rasters share, given
// each raster's in raster order: stretches of the welded vertices on
// `threads` threads, each gathering its own vertices' normals in that
// order, ordering them by vertex (keeping that order among a vertex's) and
// summing each vertex's, as one pass over the triangles would. The shared
// vertices are a few in a hundred, spread over the whole mesh: an array
// over every vertex for their sums would be fresh memory touched nearly
// everywhere.
void PackSharedNormals(const std::vector<RasterNormals::SharedNormals>& perRaster, ExtractedMesh& mesh,
                       size_t threads) {
  size_t count = 0;
  for (const auto& normals : perRaster) count += normals.size();
  if (count == 0) return;
  const size_t stretches = AssemblyThreadsFor(threads, count);
  AssemblyThreads::RunStretches(mesh.vertexCount, stretches, [&](size_t, uint64_t first, uint64_t last) {
    RasterNormals::SharedNormals mine;
    for (const auto& normals : perRaster) {
      for (const auto& bound : normals) {
        if (bound.first >= first && bound.first < last) mine.push_back(bound);
      }
    }
    std::stable_sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < mine.size();) {
      const uint64_t vertex = mine[i].first;
      glm::vec3 sum(0.0f);
      for (; i < mine.size() && mine[i].first == vertex; ++i) sum += mine[i].second;
      PackMeshNormal(sum, mesh.vertices[vertex].normal);
    }
  });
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
  // cost more than the unions in them.
  KeptScratch<VertexSets, RasterReplays> keptSets(unitePerRaster ? mesh->vertexCount : 0);
  VertexSets& sets = *keptSets;
  if (unitePerRaster) sets.Reset(mesh->vertexCount, threads);
  std::optional<RasterReplays> replays;
  if (unitePerRaster) replays.emplace(sets, lists.size());
  std::atomic<bool> everyKeyOwn{true};
  std::vector<RasterNormals::SharedNormals> sharedNormals(normalsPerRaster ? lists.size() : 0);
  const EdgeVertexMap none;
  // entryOf(t, k): the place in raster m's map of corner k of its
  // triangle t, or -1 when it is not found there (every map is then
  // searched for the key).
  auto translateRaster = [&](size_t m, auto entryOf) {
    std::optional<RasterUnions> unions;
    if (unitePerRaster) unions.emplace(maps[m].Size(), shared[m]);
    std::optional<RasterNormals> normals;
    if (normalsPerRaster) normals.emplace(maps[m], shared[m]);
    MeshIndex* index = mesh->indices.get() + firstCorner[m];
    const uint64_t* welded = m < positions.size() ? positions[m].data() : nullptr;
    for (size_t t = 0; t < lists[m].size(); ++t) {
      int64_t entries[3];
      for (int k = 0; k < 3; ++k) {
        entries[k] = entryOf(t, k);
        *index++ = static_cast<MeshIndex>(entries[k] >= 0 ? welded[entries[k]]
                                                          : WeldedIndexElsewhere(lists[m][t][k], maps, positions));
      }
      if (!unions && !normals) continue;
      if (entries[0] < 0 || entries[1] < 0 || entries[2] < 0) {
        everyKeyOwn = false;
        unions.reset();
        normals.reset();
        continue;
      }
      const auto p = static_cast<uint64_t>(entries[0]);
      const auto q = static_cast<uint64_t>(entries[1]);
      const auto r = static_cast<uint64_t>(entries[2]);
      if (normals) normals->AddTriangle(p, q, r, welded);
      if (unions) unions->UniteTriangle(p, q, r);
    }
    if (normals) sharedNormals[m] = normals->Finish(welded, mesh->vertices);
    if (!unions) return;
    replays->Done(m, unions->Finish(positions[m], sets));
  };
  const auto& entryLists = store.entryTriangleLists[static_cast<size_t>(slot)];
  AssemblyThreads::Run(lists.size(), threads, [&](size_t m) {
    // The places the walk found, where it found them, each taken when its
    // entry holds the corner's key (a store changed after its walks may
    // not keep them); the keys looked up otherwise.
    if (m < maps.size() && m < entryLists.size() && !lists[m].empty() && entryLists[m].size() == lists[m].size()) {
      const EntryTriangleList& places = entryLists[m];
      const EdgeVertexMap::EntryList& entries = maps[m].Entries();
      return translateRaster(m, [&](size_t t, int k) {
        const uint32_t place = places[t][k];
        const bool holds = place < entries.size() && entries[place].key == lists[m][t][k];
        return holds ? static_cast<int64_t>(place) : int64_t{-1};
      });
    }
    const RasterKeys keys(m < maps.size() ? maps[m] : none);
    RasterEntryMemo memo(keys);
    translateRaster(m, [&](size_t t, int k) { return memo.EntryOf(lists[m][t][k]); });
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
    mesh->ListComponents(sets, threads);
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
