/*
 * Translates decorations between the project units used in memory and the voxel units of the
 * database records. Each write divides the points by the voxel size and each load multiplies them
 * back, with arrow lengths measured again after scaling. Records and counters are written by
 * separate calls, so the caller has to keep them in step. Legacy records must be migrated before
 * loading, because the loads read just the current prefixes.
 */
#include "foundation/decorations/decorationstore.h"

#include <stdexcept>
#include <utility>

#include "foundation/decorations/decorationgeometry.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/staterecords.h"
#include "projectfileio/projectvoxelsize.h"

namespace StateRecords {

void Serialise(const NQ::FileHandle& handle, const Arrow& arrow) {
  NQSerialisation::SerialiseWith(handle, arrow, NQSerialisation::WriteFields<Arrow>);
}

void Deserialise(const NQ::FileHandle& handle, Arrow& arrow) {
  NQSerialisation::DeserialiseWith(handle, arrow, NQSerialisation::ReadFields<Arrow>);
}

void Serialise(const NQ::FileHandle& handle, const Box& box) {
  NQSerialisation::SerialiseWith(handle, box, NQSerialisation::WriteFields<Box>);
}

void Deserialise(const NQ::FileHandle& handle, Box& box) {
  NQSerialisation::DeserialiseWith(handle, box, NQSerialisation::ReadFields<Box>);
}

}  // namespace StateRecords

namespace {

constexpr const char* kArrowCountKey = "m_arrow_count";
constexpr const char* kBoxCountKey = "m_box_count";
constexpr const char* kNextArrowIdKey = "m_next_arrow_id";
constexpr const char* kNextBoxIdKey = "m_next_box_id";
constexpr const char* kArrowDecorationPrefix = "arrowDecorations::";
constexpr const char* kBoxDecorationPrefix = "boxDecorations::";
// Neither legacy prefix is the start of a current key, so deleting everything under "arrows::"
// leaves the "arrowDecorations::" records alone.
constexpr const char* kLegacyArrowPrefix = "arrows::";
constexpr const char* kLegacyBoxPrefix = "boxes::";

template <typename T>
std::vector<T> ReadDecorationRecords(const ProjectIO::DBAccessor& db, const char* prefix) {
  std::vector<T> records;
  for (auto& [key, record] : db.GetDecodableExperimentRecords<T>(prefix, "decoration")) {
    // The mark is a passing state of the tool. Left set from a stored record, it would let the
    // next delete remove a decoration nobody had picked.
    record.isSelected = false;
    records.push_back(std::move(record));
  }
  return records;
}

// The legacy records under `prefix`, when there are any, are stored again
// under their ids, scaled, and every legacy key goes.
template <typename T, typename Scaled>
void MigrateLegacyDecorations(ProjectIO::DBAccessor& db, const char* prefix, const glm::vec3& factor,
                              std::string (*name)(int32_t), Scaled scaled) {
  const std::vector<T> legacy = ReadDecorationRecords<T>(db, prefix);
  // Legacy keys whose records all fail to decode count as none here and stay in the database.
  if (legacy.empty()) return;
  // The new records are written before the old keys go. If the work stops in between, the next run
  // finds the legacy records again and writes the same names with the same values.
  for (const T& decoration : legacy) db.PutExperimentRecord(name(decoration.id), scaled(decoration, factor));
  db.DeleteExperimentKeysWithPrefix(prefix);
}

}  // namespace

glm::vec3 DecorationStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_db, "the decorations"); }

DecorationStore::Counters DecorationStore::LoadCounters() const {
  if (!m_db.IsOpen()) return Counters{};
  // A counter shorter than four bytes reads 0.
  return Counters{m_db.GetExperimentInt(kArrowCountKey, 0), m_db.GetExperimentInt(kBoxCountKey, 0),
                  m_db.GetExperimentInt(kNextArrowIdKey, 0), m_db.GetExperimentInt(kNextBoxIdKey, 0)};
}

