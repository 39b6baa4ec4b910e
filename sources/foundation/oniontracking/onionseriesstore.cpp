/*
 * Keeps each onion series as a record of its own in the project's metadata, keyed by prefix and
 * id. Stored positions are in voxels, those handed out by LoadSeries are multiplied by the voxel
 * size, and StoreSeries divides by it again. Loading also moves records from the legacy prefix to
 * the current one.
 */
#include "foundation/oniontracking/onionseriesstore.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/staterecords.h"
#include "projectfileio/metadatabatch.h"
#include "projectfileio/projectvoxelsize.h"
#include "projectfileio/recordkeyid.h"

namespace StateRecords {

void Serialise(const NQ::FileHandle& handle, const OnionPointSeries& series) {
  NQSerialisation::SerialiseWith(handle, series, NQSerialisation::WriteFields<OnionPointSeries>);
}

void Deserialise(const NQ::FileHandle& handle, OnionPointSeries& series) {
  NQSerialisation::DeserialiseWith(handle, series, NQSerialisation::ReadFields<OnionPointSeries>);
}

}  // namespace StateRecords

namespace {

constexpr const char* kOnionSeriesPrefix = "multiTracking::";
constexpr const char* kLegacyOnionSeriesPrefix = "onion_series::";

std::string OnionSeriesName(int32_t id) { return kOnionSeriesPrefix + std::to_string(id); }

// Works on its own copy, so the caller's series keeps its scaled positions. With a voxel size of
// 0.5 a coordinate of 3 is stored as 6, and LoadSeries turns it back into 3. No component of the
// size may be zero.
StateRecords::OnionPointSeries OnionSeriesInVoxels(StateRecords::OnionPointSeries series, const glm::vec3& voxelSize) {
  const glm::vec3 reciprocal = 1.0f / voxelSize;
  for (auto& [frame, position] : series.framePositions) position *= reciprocal;
  return series;
}

}  // namespace

glm::vec3 OnionSeriesStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_db, "the onion series"); }

OnionSeriesStore::SeriesMap OnionSeriesStore::ReadSeriesWithPrefix(const char* prefix) const {
  SeriesMap series;
  for (const auto& [key, record] :
       m_db.GetDecodableExperimentRecords<StateRecords::OnionPointSeries>(prefix, "onion series")) {
    int32_t id = 0;
    if (ParseRecordKeyId(key, id)) {
      series[id] = record;
    } else {
      LOG_WARNING("Skipping the onion series \"%s\": its key ends in no series number", key.c_str());
    }
  }
  return series;
}

OnionSeriesStore::SeriesMap OnionSeriesStore::LoadSeries() {
  const glm::vec3 voxelSize = GetVoxelSize();
  const SeriesMap legacy = ReadSeriesWithPrefix(kLegacyOnionSeriesPrefix);
  if (!legacy.empty()) {
    // Legacy positions are in scaled units, hence the division. The records are written under the
    // current prefix before the old keys are deleted, and the read below then finds them with the
    // rest; a legacy series replaces a current one with the same id.
    for (const auto& [id, series] : legacy) StoreVoxelSeries(id, OnionSeriesInVoxels(series, voxelSize));
    m_db.DeleteExperimentKeysWithPrefix(kLegacyOnionSeriesPrefix);
  }
  SeriesMap series = ReadSeriesWithPrefix(kOnionSeriesPrefix);
  for (auto& [id, record] : series) {
    for (auto& [frame, position] : record.framePositions) position *= voxelSize;
  }
  return series;
}

void OnionSeriesStore::StoreSeries(int32_t id, const StateRecords::OnionPointSeries& series) {
  StoreVoxelSeries(id, OnionSeriesInVoxels(series, GetVoxelSize()));
}

// Expects voxel units and converts nothing; scaled positions belong in StoreSeries.
void OnionSeriesStore::StoreVoxelSeries(int32_t id, const StateRecords::OnionPointSeries& voxelSeries) {
  m_db.PutExperimentRecord(OnionSeriesName(id), voxelSeries);
}

void OnionSeriesStore::DeleteSeries(int32_t id) { m_db.DeleteExperimentKey(OnionSeriesName(id)); }

void OnionSeriesStore::DeleteAllSeries() { m_db.DeleteExperimentKeysWithPrefix(kOnionSeriesPrefix); }

bool OnionSeriesStore::HasSeries(int32_t id) const {
  std::string key;
  std::string bytes;
  // Looks under the legacy prefix too, since a series stays there until LoadSeries has moved it.
  for (const char* prefix : {kOnionSeriesPrefix, kLegacyOnionSeriesPrefix}) {
    if (m_db.MakeExperimentKey(prefix + std::to_string(id), key) && m_db.Get(key, bytes)) return true;
  }
  return false;
}

// Takes positions already in voxels, as OnionExchange::ParseCsv gives them. The delete must
// precede the writes, because both use the same prefix and the new records would otherwise go with
// the old. The result is that of the commit.
bool OnionSeriesStore::ReplaceSeries(const SeriesMap& voxelSeries) {
  ProjectIO::MetadataBatch batch(m_db);
  DeleteAllSeries();
  for (const auto& [id, series] : voxelSeries) StoreVoxelSeries(id, series);
  return batch.Commit();
}
