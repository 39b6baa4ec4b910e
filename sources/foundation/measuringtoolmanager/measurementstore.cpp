/*
 * Keeps distances, angles, their counts and their label positions as records under the
 * experiment's keys in the project database. Positions are stored in voxels: loading multiplies
 * them by the voxel size and storing divides by it, while the Replace methods take voxel values
 * and write them as they are. Records are numbered from 1, and a separate count bounds what a load
 * reads. Loading first moves records from the legacy prefixes to the current ones, so a load also
 * writes to the database.
 */
#include "foundation/measuringtoolmanager/measurementstore.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/staterecords.h"
#include "projectfileio/metadatabatch.h"
#include "projectfileio/projectvoxelsize.h"

namespace StateRecords {

// These overloads sit in the namespace of the records, where argument-dependent lookup can find
// them from template code.
void Serialise(const NQ::FileHandle& handle, const Anchor& anchor) {
  NQSerialisation::SerialiseWith(handle, anchor, NQSerialisation::WriteFields<Anchor>);
}

void Deserialise(const NQ::FileHandle& handle, Anchor& anchor) {
  NQSerialisation::DeserialiseWith(handle, anchor, NQSerialisation::ReadFields<Anchor>);
}

void Serialise(const NQ::FileHandle& handle, const AngleAnchor& angle) {
  NQSerialisation::SerialiseWith(handle, angle, NQSerialisation::WriteFields<AngleAnchor>);
}

void Deserialise(const NQ::FileHandle& handle, AngleAnchor& angle) {
  NQSerialisation::DeserialiseWith(handle, angle, NQSerialisation::ReadFields<AngleAnchor>);
}

}  // namespace StateRecords

namespace {

constexpr const char* kMeasurementCountKey = "numberOfMeasurements";
constexpr const char* kDistanceAnchorPrefix = "distanceMeasurements::";
constexpr const char* kDistanceLabelPrefix = "measurementsLabelPos::";
// The trailing "::" keeps this prefix from matching "measurementsLabelPos::", so deleting legacy
// records leaves the distance labels in place. The angle prefix and its label prefix are kept
// apart in the same way.
constexpr const char* kLegacyDistancePrefix = "measurements::";
constexpr const char* kAngleCountKey = "numberOfAngles";
constexpr const char* kAnglePrefix = "angleMeasurements::";
constexpr const char* kAngleLabelPrefix = "angleMeasurementsLabelPos::";
constexpr const char* kLegacyAnglePrefix = "angles::";

// Every decodable record under the experiment prefix, by full key.
template <typename T>
std::map<std::string, T> ReadMeasurementRecords(const ProjectIO::DBAccessor& db, const std::string& prefix) {
  const auto records = db.GetDecodableExperimentRecords<T>(prefix, "measurement");
  return std::map<std::string, T>(records.begin(), records.end());
}

// Gives a default-constructed record when the key cannot be made or is not in the map, so callers
// cannot tell a missing record from a default one.
template <typename T>
T FindMeasurementRecord(const ProjectIO::DBAccessor& db, const std::map<std::string, T>& records,
                        const std::string& name) {
  std::string key;
  if (!db.MakeExperimentKey(name, key)) return T{};
  const auto found = records.find(key);
  return found == records.end() ? T{} : found->second;
}

// The part of a full key after the experiment's `prefix`.
std::string MeasurementKeySuffix(const ProjectIO::DBAccessor& db, const std::string& key,
                                 const std::string& prefix) {
  std::string fullPrefix;
  db.MakeExperimentKey(prefix, fullPrefix);
  // The key must begin with the full prefix. For prefix "measurements::2::", the key of the third
  // anchor yields "3", which is then appended to the current prefix.
  return key.substr(fullPrefix.size());
}

int32_t ReadMeasurementCount(const ProjectIO::DBAccessor& db, const char* name) {
  try {
    // An absent count reads as 0 and a negative one is raised to 0, so the loading loops simply do
    // not run.
    return std::max(0, db.GetExperimentInt(name, 0));
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Reading no measurements for the damaged \"%s\": %s", name, error.what());
    return 0;
  }
}

}  // namespace

glm::vec3 MeasurementStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_db, "measurements"); }

std::string MeasurementStore::DistanceAnchorName(int32_t index, int32_t anchor) {
  return kDistanceAnchorPrefix + std::to_string(index) + "::" + std::to_string(anchor);
}

