#pragma once
// PointTraceStore: the point traces of one project as its metadata
// database keeps them, under experiment keys of the accessor's current
// experiment:
//   "tracking::<name>"  a PointTrace in voxel units about the volume centre
//   "traces::<any>"     legacy PointTraces in the scaled frame, converted
//                       once (and deleted) by LoadTraces
// and the project key "voxelSize" (default (1, 1, 1)). Traces given to and
// returned by the store are in the scaled frame (voxels about the centre
// times the voxel size) unless named voxel traces.
//
// A stored value shorter than its record is skipped with a warning: one
// damaged trace must not close the project. A name whose key does not fit
// the accessor's key limit is refused by the accessor, logged. Whether an
// edit may be stored (demo mode) is the caller's rule. Thread: the
// caller's.
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/pointtracemanager/pointtrace.h"
#include "projectfileio/dbaccessor.h"

class PointTraceStore {
 public:
  PointTraceStore() = default;
  explicit PointTraceStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  const ProjectIO::DBAccessor& GetDB() const { return m_db; }
  // "voxelSize", or (1, 1, 1) when missing or damaged (warned).
  glm::vec3 GetVoxelSize() const;

  // Converts any legacy "traces::" records (stored under their own names,
  // divided by the voxel size once; the old keys deleted), then returns
  // every "tracking::" record in key order, scaled.
  std::vector<PointTrace> LoadTraces();
  // The seven colour traces "Red" to "Violet" in colour order, each the
  // stored trace of its name (LoadTraces) or empty; stored traces of other
  // names are left out.
  std::vector<PointTrace> LoadColourTraces();
  void StoreTrace(const PointTrace& trace);
  // An import: every stored trace is replaced by `voxelTraces` (already in
  // voxel units), stored in order under their names, in one atomic write:
  // false (logged) when it failed and the old traces stay.
  bool ReplaceTraces(const std::vector<PointTrace>& voxelTraces);

 private:
  std::vector<PointTrace> ReadTracesWithPrefix(const char* prefix) const;
  void PutVoxelTrace(const PointTrace& voxelTrace);

  ProjectIO::DBAccessor m_db;
};
