#pragma once
// RoiList: the stored ROIs of one project in memory, in their display
// order (ids above 0 ascending, then 0 and the negative ids from -1
// downwards), with the ids the next saved and the next temporary ROI take.
// Saved ROIs count up from one above the largest id the project has ever
// stored; temporary ones count down from one below the smallest (-1 when
// none is negative). Ids are int32: once a direction has reached the end
// of that range (a project holding id 2147483647, say) it gives no more.
//
// A plain value; render thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/roimanager/roimeta.h"

class RoiList {
 public:
  // Replaces the list with `entries`; the next ids are taken from
  // `knownIds` (every id the project's records name, readable or not), so
  // that no new ROI reuses one of them.
  void Assign(std::vector<RoiRecords::RoiMeta> entries, const std::vector<int32_t>& knownIds);
  // The id for a new ROI, which it then consumes; none when the range is
  // used up in that direction.
  std::optional<int32_t> TakeNextId();
  std::optional<int32_t> TakeNextTemporaryId();
  // The id the next Take gives; 0 when it gives none.
  int32_t PeekNextId() const;
  int32_t PeekNextTemporaryId() const;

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
  // Wider than an id, so that one step past either end of the range is
  // held rather than wrapped.
  int64_t m_nextId = 0;
  int64_t m_nextTemporaryId = -1;
};
