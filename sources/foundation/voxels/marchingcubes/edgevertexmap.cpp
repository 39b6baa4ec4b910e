#include "foundation/voxels/marchingcubes/edgevertexmap.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <numeric>
#include <utility>

#include "taskmanager/assemblythreads.h"

namespace {

using MapEntry = EdgeVertexMap::Entry;
using MapCut = std::vector<size_t>;
using PositionList = EdgeVertexMap::PositionList;
using SharedList = EdgeVertexMap::SharedList;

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

// The k-way merge of the entries [begin[m], end[m]) of every map, one
// merged index per key: positions[m][k] is set to the index of entry k of
// map m among the range's keys, and with `shared` (*shared)[m][k] to
// whether another map holds its key; returns how many keys the range has. The
// maps of neighbouring rasters interleave in runs (a raster's part of a row
// of the level), so a map keeps the lead while its next key stays ahead of
// every other map's, and the heap is only consulted when the run ends.
size_t NumberRange(const std::vector<EdgeVertexMap>& maps, const MapCut& begin, const MapCut& end,
                   std::vector<PositionList>& positions, std::vector<SharedList>* shared) {
  // Heap of (key, map number), the smallest key on top and among equal
  // keys the later map: below(a, b) when a comes after b.
  using Cursor = std::pair<EdgeKey, size_t>;
  auto below = [](const Cursor& a, const Cursor& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  };
  std::vector<Cursor> heap;
  MapCut next = begin;
  for (size_t m = 0; m < maps.size(); ++m) {
    if (begin[m] < end[m]) heap.emplace_back(maps[m].Entries()[begin[m]].key, m);
  }
  std::make_heap(heap.begin(), heap.end(), below);
  size_t count = 0;
  EdgeKey last = 0;
  // Where the last key came from: a repeated key marks both entries, each
  // with the side the other's map is on.
  uint8_t* lastShared = nullptr;
  size_t lastMap = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), below);
    const size_t m = heap.back().second;
    heap.pop_back();
    const auto& source = maps[m].Entries();
    PositionList& numbers = positions[m];
    uint8_t* sharedFlags = shared != nullptr ? (*shared)[m].data() : nullptr;
    for (size_t k = next[m];;) {
      const EdgeKey key = source[k].key;
      const bool repeated = count != 0 && last == key;
      if (!repeated) ++count;
      last = key;
      numbers[k] = count - 1;
      if (sharedFlags != nullptr) {
        sharedFlags[k] = 0;
        if (repeated) {
          const bool lastBefore = lastMap < m;
          sharedFlags[k] = lastBefore ? EdgeVertexMap::kHeldEarlier : EdgeVertexMap::kHeldLater;
          *lastShared |= lastBefore ? EdgeVertexMap::kHeldLater : EdgeVertexMap::kHeldEarlier;
        }
        lastShared = sharedFlags + k;
        lastMap = m;
      }
      if (++k == end[m]) break;
      const Cursor following{source[k].key, m};
      if (heap.empty() || below(heap.front(), following)) continue;
      next[m] = k;
      heap.push_back(following);
      std::push_heap(heap.begin(), heap.end(), below);
      break;
    }
  }
  return count;
}

}  // namespace

void EdgeVertexMap::Seal(std::vector<uint32_t>* places) {
  if (places != nullptr) places->resize(m_entries.size());
  if (m_sealed) {
    if (places != nullptr) std::iota(places->begin(), places->end(), 0u);
    return;
  }
  // A walk inserts nearly in key order: only the upper edges of a region's
  // last row and last slice come before smaller keys. The entries that
  // keep ascending stay where they are, the few others are sorted apart and
  // merged in from the back; ties go by insertion order (kept in the index
  // until the assembly numbers the vertex), so the first insertion of a key
  // comes first and is the one kept.
  for (size_t i = 0; i < m_entries.size(); ++i) m_entries[i].vertex.index = i;
  auto before = [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.vertex.index < b.vertex.index;
  };
  EntryList late;
  size_t ascending = 0;
  for (const Entry& entry : m_entries) {
    if (ascending == 0 || m_entries[ascending - 1].key < entry.key) {
      m_entries[ascending++] = entry;
    } else {
      late.push_back(entry);
    }
  }
  std::sort(late.begin(), late.end(), before);
  size_t write = m_entries.size();
  for (size_t left = ascending, right = late.size(); right > 0;) {
    if (left > 0 && before(late[right - 1], m_entries[left - 1])) {
      m_entries[--write] = m_entries[--left];
    } else {
      m_entries[--write] = late[--right];
    }
  }
  // The first entry of each key kept, in one pass with the places.
  size_t kept = 0;
  uint32_t* const placeOf = places != nullptr ? places->data() : nullptr;
  for (size_t k = 0; k < m_entries.size(); ++k) {
    const Entry entry = m_entries[k];
    if (kept == 0 || entry.key != m_entries[kept - 1].key) m_entries[kept++] = entry;
    if (placeOf != nullptr) placeOf[entry.vertex.index] = static_cast<uint32_t>(kept - 1);
  }
  m_entries.resize(kept);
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

EdgeVertexMap::NumberedRanges EdgeVertexMap::NumberRanges(const std::vector<EdgeVertexMap>& maps,
                                                          std::vector<PositionList>& positions,
                                                          std::vector<SharedList>* shared, size_t threads) {
  size_t total = 0;
  positions.resize(maps.size());
  if (shared != nullptr) shared->resize(maps.size());
  for (size_t m = 0; m < maps.size(); ++m) {
    positions[m].resize(maps[m].Size());
    AdviseHugePages(positions[m].data(), maps[m].Size() * sizeof(uint64_t));
    if (shared != nullptr) (*shared)[m].resize(maps[m].Size());
    total += maps[m].Size();
  }
  NumberedRanges numbered{RangeCuts(maps, total, threads <= 1 ? 1 : kRangesPerThread * threads), {}};
  const size_t ranges = numbered.cuts.size() - 1;
  std::vector<size_t> counts(ranges);
  AssemblyThreads::Run(ranges, threads, [&](size_t r) {
    counts[r] = NumberRange(maps, numbered.cuts[r], numbered.cuts[r + 1], positions, shared);
  });
  // Each range's keys are numbered after those of the ranges below it.
  numbered.first.assign(ranges + 1, 0);
  for (size_t r = 0; r < ranges; ++r) numbered.first[r + 1] = numbered.first[r] + counts[r];
  return numbered;
}

EdgeVertexMap EdgeVertexMap::Merge(const std::vector<EdgeVertexMap>& maps,
                                   std::vector<std::vector<uint64_t>>* positions, size_t threads) {
  EdgeVertexMap merged;
  std::vector<PositionList> numbers;
  MergeInPlace(
      maps, numbers, threads, [&](size_t count) { merged.m_entries.resize(count); },
      [&](uint64_t index, const Entry& entry) { merged.m_entries[index] = entry; });
  if (positions != nullptr) {
    positions->resize(maps.size());
    for (size_t m = 0; m < maps.size(); ++m) (*positions)[m].assign(numbers[m].begin(), numbers[m].end());
  }
  return merged;
}
