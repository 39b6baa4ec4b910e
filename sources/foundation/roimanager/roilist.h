#pragma once
// RoiList: the stored ROIs of one project in memory, in their display
// order (ids above 0 ascending, then 0 and the negative ids from -1
// downwards), with the ids the next saved and the next temporary ROI take.
// Saved ROIs count up from one above the largest id the project has ever
// stored; temporary ones count down from one below the smallest (-1 when
// none is negative).
//
// A plain value; render thread.
#include <cstdint>
#include <vector>

#include "foundation/roimanager/roimeta.h"

class RoiList {
 public:
  // Replaces the list with `entries`; the next ids are taken from
  // `knownIds` (every id the project's records name, readable or not), so
  // that no new ROI reuses one of them.
  void Assign(std::vector<RoiRecords::RoiMeta> entries, const std::vector<int32_t>& knownIds);
  // The id for a new ROI, which it then consumes.
  int32_t TakeNextId() { return m_nextId++; }
  int32_t TakeNextTemporaryId() { return m_nextTemporaryId--; }
  int32_t PeekNextId() const { return m_nextId; }
  int32_t PeekNextTemporaryId() const { return m_nextTemporaryId; }

  // Inserts the entry at its place in the order.
  void Add(const RoiRecords::RoiMeta& meta);
  // Removes the first entry with `id`; false when none has it.
  bool Erase(int32_t id);
  // The first entry with `id`, or null.
  const RoiRecords::RoiMeta* Find(int32_t id) const;

  const std::vector<RoiRecords::RoiMeta>& GetEntries() const { return m_entries; }
  int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }

 private:
  std::vector<RoiRecords::RoiMeta> m_entries;
  int32_t m_nextId = 0;
  int32_t m_nextTemporaryId = -1;
};
