/*
 * Moves counting points between the scaled positions callers work with and the voxel units of the
 * stored records, one record per point under a key built from its uniqueID. StorePoint and
 * LoadPoints do the conversion with the voxel size read from the database at that moment, while
 * PutPoint writes a position exactly as given; ReplacePoints and the legacy conversion use it
 * because their positions are already in voxel units by then. No points or settings are cached
 * here, so whoever calls keeps its own copy in step.
 */
#include "foundation/countingpointmanager/countingpointstore.h"

#include <stdexcept>
#include <string>

#include "foundation/countingpointmanager/countingcolors.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/staterecords.h"
#include "projectfileio/metadatabatch.h"
#include "projectfileio/projectvoxelsize.h"

namespace StateRecords {

void Serialise(const NQ::FileHandle& handle, const ColorPoint& point) {
  NQSerialisation::SerialiseWith(handle, point, NQSerialisation::WriteColorPoint);
}

void Deserialise(const NQ::FileHandle& handle, ColorPoint& point) {
  NQSerialisation::DeserialiseWith(handle, point, NQSerialisation::ReadColorPoint);
}

}  // namespace StateRecords

namespace {

constexpr const char* kCountingPointPrefix = "countingPoints::";
constexpr const char* kLegacyCountingPointPrefix = "points::";
constexpr const char* kCountUniqueIdKey = "countUniqueID";
constexpr const char* kLastTempPointsKey = "lastTempPoints";
constexpr const char* kProofSessionKey = "proofSession";

std::string CountingPointKey(int32_t uniqueId) { return kCountingPointPrefix + std::to_string(uniqueId); }

// A read of a damaged value gives the default and a warning naming the key.
template <typename T>
T ReadExperimentValueOrWarn(const ProjectIO::DBAccessor& db, const char* name, const T& fallback) {
  try {
    return db.GetExperimentValue(name, fallback);
  } catch (const std::runtime_error& error) {
    // Only std::runtime_error is turned into the fallback; an exception of another type still
    // reaches the caller.
    LOG_WARNING("Skipping the stored \"%s\": %s", name, error.what());
    return fallback;
  }
}

}  // namespace

glm::vec3 CountingPointStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_db, "counting points"); }

std::vector<StateRecords::ColorPoint> CountingPointStore::ReadPointsWithPrefix(const std::string& prefix) const {
  std::vector<StateRecords::ColorPoint> points;
  for (const auto& [key, point] : m_db.GetDecodableExperimentRecords<StateRecords::ColorPoint>(prefix, "counting point"))
    points.push_back(point);
  return points;
}

std::vector<StateRecords::ColorPoint> CountingPointStore::LoadPoints() {
  // Read once, so that the division of legacy points and the multiplication at the end use the
  // same size. With a voxel size of 0.5, a legacy coordinate of 10 is stored as 20 and returned as
  // 10.
  const glm::vec3 voxelSize = GetVoxelSize();
  const std::vector<StateRecords::ColorPoint> legacy = ReadPointsWithPrefix(kLegacyCountingPointPrefix);
  if (!legacy.empty()) {
    for (StateRecords::ColorPoint point : legacy) {
      point.position /= voxelSize;
      PutPoint(point);
    }
    // Deleted only after the converted points are written. Should loading stop in between, the
    // next load converts the same records again onto the same keys.
    m_db.DeleteExperimentKeysWithPrefix(kLegacyCountingPointPrefix);
  }
  std::vector<StateRecords::ColorPoint> points = ReadPointsWithPrefix(kCountingPointPrefix);
  for (StateRecords::ColorPoint& point : points) point.position *= voxelSize;
  return points;
}

int32_t CountingPointStore::LoadUniqueId() const { return m_db.GetExperimentInt(kCountUniqueIdKey, -1); }

void CountingPointStore::StoreUniqueId(int32_t nextId) { m_db.PutExperimentInt(kCountUniqueIdKey, nextId); }

void CountingPointStore::PutPoint(const StateRecords::ColorPoint& voxelPoint) {
  m_db.PutExperimentRecord(CountingPointKey(voxelPoint.uniqueID), voxelPoint);
}

void CountingPointStore::StorePoint(const StateRecords::ColorPoint& point) {
  // Scales a copy, since the caller's point must stay in the scaled frame.
  StateRecords::ColorPoint stored = point;
  stored.position /= GetVoxelSize();
  PutPoint(stored);
}

void CountingPointStore::DeletePoint(int32_t uniqueId) { m_db.DeleteExperimentKey(CountingPointKey(uniqueId)); }

void CountingPointStore::DeleteAllPoints() { m_db.DeleteExperimentKeysWithPrefix(kCountingPointPrefix); }

std::vector<glm::vec3> CountingPointStore::LoadLastTempPoints() const {
  return ReadExperimentValueOrWarn(m_db, kLastTempPointsKey, std::vector<glm::vec3>{});
}

void CountingPointStore::StoreLastTempPoints(const std::vector<glm::vec3>& points) {
  m_db.PutExperimentRecord(kLastTempPointsKey, points);
}

void CountingPointStore::DeleteLastTempPoints() { m_db.DeleteExperimentKey(kLastTempPointsKey); }

ProofSession CountingPointStore::LoadSession() const {
  return ReadExperimentValueOrWarn(m_db, kProofSessionKey, ProofSession{});
}

void CountingPointStore::StoreSession(const ProofSession& session) {
  m_db.PutExperimentRecord(kProofSessionKey, session);
}

void CountingPointStore::DeleteSession() { m_db.DeleteExperimentKey(kProofSessionKey); }

bool CountingPointStore::ReplacePoints(const std::vector<StateRecords::ColorPoint>& voxelPoints) {
  // Opened on the same accessor before the first delete, so that the deletes and writes below
  // belong to one batch that Commit finishes.
  ProjectIO::MetadataBatch batch(m_db);
  DeleteAllPoints();
  int32_t nextId = 0;
  for (StateRecords::ColorPoint point : voxelPoints) {
    // The incoming ids are not usable as keys: the import parsers give every point id 0, and all
    // points would land on one record. Three points get 0, 1 and 2, and the counter becomes 3.
    point.uniqueID = nextId++;
    PutPoint(point);
  }
  StoreUniqueId(nextId);
  DeleteSession();
  return batch.Commit();
}

std::map<int32_t, int32_t> CountingPointStore::CountColors(const std::vector<StateRecords::ColorPoint>& points) {
  std::map<int32_t, int32_t> counts;
  for (int32_t id = 0; id < CountingColors::kCountedColorCount; ++id) counts[id] = 0;
  // A colour id outside the table gets its own entry, which starts at 0. Colours 2, 2 and 11 give
  // 2 for id 2, 1 for id 11 and 0 for the other table ids.
  for (const StateRecords::ColorPoint& point : points) counts[point.color] += 1;
  return counts;
}