std::string MeasurementStore::DistanceLabelName(int32_t index) { return kDistanceLabelPrefix + std::to_string(index); }

std::string MeasurementStore::AngleName(int32_t index) { return kAnglePrefix + std::to_string(index); }

std::string MeasurementStore::AngleLabelName(int32_t index) { return kAngleLabelPrefix + std::to_string(index); }

// Rewrites one measurement's legacy anchors under the current prefix, turning project units into
// voxels: 10 with a voxel size of 0.5 becomes 20. Lengths are carried over unchanged. The legacy
// records stay until LoadDistances deletes them.
void MeasurementStore::MigrateLegacyDistances(int32_t index, const glm::vec3& voxelSize) {
  const std::string prefix = kLegacyDistancePrefix + std::to_string(index) + "::";
  for (const auto& [key, anchor] : ReadMeasurementRecords<StateRecords::Anchor>(m_db, prefix)) {
    const std::string name = kDistanceAnchorPrefix + std::to_string(index) + "::" +
                             MeasurementKeySuffix(m_db, key, prefix);
    m_db.PutExperimentRecord(name, MeasurementRecords::MakeAnchor(MeasurementRecords::Position(anchor) / voxelSize,
                                                                 MeasurementRecords::SegmentLength(anchor),
                                                                 MeasurementRecords::TotalLength(anchor)));
  }
}

std::vector<MeasurementStore::LoadedDistance> MeasurementStore::LoadDistances() {
  std::vector<LoadedDistance> loaded;
  if (!m_db.IsOpen()) return loaded;
  const glm::vec3 voxelSize = GetVoxelSize();
  const int32_t count = ReadMeasurementCount(m_db, kMeasurementCountKey);
  for (int32_t i = 1; i <= count; ++i) {
    // Has to precede the read below, or the anchors just moved would be missing from `records`.
    MigrateLegacyDistances(i, voxelSize);
    const auto records = ReadMeasurementRecords<StateRecords::Anchor>(
        m_db, kDistanceAnchorPrefix + std::to_string(i) + "::");
    std::vector<glm::vec3> points;
    for (int32_t j = 1; j <= static_cast<int32_t>(records.size()); ++j) {
      // Looked up by name instead of walking the map, which is sorted as text and would put anchor
      // 10 before anchor 2.
      const StateRecords::Anchor anchor = FindMeasurementRecord(m_db, records, DistanceAnchorName(i, j));
      points.push_back(MeasurementRecords::Position(anchor) * voxelSize);
    }
    // A skipped measurement leaves a gap, so the stored number travels with the anchors: if number
    // 2 of 3 has no points, the result holds numbers 1 and 3. Labels are still filed under those
    // numbers.
    if (points.size() >= 2) loaded.push_back({i, MeasurementRecords::MakeMeasurement(points)});
  }
  // Comes after the loop because each pass still reads legacy records of its own number.
  m_db.DeleteExperimentKeysWithPrefix(kLegacyDistancePrefix);
  return loaded;
}

// Moves every legacy angle in one pass, whatever the count says. Scaled computes the stored angle
// between the voxel points; LoadAngles computes it again after scaling back to project units.
void MeasurementStore::MigrateLegacyAngles(const glm::vec3& voxelSize) {
  const auto legacy = ReadMeasurementRecords<StateRecords::AngleAnchor>(m_db, kLegacyAnglePrefix);
  for (const auto& [key, angle] : legacy) {
    const std::string name = kAnglePrefix + MeasurementKeySuffix(m_db, key, kLegacyAnglePrefix);
    m_db.PutExperimentRecord(name, MeasurementRecords::Scaled(angle, 1.0f / voxelSize));
  }
  m_db.DeleteExperimentKeysWithPrefix(kLegacyAnglePrefix);
}

std::vector<StateRecords::AngleAnchor> MeasurementStore::LoadAngles() {
  std::vector<StateRecords::AngleAnchor> angles;
  if (!m_db.IsOpen()) return angles;
  const glm::vec3 voxelSize = GetVoxelSize();
  const int32_t count = ReadMeasurementCount(m_db, kAngleCountKey);
  MigrateLegacyAngles(voxelSize);
  const auto records = ReadMeasurementRecords<StateRecords::AngleAnchor>(m_db, kAnglePrefix);
  for (int32_t m = 1; m <= count; ++m) {
    // A number without a record still adds an entry, unlike in LoadDistances, so element m - 1 is
    // always angle m.
    angles.push_back(MeasurementRecords::Scaled(FindMeasurementRecord(m_db, records, AngleName(m)), voxelSize));
  }
  return angles;
}

