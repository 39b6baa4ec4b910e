#include "foundation/voxels/marchingcubes/edgevertexmap.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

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

EdgeVertexMap EdgeVertexMap::Merge(const std::vector<EdgeVertexMap>& maps,
                                   std::vector<std::vector<uint64_t>>* positions) {
  // Heap of (key, map number, position in that map); the smallest key comes
  // first, and among equal keys the later map.
  using Cursor = std::pair<EdgeKey, std::pair<size_t, size_t>>;
  auto later = [](const Cursor& a, const Cursor& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.first < b.second.first;
  };
  std::priority_queue<Cursor, std::vector<Cursor>, decltype(later)> heap(later);
  size_t total = 0;
  if (positions != nullptr) positions->assign(maps.size(), {});
  for (size_t m = 0; m < maps.size(); ++m) {
    if (positions != nullptr) (*positions)[m].resize(maps[m].Size());
    total += maps[m].Size();
    if (!maps[m].Empty()) heap.push({maps[m].m_entries[0].key, {m, 0}});
  }
  EdgeVertexMap merged;
  merged.m_entries.reserve(total);
  while (!heap.empty()) {
    const Cursor top = heap.top();
    heap.pop();
    const auto& source = maps[top.second.first].m_entries;
    if (merged.m_entries.empty() || merged.m_entries.back().key != top.first) {
      merged.m_entries.push_back(source[top.second.second]);
    }
    if (positions != nullptr) (*positions)[top.second.first][top.second.second] = merged.m_entries.size() - 1;
    const size_t next = top.second.second + 1;
    if (next < source.size()) heap.push({source[next].key, {top.second.first, next}});
  }
  return merged;
}