// The two numbers drift apart once something is deleted: three arrows made and one deleted give
// count 2 and next id 3.
void DecorationStore::StoreArrowCounters(int32_t count, int32_t nextId) {
  m_db.PutExperimentInt(kArrowCountKey, count);
  m_db.PutExperimentInt(kNextArrowIdKey, nextId);
}

void DecorationStore::StoreBoxCounters(int32_t count, int32_t nextId) {
  m_db.PutExperimentInt(kBoxCountKey, count);
  m_db.PutExperimentInt(kNextBoxIdKey, nextId);
}

void DecorationStore::MigrateLegacyArrows() {
  // The reciprocal is taken per axis. A voxel size of (0.5, 0.5, 2) gives the factor (2, 2, 0.5),
  // so the project point (1, 1, 4) is stored as (2, 2, 2).
  MigrateLegacyDecorations<StateRecords::Arrow>(m_db, kLegacyArrowPrefix, 1.0f / GetVoxelSize(), ArrowName,
                                                DecorationGeometry::ScaledArrow);
}

void DecorationStore::MigrateLegacyBoxes() {
  MigrateLegacyDecorations<StateRecords::Box>(m_db, kLegacyBoxPrefix, 1.0f / GetVoxelSize(), BoxName,
                                              DecorationGeometry::ScaledBox);
}

std::vector<StateRecords::Arrow> DecorationStore::LoadArrows() const {
  const glm::vec3 voxelSize = GetVoxelSize();
  std::vector<StateRecords::Arrow> arrows;
  for (const StateRecords::Arrow& stored : ReadDecorationRecords<StateRecords::Arrow>(m_db, kArrowDecorationPrefix)) {
    arrows.push_back(DecorationGeometry::ScaledArrow(stored, voxelSize));
    // The stored length is in voxels, or in project units for a migrated record, so it is measured
    // anew. Three voxels along x at a voxel size of 0.5 give 1.5.
    arrows.back().length = DecorationGeometry::ArrowLength(arrows.back());
  }
  return arrows;
}

std::vector<StateRecords::Box> DecorationStore::LoadBoxes() const {
  const glm::vec3 voxelSize = GetVoxelSize();
  std::vector<StateRecords::Box> boxes;
  for (const StateRecords::Box& stored : ReadDecorationRecords<StateRecords::Box>(m_db, kBoxDecorationPrefix)) {
    boxes.push_back(DecorationGeometry::ScaledBox(stored, voxelSize));
  }
  return boxes;
}

void DecorationStore::StoreArrow(const StateRecords::Arrow& arrow) {
  // Works on a scaled copy; the caller's arrow stays in project units.
  StateRecords::Arrow voxels = DecorationGeometry::ScaledArrow(arrow, 1.0f / GetVoxelSize());
  voxels.length = DecorationGeometry::ArrowLength(voxels);
  m_db.PutExperimentRecord(ArrowName(arrow.id), voxels);
}

void DecorationStore::StoreBox(const StateRecords::Box& box) {
  // Just the corners are converted. The edge radius is stored as given, and LoadBoxes likewise
  // returns it unscaled.
  m_db.PutExperimentRecord(BoxName(box.id), DecorationGeometry::ScaledBox(box, 1.0f / GetVoxelSize()));
}

void DecorationStore::DeleteArrow(int32_t id) { m_db.DeleteExperimentKey(ArrowName(id)); }

void DecorationStore::DeleteBox(int32_t id) { m_db.DeleteExperimentKey(BoxName(id)); }

// Removes the records but not the counters, which the caller stores separately.
void DecorationStore::DeleteAllArrows() { m_db.DeleteExperimentKeysWithPrefix(kArrowDecorationPrefix); }

void DecorationStore::DeleteAllBoxes() { m_db.DeleteExperimentKeysWithPrefix(kBoxDecorationPrefix); }

// Storing and deleting both build the key here, so an id maps to one record and storing it again
// replaces that record.
std::string DecorationStore::ArrowName(int32_t id) { return kArrowDecorationPrefix + std::to_string(id); }

std::string DecorationStore::BoxName(int32_t id) { return kBoxDecorationPrefix + std::to_string(id); }