// Takes positions in project units and sets the count to `index`, so several measurements must be
// stored in ascending order; storing 2 after 3 would leave a count of 2. Anchors already stored
// beyond the new size are not deleted, which is why RenumberDistances clears first.
void MeasurementStore::StoreDistance(int32_t index, const StateRecords::LengthMeasurement& measurement) {
  const glm::vec3 voxelSize = GetVoxelSize();
  for (size_t j = 0; j < measurement.size(); ++j) {
    const StateRecords::Anchor& anchor = measurement[j];
    m_db.PutExperimentRecord(DistanceAnchorName(index, static_cast<int32_t>(j) + 1),
                             MeasurementRecords::MakeAnchor(MeasurementRecords::Position(anchor) / voxelSize,
                                                            MeasurementRecords::SegmentLength(anchor),
                                                            MeasurementRecords::TotalLength(anchor)));
  }
  m_db.PutExperimentInt(kMeasurementCountKey, index);
}

void MeasurementStore::StoreAngle(int32_t index, const StateRecords::AngleAnchor& angle) {
  // The angle is computed again from the scaled points, so the value in `angle` is not what gets
  // stored. As with distances, the count becomes `index`.
  m_db.PutExperimentRecord(AngleName(index), MeasurementRecords::Scaled(angle, 1.0f / GetVoxelSize()));
  m_db.PutExperimentInt(kAngleCountKey, index);
}

// Removes anchors and resets the count but leaves the labels, which ClearDistanceLabels removes
// separately.
void MeasurementStore::ClearDistances() {
  m_db.DeleteExperimentKeysWithPrefix(kDistanceAnchorPrefix);
  m_db.PutExperimentInt(kMeasurementCountKey, 0);
}

void MeasurementStore::ClearAngles() {
  m_db.DeleteExperimentKeysWithPrefix(kAnglePrefix);
  m_db.PutExperimentInt(kAngleCountKey, 0);
}

void MeasurementStore::ClearDistanceLabels() { m_db.DeleteExperimentKeysWithPrefix(kDistanceLabelPrefix); }

void MeasurementStore::ClearAngleLabels() { m_db.DeleteExperimentKeysWithPrefix(kAngleLabelPrefix); }

// Removes the highest number, so `count` is both the current count and the number to delete. The
// closing "::" matters: without it, removing 1 would also match 10. Lower measurements and their
// labels are not moved.
void MeasurementStore::RemoveDistance(int32_t count) {
  m_db.DeleteExperimentKeysWithPrefix(kDistanceAnchorPrefix + std::to_string(count) + "::");
  m_db.PutExperimentInt(kMeasurementCountKey, std::max(0, count - 1));
  m_db.DeleteExperimentKey(DistanceLabelName(count));
}

void MeasurementStore::RemoveAngle(int32_t count) {
  // Deletes one exact key, since an angle is a single record; a prefix delete for number 1 would
  // also take 10 and above.
  m_db.DeleteExperimentKey(AngleName(count));
  m_db.PutExperimentInt(kAngleCountKey, std::max(0, count - 1));
  m_db.DeleteExperimentKey(AngleLabelName(count));
}

void MeasurementStore::RenumberDistances(const std::vector<LoadedDistance>& loaded) {
  std::vector<glm::vec3> labels;
  // The labels must be read before the clearing below, while they are still filed under their old
  // numbers. The vector runs parallel to `loaded`.
  for (const LoadedDistance& distance : loaded) labels.push_back(LoadDistanceLabel(distance.storedIndex));
  ClearDistances();
  ClearDistanceLabels();
  for (size_t k = 0; k < loaded.size(); ++k) {
    const int32_t index = static_cast<int32_t>(k) + 1;
    // Numbers are handed out in list order, closing gaps: stored numbers 1 and 3 become 1 and 2,
    // and the label of 3 moves to 2. The last call leaves the count at the size of the list; for
    // an empty list it stays at the 0 set by ClearDistances.
    StoreDistance(index, loaded[k].anchors);
    if (labels[k] != glm::vec3(0.0f)) StoreDistanceLabel(index, labels[k]);
  }
}

