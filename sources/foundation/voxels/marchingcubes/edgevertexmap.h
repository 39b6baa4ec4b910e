#pragma once
// EdgeVertexMap: the vertices of one extraction keyed by EdgeKey, with the
// semantics of an ordered map. Insertions are appended; Seal sorts them by
// key and drops repeated keys (the first insertion of a key wins, as an
// ordered map's insert would leave it), after which the entries are in
// ascending key order and Find works. A sealed map stays sealed until the
// next Insert.
//
// Merge welds several sealed maps into one by a k-way merge, keeping one
// entry per key: the vertex numbering of the welded mesh is the position in
// ascending key order. On several threads the keys are cut into ranges,
// each merged on its own and placed after the ranges below it, so the
// result is the one-thread merge's, entry for entry.
//
// Thread: a map belongs to one thread at a time; no locks. Merge only reads
// its maps and may spread itself over threads of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "taskmanager/assemblythreads.h"
#include "misc/hugepages.h"
#include "misc/unwrittenallocator.h"

// A cube edge of a level, unique across rasters (see MarchingCubes::GetEdgeKey).
using EdgeKey = uint64_t;

// One vertex of an edge: its number in the welded mesh (set by the assembly,
// undefined before) and its position in voxel units of the level. Left
// unwritten by default, so that a merge sizing its map writes it only once.
struct EdgeVertex {
  uint64_t index;
  glm::vec3 position;
};

class EdgeVertexMap {
 public:
  struct Entry {
    EdgeKey key;
    EdgeVertex vertex;
  };
  using EntryList = std::vector<Entry, UnwrittenAllocator<Entry>>;

  // Adds the key unless an earlier insertion holds it (checked at Seal).
  // Inline: a walk inserts a vertex for every other triangle.
  void Insert(EdgeKey key, const glm::vec3& position) {
    m_entries.push_back(Entry{key, EdgeVertex{0, position}});
    m_sealed = false;
  }
  // Room for `insertions` insertions before the entries have to grow.
  void Reserve(size_t insertions) {
    m_entries.reserve(insertions);
    AdviseHugePages(m_entries.data(), m_entries.capacity() * sizeof(Entry));
  }
  // Room for `insertions` insertions in all, the room past the entries on
  // huge pages whatever its size (::ReserveOnHugePages): for a map the
  // caller expects to fill nearly that far.
  void ReserveOnHugePages(size_t insertions) { ::ReserveOnHugePages(m_entries, insertions); }
  // Orders the entries by key, keeping the first insertion of each key.
  // With `places`, (*places)[i] is set to the place in the sealed map of
  // the key of Entries()[i] as it was before sealing.
  void Seal(std::vector<uint32_t>* places = nullptr);
  // The entry of `key` in a sealed map, or null.
  const Entry* Find(EdgeKey key) const;
  // The position of `key` in ascending key order of a sealed map, or -1.
  int64_t IndexOf(EdgeKey key) const;

  bool Empty() const { return m_entries.empty(); }
  size_t Size() const { return m_entries.size(); }
  const EntryList& Entries() const { return m_entries; }

  // One sealed map holding every key of the sealed `maps` once; for a key in
  // several maps the later map's value is kept (the values are equal).
  // With `positions`, (*positions)[m][k] is set to the index in the merged
  // map of entry k of maps[m]. `threads` (at least 1) is how many threads
  // it may use, the calling one included.
  static EdgeVertexMap Merge(const std::vector<EdgeVertexMap>& maps,
                             std::vector<std::vector<uint64_t>>* positions = nullptr, size_t threads = 1);

  // Per map, the merged index of each entry; left unwritten when sized, so
  // that the threads of the merge are the first to touch it.
  using PositionList = std::vector<uint64_t, UnwrittenAllocator<uint64_t>>;
  // Merge's numbering without the merged map, for a caller that keeps the
  // entries elsewhere: sets positions[m][k] as Merge does, calls
  // takeCount(count) once with the merged count, then place(index, entry) with
  // the entry Merge would keep at each merged index (a key in several maps
  // is placed once a map, the later map last). The places run on the
  // merge's threads, each merged index on one thread.
  // With `shared`, (*shared)[m][k] is also set: kHeldEarlier when a map
  // before maps[m] holds the key of its entry k, with kHeldLater added when
  // a map after it does; 0 when no other map holds it.
  using SharedList = std::vector<uint8_t, UnwrittenAllocator<uint8_t>>;
  static constexpr uint8_t kHeldEarlier = 1;
  static constexpr uint8_t kHeldLater = 2;
  template <typename TakeCount, typename Place>
  static void MergeInPlace(const std::vector<EdgeVertexMap>& maps, std::vector<PositionList>& positions,
                           size_t threads, TakeCount takeCount, Place place,
                           std::vector<SharedList>* shared = nullptr);

 private:
  // Per map, the first entry of a key range (a cut in every map at once).
  using MapCut = std::vector<size_t>;
  // The key ranges of a merge: ranges + 1 cuts, and the merged index of
  // each range's first key, with the merged count after the last.
  struct NumberedRanges {
    std::vector<MapCut> cuts;
    std::vector<size_t> first;
  };
  // Sizes `positions` (and `shared`, unless null) and sets each entry's
  // index within its range (and whether another map holds its key).
  static NumberedRanges NumberRanges(const std::vector<EdgeVertexMap>& maps, std::vector<PositionList>& positions,
                                     std::vector<SharedList>* shared, size_t threads);

  EntryList m_entries;
  bool m_sealed = true;
};

template <typename TakeCount, typename Place>
void EdgeVertexMap::MergeInPlace(const std::vector<EdgeVertexMap>& maps, std::vector<PositionList>& positions,
                                 size_t threads, TakeCount takeCount, Place place,
                                 std::vector<SharedList>* shared) {
  const NumberedRanges ranges = NumberRanges(maps, positions, shared, threads);
  takeCount(ranges.first.back());
  AssemblyThreads::Run(ranges.first.size() - 1, threads, [&](size_t r) {
    for (size_t m = 0; m < maps.size(); ++m) {
      const EntryList& entries = maps[m].m_entries;
      PositionList& numbers = positions[m];
      for (size_t k = ranges.cuts[r][m]; k < ranges.cuts[r + 1][m]; ++k) {
        numbers[k] += ranges.first[r];
        place(numbers[k], entries[k]);
      }
    }
  });
}
