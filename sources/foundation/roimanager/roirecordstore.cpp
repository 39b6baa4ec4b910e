/*
 * Loads, saves and erases the database records of ROIs, each found by a key built from a prefix
 * and the ROI's id. Box records are divided by the voxel size when saved and multiplied by it when
 * loaded, while the separate corner records are written as given. Load reports the ids it finds in
 * keys apart from the entries it could read, so a damaged record loses its box but not its claim
 * to the id.
 */
#include "foundation/roimanager/roirecordstore.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbiterator.h"
#include "projectfileio/projectvoxelsize.h"

namespace {

constexpr const char* kRoiMetaKeyPrefix = "roiMeta::";
constexpr const char* kRoiMinKeyPrefix = "roiMin::";
constexpr const char* kRoiMaxKeyPrefix = "roiMax::";
constexpr const char* kRoiMaskKeyPrefix = "roiMask::";

// The id a key names after its prefix; false when the rest is no int32.
bool ParseRoiKeyId(const std::string& key, size_t prefixLength, int32_t& id) {
  // Refuses a bare prefix: strtol would return 0 with its end on the terminator, and the key would
  // pass as id 0.
  if (key.size() <= prefixLength) return false;
  const char* digits = key.c_str() + prefixLength;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(digits, &end, 10);
  // The range test matters where long is 64 bits: 3000000000 parses without an error there but is
  // no int32. Trailing text, as in "12x", fails the end test.
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  id = static_cast<int32_t>(value);
  return true;
}

}  // namespace

RoiRecordStore::Loaded RoiRecordStore::Load() const {
  Loaded loaded;
  const std::string prefix = FullKey(kRoiMetaKeyPrefix);
  // An empty prefix means that no key could be made, and iterating over it would not select the
  // ROI records.
  if (prefix.empty()) return loaded;
  const glm::vec3 voxelSize = GetVoxelSize();
  for (ProjectIO::DBIterator it(m_accessor, prefix.c_str()); it.IsValid(); it.Next()) {
    const std::string key = it.GetKey();
    int32_t keyId = 0;
    // Done before the value is examined, so that the skips below cannot lose the id. The entry
    // itself takes its id from the record, not from the key.
    if (ParseRoiKeyId(key, prefix.size(), keyId)) loaded.ids.push_back(keyId);
    if (it.IsValueEmpty()) continue;
    RoiRecords::RoiMeta meta;
    try {
      RoiRecords::ReadRoiMeta(it.GetValueAsFile(), meta);
    } catch (const std::runtime_error& error) {
      Log(2, "Skipping the damaged ROI record %s: %s", key.c_str(), error.what());
      continue;
    }
    meta.bb.minimum *= voxelSize;
    meta.bb.maximum *= voxelSize;
    // Every box operation refuses such corners; a box the list holds must
    // be one the manager can select and measure.
    if (!AreCoordinatesFinite(meta.bb.minimum) || !AreCoordinatesFinite(meta.bb.maximum)) {
      Log(2, "Skipping the damaged ROI record %s: its box is not finite", key.c_str());
      continue;
    }
    loaded.entries.push_back(meta);
  }
  return loaded;
}

// The project keeps its voxel size under the plain key, for every
// experiment alike.
glm::vec3 RoiRecordStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_accessor, "the ROIs"); }

void RoiRecordStore::SaveMeta(const RoiRecords::RoiMeta& meta) {
  const glm::vec3 voxelSize = GetVoxelSize();
  // Scales a copy, so the caller's box stays in bounding-box space. With a voxel size of 4 along
  // z, a minimum z of 8 is stored as 2, and Load returns 8.
  RoiRecords::RoiMeta stored = meta;
  stored.bb.minimum /= voxelSize;
  stored.bb.maximum /= voxelSize;
  const std::string key = FullKey(IdKey(kRoiMetaKeyPrefix, meta.id));
  if (!key.empty()) m_accessor.PutRecord(key, stored);
}

void RoiRecordStore::SaveCorners(int32_t id, const glm::vec3& minimum, const glm::vec3& maximum) {
  const std::string minKey = FullKey(IdKey(kRoiMinKeyPrefix, id));
  const std::string maxKey = FullKey(IdKey(kRoiMaxKeyPrefix, id));
  if (!minKey.empty()) m_accessor.PutVec3(minKey, minimum);
  if (!maxKey.empty()) m_accessor.PutVec3(maxKey, maximum);
}

// Tests only that both keys can be read; the corner values are not decoded.
bool RoiRecordStore::HasBox(int32_t id) const {
  std::string value;
  for (const char* prefix : {kRoiMinKeyPrefix, kRoiMaxKeyPrefix}) {
    const std::string key = FullKey(IdKey(prefix, id));
    if (key.empty() || !m_accessor.Get(key, value)) return false;
  }
  return true;
}

// Passes the bare name, not FullKey's result, because this accessor call takes a key relative to
// the experiment. With keepRecord the corners stay, so HasBox is unaffected.
void RoiRecordStore::Erase(int32_t id, bool keepRecord) {
  if (!keepRecord) {
    for (const char* prefix : {kRoiMetaKeyPrefix, kRoiMinKeyPrefix, kRoiMaxKeyPrefix})
      m_accessor.DeleteExperimentKey(IdKey(prefix, id));
  }
  m_accessor.DeleteExperimentKey(IdKey(kRoiMaskKeyPrefix, id));
}

std::string RoiRecordStore::IdKey(const char* prefix, int32_t id) { return prefix + std::to_string(id); }

// Empty when the experiment key would be too long (logged by the accessor).
std::string RoiRecordStore::FullKey(const std::string& name) const {
  std::string key;
  return m_accessor.MakeExperimentKey(name, key) ? key : std::string();
}
