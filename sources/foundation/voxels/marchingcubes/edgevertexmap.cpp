#include "foundation/voxels/marchingcubes/edgevertexmap.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <queue>
#include <utility>

#include "foundation/voxels/marchingcubes/assemblythreads.h"

namespace {

using MapEntry = EdgeVertexMap::Entry;
// Per map, the first entry of a key range (a cut in every map at once).
using MapCut = std::vector<size_t>;
using MergedPositions = std::vector<std::vector<uint64_t>>;

// Ranges a thread: more than one, so that a thread slowed down by others on
// the machine leaves its later ranges to the rest.
constexpr size_t kRangesPerThread = 4;
// Keys sampled a range to find the cuts between ranges.
constexpr size_t kSamplesPerRange = 16;

// Keys cutting the union of the maps into about `ranges` ranges of equal
// size: quantiles of every map sampled at one stride, so a large map has a
// proportional share of the samples. Ascending, no key twice.
std::vector<EdgeKey> RangeCutKeys(const std::vector<EdgeVertexMap>& maps, size_t total, size_t ranges) {
  std::vector<EdgeKey> samples;
  const size_t stride = std::max<size_t>(1, total / (ranges * kSamplesPerRange));
  for (const EdgeVertexMap& map : maps) {
    for (size_t k = stride / 2; k < map.Size(); k += stride) samples.push_back(map.Entries()[k].key);
  }
  std::sort(samples.begin(), samples.end());
  std::vector<EdgeKey> cuts;
  for (size_t r = 1; r < ranges && !samples.empty(); ++r) {
    const EdgeKey key = samples[samples.size() * r / ranges];
    if (cuts.empty() || cuts.back() < key) cuts.push_back(key);
  }
  return cuts;
}

// The cut in every map before the first entry not below `key`: a key held
// by several maps falls in one range in all of them.
MapCut CutBefore(const std::vector<EdgeVertexMap>& maps, EdgeKey key) {
  MapCut cut(maps.size());
  for (size_t m = 0; m < maps.size(); ++m) {
    const auto& entries = maps[m].Entries();
    cut[m] = static_cast<size_t>(
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const MapEntry& entry, EdgeKey wanted) { return entry.key < wanted; }) -
        entries.begin());
  }
  return cut;
}

// The cuts from the first entries of the maps to their ends, through the
// cut keys.
std::vector<MapCut> RangeCuts(const std::vector<EdgeVertexMap>& maps, size_t total, size_t ranges) {
  std::vector<MapCut> cuts{MapCut(maps.size(), 0)};
  for (EdgeKey key : RangeCutKeys(maps, total, ranges)) cuts.push_back(CutBefore(maps, key));
  MapCut ends(maps.size());
  for (size_t m = 0; m < maps.size(); ++m) ends[m] = maps[m].Size();
  cuts.push_back(std::move(ends));
  return cuts;
}

// The k-way merge of the entries [begin[m], end[m]) of every map into
// `merged`, one entry per key, the later map's for a key in several;
// (*positions)[m][k] is set to the entry's index in `merged`.
void MergeRange(const std::vector<EdgeVertexMap>& maps, const MapCut& begin, const MapCut& end,
                EdgeVertexMap::EntryList& merged, MergedPositions* positions) {
  // Heap of (key, map number, position in that map); the smallest key comes
  // first, and among equal keys the later map.
  using Cursor = std::pair<EdgeKey, std::pair<size_t, size_t>>;
  auto later = [](const Cursor& a, const Cursor& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.first < b.second.first;
  };
  std::priority_queue<Cursor, std::vector<Cursor>, decltype(later)> heap(later);
  size_t total = 0;
  for (size_t m = 0; m < maps.size(); ++m) {
    total += end[m] - begin[m];
    if (begin[m] < end[m]) heap.push({maps[m].Entries()[begin[m]].key, {m, begin[m]}});
  }
  merged.reserve(total);
  while (!heap.empty()) {
    const Cursor top = heap.top();
    heap.pop();
    const auto& source = maps[top.second.first].Entries();
    if (merged.empty() || merged.back().key != top.first) merged.push_back(source[top.second.second]);
    if (positions != nullptr) (*positions)[top.second.first][top.second.second] = merged.size() - 1;
    const size_t next = top.second.second + 1;
    if (next < end[top.second.first]) heap.push({source[next].key, {top.second.first, next}});
  }
}

}  // namespace

void EdgeVertexMap::Insert(EdgeKey key, const glm::vec3& position) {
  m_entries.push_back(Entry{key, EdgeVertex{0, position}});
  m_sealed = false;
}

void EdgeVertexMap::Seal() {
  if (m_sealed) return;
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  auto end = std::unique(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.key == b.key; });
  m_entries.erase(end, m_entries.end());
  m_sealed = true;
}

int64_t EdgeVertexMap::IndexOf(EdgeKey key) const {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                             [](const Entry& entry, EdgeKey wanted) { return entry.key < wanted; });
  if (it == m_entries.end() || it->key != key) return -1;
  return it - m_entries.begin();
}

const EdgeVertexMap::Entry* EdgeVertexMap::Find(EdgeKey key) const {
  const int64_t index = IndexOf(key);
  return index < 0 ? nullptr : &m_entries[static_cast<size_t>(index)];
}

EdgeVertexMap EdgeVertexMap::Merge(const std::vector<EdgeVertexMap>& maps, MergedPositions* positions,
                                   size_t threads) {
  size_t total = 0;
  if (positions != nullptr) positions->assign(maps.size(), {});
  for (size_t m = 0; m < maps.size(); ++m) {
    if (positions != nullptr) (*positions)[m].resize(maps[m].Size());
    total += maps[m].Size();
  }
  const std::vector<MapCut> cuts = RangeCuts(maps, total, threads <= 1 ? 1 : kRangesPerThread * threads);
  const size_t ranges = cuts.size() - 1;
  std::vector<EntryList> parts(ranges);
  AssemblyThreads::Run(ranges, threads,
                       [&](size_t r) { MergeRange(maps, cuts[r], cuts[r + 1], parts[r], positions); });
  EdgeVertexMap merged;
  if (ranges == 1) {
    merged.m_entries = std::move(parts[0]);
    return merged;
  }
  // Each range's entries go after those of the ranges below it, written on
  // the threads that merged them.
  std::vector<size_t> first(ranges + 1, 0);
  for (size_t r = 0; r < ranges; ++r) first[r + 1] = first[r] + parts[r].size();
  merged.m_entries.resize(first[ranges]);
  AssemblyThreads::Run(ranges, threads, [&](size_t r) {
    std::copy(parts[r].begin(), parts[r].end(), merged.m_entries.begin() + static_cast<std::ptrdiff_t>(first[r]));
    if (positions == nullptr) return;
    for (size_t m = 0; m < maps.size(); ++m) {
      for (size_t k = cuts[r][m]; k < cuts[r + 1][m]; ++k) (*positions)[m][k] += first[r];
    }
  });
  return merged;
}
