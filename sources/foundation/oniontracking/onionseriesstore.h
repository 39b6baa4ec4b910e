#pragma once
// OnionSeriesStore: the onion tracking series of one project as its
// metadata database keeps them, under experiment keys of the accessor's
// current experiment:
//   "multiTracking::<id>"  an OnionPointSeries (int32 red, green, blue,
//                          int32 n, n times int32 frame and three float32)
//                          in voxel units about the volume centre
//   "onion_series::<id>"   legacy series in the scaled frame, converted
//                          once (and deleted) by LoadSeries
// and the project key "voxelSize" (default (1, 1, 1)). Series given to and
// returned by the store are in the scaled frame unless named voxel series.
//
// A value shorter than its record, or a key whose last token is not a
// number, is skipped with a warning: one damaged series must not close the
// project. The store rule (demo mode, rooms) is the caller's. Thread: the
// caller's.
#include <cstdint>
#include <map>

#include <glm/vec3.hpp>

#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/dbaccessor.h"

namespace StateRecords {
// The database record of a series, found by argument-dependent lookup from
// the accessor's record operations.
void Serialise(const NQ::FileHandle& handle, const OnionPointSeries& series);
void Deserialise(const NQ::FileHandle& handle, OnionPointSeries& series);
}  // namespace StateRecords

class OnionSeriesStore {
 public:
  using SeriesMap = std::map<int32_t, StateRecords::OnionPointSeries>;

  OnionSeriesStore() = default;
  explicit OnionSeriesStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  const ProjectIO::DBAccessor& GetDB() const { return m_db; }
  // "voxelSize", or (1, 1, 1) when missing or damaged (warned).
  glm::vec3 GetVoxelSize() const;

  // Converts any legacy "onion_series::" records (then deletes them), then
  // every "multiTracking::" record by id, scaled.
  SeriesMap LoadSeries();
  void StoreSeries(int32_t id, const StateRecords::OnionPointSeries& series);
  // Stores a series already in voxel units.
  void StoreVoxelSeries(int32_t id, const StateRecords::OnionPointSeries& voxelSeries);
  void DeleteSeries(int32_t id);
  void DeleteAllSeries();
  // Whether a series is stored under `id` (in this format or the legacy one).
  bool HasSeries(int32_t id) const;
  // An import: every stored series is replaced by `voxelSeries`, in one
  // atomic write: false (logged) when it failed and the old series stay.
  bool ReplaceSeries(const SeriesMap& voxelSeries);

 private:
  SeriesMap ReadSeriesWithPrefix(const char* prefix) const;

  ProjectIO::DBAccessor m_db;
};
