#pragma once
// MeasurementStore: the distance and angle measurements of one project as
// its metadata database keeps them, under experiment keys of the
// accessor's current experiment:
//   "numberOfMeasurements"              int32, count of distance measurements
//   "distanceMeasurements::<i>::<j>"    Anchor j of measurement i (from 1):
//                                       position in voxel units, lengths in
//                                       project units (never read back)
//   "measurementsLabelPos::<i>"         vec3, label of measurement i, voxels
//   "numberOfAngles"                    int32
//   "angleMeasurements::<m>"            AngleAnchor, points in voxel units,
//                                       angle computed from those points
//   "angleMeasurementsLabelPos::<m>"    vec3, label of angle m, voxels
//   "measurements::<i>::<j>", "angles::<m>"
//                                       legacy records in project units,
//                                       converted once by the loads
// and the project key "voxelSize" (default (1, 1, 1)). Positions given to
// and returned by the store are in project units (voxels times the voxel
// size); the store divides on every write and multiplies on every read.
//
// A stored value shorter than its record reads as missing (all zero) with
// a warning: one damaged record must not close the project. A store
// without a database reads nothing and writes nothing. The store rule
// (demo mode, rooms) is the caller's. Thread: the caller's.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/dbaccessor.h"

namespace StateRecords {
// The database records of the measurements, found by argument-dependent
// lookup from the accessor's record operations.
void Serialise(const NQ::FileHandle& handle, const Anchor& anchor);
void Deserialise(const NQ::FileHandle& handle, Anchor& anchor);
void Serialise(const NQ::FileHandle& handle, const AngleAnchor& angle);
void Deserialise(const NQ::FileHandle& handle, AngleAnchor& angle);
}  // namespace StateRecords

class MeasurementStore {
 public:
  // One stored distance measurement as loaded: its stored number (from 1)
  // beside the anchors, so that labels follow the measurement they belong to.
  struct LoadedDistance {
    int32_t storedIndex = 0;
    StateRecords::LengthMeasurement anchors;
  };

  MeasurementStore() = default;
  explicit MeasurementStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  const ProjectIO::DBAccessor& GetDB() const { return m_db; }
  // "voxelSize", or (1, 1, 1) when missing or damaged (warned).
  glm::vec3 GetVoxelSize() const;

  // Converts the legacy "measurements::" records of every counted
  // measurement (then deletes every legacy key), then reads measurement 1 to
  // "numberOfMeasurements": anchor j for j = 1 to the number of records the
  // measurement has, a missing one all zero; lengths are recomputed from the
  // scaled points. Measurements of fewer than two anchors are left out.
  std::vector<LoadedDistance> LoadDistances();
  // Converts the legacy "angles::" records, then reads angle 1 to
  // "numberOfAngles" (a missing one all zero, so its angle is NaN), every
  // angle recomputed from the scaled points.
  std::vector<StateRecords::AngleAnchor> LoadAngles();

  // Stores `measurement` as number `index` and sets the count to `index`.
  void StoreDistance(int32_t index, const StateRecords::LengthMeasurement& measurement);
  // Stores `angle` as number `index` (angle recomputed from the divided
  // points) and sets the count to `index`.
  void StoreAngle(int32_t index, const StateRecords::AngleAnchor& angle);

  // Deletes every anchor (labels kept) and sets the count to 0.
  void ClearDistances();
  void ClearAngles();
  // Deletes every label position of one kind.
  void ClearDistanceLabels();
  void ClearAngleLabels();
  // Deletes measurement `count` with its label and sets the count to
  // count - 1 (0 at least).
  void RemoveDistance(int32_t count);
  void RemoveAngle(int32_t count);

  // Rewrites the distances as 1 .. n, `loaded` in order, each carrying the
  // label position of its stored number along.
  void RenumberDistances(const std::vector<LoadedDistance>& loaded);

  // An import: every anchor and distance label is replaced by
  // `voxelDistances` (already in voxel units, stored as given), numbered
  // from 1; the count is the number of measurements, empty ones included.
  // One atomic write: false (logged) when it failed and the old ones stay.
  bool ReplaceDistances(const std::vector<StateRecords::LengthMeasurement>& voxelDistances);
  // The same for angles and their labels.
  bool ReplaceAngles(const std::vector<StateRecords::AngleAnchor>& voxelAngles);
  // Both in one atomic write.
  bool ReplaceMeasurements(const std::vector<StateRecords::LengthMeasurement>& voxelDistances,
                           const std::vector<StateRecords::AngleAnchor>& voxelAngles);

  // After measurement `index` of `count` was deleted: the labels of the
  // later ones move down one number and the label of `count` goes.
  void ShiftDistanceLabelsDown(int32_t index, int32_t count);
  void ShiftAngleLabelsDown(int32_t index, int32_t count);

  // A label position in project units; (0, 0, 0) when none is stored.
  glm::vec3 LoadDistanceLabel(int32_t index) const;
  glm::vec3 LoadAngleLabel(int32_t index) const;
  void StoreDistanceLabel(int32_t index, const glm::vec3& position);
  void StoreAngleLabel(int32_t index, const glm::vec3& position);

  static std::string DistanceAnchorName(int32_t index, int32_t anchor);
  static std::string DistanceLabelName(int32_t index);
  static std::string AngleName(int32_t index);
  static std::string AngleLabelName(int32_t index);

 private:
  void MigrateLegacyDistances(int32_t index, const glm::vec3& voxelSize);
  void MigrateLegacyAngles(const glm::vec3& voxelSize);
  glm::vec3 LoadLabel(const std::string& name) const;
  void StoreLabel(const std::string& name, const glm::vec3& position);
  void ShiftLabelsDown(std::string (*labelName)(int32_t), int32_t index, int32_t count);

  ProjectIO::DBAccessor m_db;
};
