#pragma once
// CountingPointStore: the counting points of one project as its metadata
// database keeps them, under experiment keys of the accessor's current
// experiment:
//   "countingPoints::<uniqueID>"  a ColorPoint (20 bytes) in voxel units
//                                 about the volume centre
//   "countUniqueID"               exactly 4 bytes, the id the next point gets
//   "lastTempPoints"              a vec3 list, the rejected automatic result
//   "proofSession"                the last ProofSession
//   "points::<any>"               legacy ColorPoints in the scaled frame,
//                                 converted once by LoadPoints
// and the project key "voxelSize" (default (1, 1, 1)). Positions given to
// and returned by the store are in the scaled frame (voxels about the
// centre times the voxel size); the store divides on every write and
// multiplies on every read.
//
// A stored value shorter than its record is skipped with a warning, never
// thrown out of here: one damaged record must not close the project. A
// store without a database reads nothing and writes nothing. Thread: the
// caller's; the database serialises its own access.
#include <cstdint>
#include <map>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/countingpointmanager/proofsession.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/dbaccessor.h"

namespace StateRecords {
// The database record of a counting point, found by argument-dependent
// lookup from the accessor's record operations.
void Serialise(const NQ::FileHandle& handle, const ColorPoint& point);
void Deserialise(const NQ::FileHandle& handle, ColorPoint& point);
}  // namespace StateRecords

class CountingPointStore {
 public:
  CountingPointStore() = default;
  explicit CountingPointStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  const ProjectIO::DBAccessor& GetDB() const { return m_db; }
  // "voxelSize", or (1, 1, 1) when missing or damaged (warned).
  glm::vec3 GetVoxelSize() const;

  // Converts any legacy "points::" records (then deletes them), then every
  // "countingPoints::" record in key order, positions scaled.
  std::vector<StateRecords::ColorPoint> LoadPoints();
  // The stored "countUniqueID", or -1 when there is none.
  int32_t LoadUniqueId() const;
  void StoreUniqueId(int32_t nextId);
  void StorePoint(const StateRecords::ColorPoint& point);
  void DeletePoint(int32_t uniqueId);
  void DeleteAllPoints();

  // Empty when missing or damaged.
  std::vector<glm::vec3> LoadLastTempPoints() const;
  void StoreLastTempPoints(const std::vector<glm::vec3>& points);
  void DeleteLastTempPoints();

  // An empty session when missing or damaged.
  ProofSession LoadSession() const;
  void StoreSession(const ProofSession& session);
  void DeleteSession();

  // An import: every stored point is replaced by `voxelPoints` (positions
  // already in voxel units; the uniqueIDs become 0 .. n - 1 in order), the
  // counter becomes n so that later points never reuse an imported id, and
  // the session, which no longer matches the points, is deleted. One atomic
  // write: false (logged) when it failed and the old points stay.
  bool ReplacePoints(const std::vector<StateRecords::ColorPoint>& voxelPoints);
  // The count of each colour among `points`, ids 0 to 6 always present.
  static std::map<int32_t, int32_t> CountColors(const std::vector<StateRecords::ColorPoint>& points);

 private:
  // Every decodable ColorPoint under the experiment prefix, in key order.
  std::vector<StateRecords::ColorPoint> ReadPointsWithPrefix(const std::string& prefix) const;
  void PutPoint(const StateRecords::ColorPoint& voxelPoint);

  ProjectIO::DBAccessor m_db;
};