// Expects voxel positions, as MeasurementExchange's parsers return them, and writes the anchors
// without scaling. Existing labels go too, since they belong to the measurements being replaced.
bool MeasurementStore::ReplaceDistances(const std::vector<StateRecords::LengthMeasurement>& voxelDistances) {
  ProjectIO::MetadataBatch batch(m_db);
  ClearDistances();
  ClearDistanceLabels();
  for (size_t i = 0; i < voxelDistances.size(); ++i) {
    for (size_t j = 0; j < voxelDistances[i].size(); ++j) {
      m_db.PutExperimentRecord(DistanceAnchorName(static_cast<int32_t>(i) + 1, static_cast<int32_t>(j) + 1),
                               voxelDistances[i][j]);
    }
  }
  // Written outside the loop, so the count is also right for an empty list. Measurements without
  // anchors are counted as well.
  m_db.PutExperimentInt(kMeasurementCountKey, static_cast<int32_t>(voxelDistances.size()));
  return batch.Commit();
}

bool MeasurementStore::ReplaceAngles(const std::vector<StateRecords::AngleAnchor>& voxelAngles) {
  ProjectIO::MetadataBatch batch(m_db);
  ClearAngles();
  ClearAngleLabels();
  for (size_t m = 0; m < voxelAngles.size(); ++m) {
    m_db.PutExperimentRecord(AngleName(static_cast<int32_t>(m) + 1), voxelAngles[m]);
  }
  m_db.PutExperimentInt(kAngleCountKey, static_cast<int32_t>(voxelAngles.size()));
  return batch.Commit();
}

bool MeasurementStore::ReplaceMeasurements(const std::vector<StateRecords::LengthMeasurement>& voxelDistances,
                                           const std::vector<StateRecords::AngleAnchor>& voxelAngles) {
  // Opened before the two calls, which create batches of their own on the same database. The
  // result comes from this outer Commit; theirs are not used.
  ProjectIO::MetadataBatch batch(m_db);
  ReplaceDistances(voxelDistances);
  ReplaceAngles(voxelAngles);
  return batch.Commit();
}

// A zero vector stands for "no label", which is also the result for a damaged value. The voxel
// size is read inside the try block, so a runtime_error from there ends the same way.
glm::vec3 MeasurementStore::LoadLabel(const std::string& name) const {
  try {
    return m_db.GetExperimentVec3OrDefault(name, glm::vec3(0.0f)) * GetVoxelSize();
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Placing the label \"%s\" at its default: %s", name.c_str(), error.what());
    return glm::vec3(0.0f);
  }
}

void MeasurementStore::StoreLabel(const std::string& name, const glm::vec3& position) {
  std::string key;
  if (m_db.MakeExperimentKey(name, key)) m_db.PutVec3(key, position / GetVoxelSize());
}

// Closes the gap left by measurement `index`: with index 2 and count 4, label 3 moves to 2, 4
// moves to 3, and 4 is deleted. Going upwards reads each label before it is overwritten. When
// index equals count the loop does not run and just the last label goes.
void MeasurementStore::ShiftLabelsDown(std::string (*labelName)(int32_t), int32_t index, int32_t count) {
  for (int32_t i = index; i < count; ++i) {
    const glm::vec3 next = LoadLabel(labelName(i + 1));
    if (next == glm::vec3(0.0f)) {
      // Deleting keeps "no label" intact; otherwise the old label of i would remain and show up on
      // the measurement that takes its number.
      m_db.DeleteExperimentKey(labelName(i));
    } else {
      StoreLabel(labelName(i), next);
    }
  }
  m_db.DeleteExperimentKey(labelName(count));
}

void MeasurementStore::ShiftDistanceLabelsDown(int32_t index, int32_t count) {
  ShiftLabelsDown(&MeasurementStore::DistanceLabelName, index, count);
}

void MeasurementStore::ShiftAngleLabelsDown(int32_t index, int32_t count) {
  ShiftLabelsDown(&MeasurementStore::AngleLabelName, index, count);
}

glm::vec3 MeasurementStore::LoadDistanceLabel(int32_t index) const { return LoadLabel(DistanceLabelName(index)); }

glm::vec3 MeasurementStore::LoadAngleLabel(int32_t index) const { return LoadLabel(AngleLabelName(index)); }

// The position is in project units. Exactly zero reads back as though no label were stored, so
// RenumberDistances and ShiftLabelsDown would drop it.
void MeasurementStore::StoreDistanceLabel(int32_t index, const glm::vec3& position) {
  StoreLabel(DistanceLabelName(index), position);
}

void MeasurementStore::StoreAngleLabel(int32_t index, const glm::vec3& position) {
  StoreLabel(AngleLabelName(index), position);
}
