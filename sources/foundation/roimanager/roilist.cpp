/*
 * Keeps the entries sorted and hands out ids from two counters, one rising and one falling. Assign
 * sorts the whole list and sets both counters; Add relies on that order to find its place by
 * binary search. Erasing leaves the counters alone, so an erased entry does not give its id back.
 */
#include "foundation/roimanager/roilist.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Saved ids first, ascending; then 0 and the temporary ids, -1 first.
bool ComesBeforeInRoiOrder(const RoiRecords::RoiMeta& a, const RoiRecords::RoiMeta& b) {
  // Ids 3, -2, 0, 1, -1 sort as 1, 3, 0, -1, -2. The negation is done in 64 bits because the
  // smallest int32 has no positive counterpart in 32.
  const auto rank = [](int32_t id) { return id > 0 ? std::pair(0, int64_t{id}) : std::pair(1, -int64_t{id}); };
  return rank(a.id) < rank(b.id);
}

bool IsRoiId(int64_t id) {
  return id >= std::numeric_limits<int32_t>::min() && id <= std::numeric_limits<int32_t>::max();
}

}  // namespace

void RoiList::Assign(std::vector<RoiRecords::RoiMeta> entries, const std::vector<int32_t>& knownIds) {
  m_entries = std::move(entries);
  std::stable_sort(m_entries.begin(), m_entries.end(), ComesBeforeInRoiOrder);
  // Starting both at 0 makes an empty project begin at 1 and -1; known ids 5 and -3 lead to 6 and
  // -4.
  int64_t largest = 0;
  int64_t smallest = 0;
  for (int32_t id : knownIds) {
    largest = std::max<int64_t>(largest, id);
    smallest = std::min<int64_t>(smallest, id);
  }
  for (const RoiRecords::RoiMeta& meta : m_entries) {
    largest = std::max<int64_t>(largest, meta.id);
    smallest = std::min<int64_t>(smallest, meta.id);
  }
  m_nextId = largest + 1;
  m_nextTemporaryId = smallest - 1;
}

std::optional<int32_t> RoiList::TakeNextId() {
  if (!IsRoiId(m_nextId)) return std::nullopt;
  return static_cast<int32_t>(m_nextId++);
}

std::optional<int32_t> RoiList::TakeNextTemporaryId() {
  if (!IsRoiId(m_nextTemporaryId)) return std::nullopt;
  return static_cast<int32_t>(m_nextTemporaryId--);
}

int32_t RoiList::PeekNextId() const { return IsRoiId(m_nextId) ? static_cast<int32_t>(m_nextId) : 0; }

int32_t RoiList::PeekNextTemporaryId() const {
  return IsRoiId(m_nextTemporaryId) ? static_cast<int32_t>(m_nextTemporaryId) : 0;
}

void RoiList::Add(const RoiRecords::RoiMeta& meta) {
  // An entry with an id already present goes after the existing one, so Find and Erase still meet
  // the older entry first.
  m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), meta, ComesBeforeInRoiOrder), meta);
}

bool RoiList::Erase(int32_t id) {
  const auto found =
      std::find_if(m_entries.begin(), m_entries.end(), [id](const RoiRecords::RoiMeta& meta) { return meta.id == id; });
  if (found == m_entries.end()) return false;
  m_entries.erase(found);
  return true;
}

const RoiRecords::RoiMeta* RoiList::Find(int32_t id) const {
  const auto found =
      std::find_if(m_entries.begin(), m_entries.end(), [id](const RoiRecords::RoiMeta& meta) { return meta.id == id; });
  return found != m_entries.end() ? &*found : nullptr;
}
