/*
 * Moves point traces between memory and one project's metadata database, dividing positions by the
 * project's voxel size on the way in and multiplying them on the way out. A load first rewrites
 * records found under the legacy prefix, so reading can also write to the database. The colour
 * list is built on top of that load, and the bulk replacement does no scaling because its input is
 * already in voxel units.
 */
#include "foundation/pointtracemanager/pointtracestore.h"

#include "foundation/countingpointmanager/countingcolors.h"
#include "projectfileio/metadatabatch.h"
#include "projectfileio/projectvoxelsize.h"

namespace {

constexpr const char* kTracePrefix = "tracking::";
constexpr const char* kLegacyTracePrefix = "traces::";

// Works on its own copy, so the caller's trace stays scaled. With voxel size (2, 1, 1), x = 10
// becomes 5.
PointTrace TraceInVoxels(PointTrace trace, const glm::vec3& voxelSize) {
  for (auto& [frame, position] : trace.pointMap) position /= voxelSize;
  return trace;
}

PointTrace TraceScaled(PointTrace trace, const glm::vec3& voxelSize) {
  for (auto& [frame, position] : trace.pointMap) position *= voxelSize;
  return trace;
}

}  // namespace

glm::vec3 PointTraceStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_db, "the point traces"); }

std::vector<PointTrace> PointTraceStore::ReadTracesWithPrefix(const char* prefix) const {
  std::vector<PointTrace> traces;
  for (const auto& [key, trace] : m_db.GetDecodableExperimentRecords<PointTrace>(prefix, "point trace"))
    traces.push_back(trace);
  return traces;
}

void PointTraceStore::PutVoxelTrace(const PointTrace& voxelTrace) {
  m_db.PutExperimentRecord(kTracePrefix + voxelTrace.name, voxelTrace);
}

std::vector<PointTrace> PointTraceStore::LoadTraces() {
  const glm::vec3 voxelSize = GetVoxelSize();
  const std::vector<PointTrace> legacy = ReadTracesWithPrefix(kLegacyTracePrefix);
  if (!legacy.empty()) {
    // Must come before the read of the current prefix below, so that converted traces are part of
    // this load's result.
    for (const PointTrace& trace : legacy) PutVoxelTrace(TraceInVoxels(trace, voxelSize));
    m_db.DeleteExperimentKeysWithPrefix(kLegacyTracePrefix);
  }
  std::vector<PointTrace> traces = ReadTracesWithPrefix(kTracePrefix);
  for (PointTrace& trace : traces) trace = TraceScaled(std::move(trace), voxelSize);
  return traces;
}

std::vector<PointTrace> PointTraceStore::LoadColourTraces() {
  std::vector<PointTrace> traces;
  for (int32_t id = 0; id < CountingColors::kCountedColorCount; ++id) {
    traces.push_back({CountingColors::GetColorNameByID(id), {}});
  }
  for (PointTrace& stored : LoadTraces()) {
    const int32_t id = PointTrace::ColorIdByName(stored.name);
    // The id serves as the index because the first loop pushed one empty trace per id, starting at
    // 0.
    if (id >= 0 && id < CountingColors::kCountedColorCount) traces[static_cast<size_t>(id)] = std::move(stored);
  }
  return traces;
}

void PointTraceStore::StoreTrace(const PointTrace& trace) { PutVoxelTrace(TraceInVoxels(trace, GetVoxelSize())); }

bool PointTraceStore::ReplaceTraces(const std::vector<PointTrace>& voxelTraces) {
  // Opened before the delete, so that the removal and the new records are committed together.
  ProjectIO::MetadataBatch batch(m_db);
  m_db.DeleteExperimentKeysWithPrefix(kTracePrefix);
  for (const PointTrace& trace : voxelTraces) PutVoxelTrace(trace);
  return batch.Commit();
}
