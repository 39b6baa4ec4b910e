#include "foundation/labels/labelstore.h"

#include <set>
#include <stdexcept>

#include "misc/filehelpers/sha256.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/metadatabatch.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectvoxelsize.h"

namespace {

constexpr const char* kLabelTextPrefix = "labels::";
constexpr const char* kPlacedLabelPrefix = "labelInstancesScaledLeadEnabled::";
constexpr const char* kScaledLabelPrefix = "labelInstancesScaled::";
constexpr const char* kLegacyLabelPrefix = "labelInstances::";
// The digits of a text's SHA-256 that key it when the text does not fit.
constexpr size_t kLabelTextDigestDigits = 16;

}  // namespace

glm::vec3 LabelStore::GetVoxelSize() const { return ReadProjectVoxelSize(m_db, "labels"); }

std::vector<std::string> LabelStore::LoadTexts() const {
  std::vector<std::string> texts;
  for (const auto& record : m_db.GetDecodableExperimentRecords<std::string>(kLabelTextPrefix, "label text")) {
    texts.push_back(record.second);
  }
  return texts;
}

int LabelStore::StoreNewTexts(const std::vector<std::string>& texts) {
  const std::vector<std::string> stored = LoadTexts();
  std::set<std::string> known(stored.begin(), stored.end());
  int count = 0;
  for (const std::string& text : texts) {
    if (text.empty() || known.count(text) != 0) continue;
    const std::string name = NewTextName(text);
    if (name.empty()) continue;
    m_db.PutExperimentRecord(name, text);
    known.insert(text);
    ++count;
  }
  return count;
}

std::string LabelStore::NewTextName(const std::string& text) const {
  return FittedName(kLabelTextPrefix + ProjectIO::CurrentTimestamp(), text, "");
}

std::string LabelStore::PlacedName(const std::string& text, const glm::vec3& storedPosition, float scale) const {
  return FittedName(kPlacedLabelPrefix, text, LabelRecords::PlacedKey("", storedPosition, scale));
}

std::string LabelStore::FittedName(const std::string& head, const std::string& text, const std::string& tail) const {
  if (FitsKeyLimit(head + text + tail)) return head + text + tail;
  const std::string digest = "#" + sha256(text).substr(0, kLabelTextDigestDigits);
  const size_t used = m_db.GetCurrentExperiment().size() + 2 + head.size() + digest.size() + tail.size();
  if (used >= ProjectIO::DBAccessor::kMaxKeyBytes) {
    LOG_WARNING("The label \"%.32s...\" is not stored: the experiment's name leaves no room for its key",
                text.c_str());
    return "";
  }
  return head + text.substr(0, ProjectIO::DBAccessor::kMaxKeyBytes - 1 - used) + digest + tail;
}

bool LabelStore::FitsKeyLimit(const std::string& name) const {
  return m_db.GetCurrentExperiment().size() + 2 + name.size() < ProjectIO::DBAccessor::kMaxKeyBytes;
}

std::vector<StateRecords::PlacedLeaderLabelInfo> LabelStore::LoadPlacedLabels(const IsAvailable& isAvailable) {
  std::vector<StateRecords::PlacedLeaderLabelInfo> placed;
  if (!m_db.IsOpen()) return placed;
  MigrateLegacyLabels(isAvailable);
  MigrateScaledLabels(isAvailable);
  const glm::vec3 voxelSize = GetVoxelSize();
  for (const auto& [key, label] :
       m_db.GetDecodableExperimentRecords<StateRecords::PlacedLeaderLabelInfo>(kPlacedLabelPrefix, "placed label")) {
    if (!isAvailable(label.text)) {
      DeleteStoredPlaced(label.text, label.position, label.scale);
      continue;
    }
    placed.push_back({label.version, label.position * voxelSize, label.text, label.scale,
                      label.secondPosition * voxelSize});
  }
  return placed;
}

void LabelStore::MigrateLegacyLabels(const IsAvailable& isAvailable) {
  for (const auto& [key, legacy] :
       m_db.GetDecodableExperimentRecords<StateRecords::LegacyLabel>(kLegacyLabelPrefix, "legacy label")) {
    if (isAvailable(legacy.text)) {
      const StateRecords::PlacedLeaderLabelInfo label =
          LabelRecords::FromPlain(legacy.position, legacy.text, kLegacyLabelScale);
      const std::string name = PlacedName(label.text, label.position, label.scale);
      if (!name.empty()) m_db.PutExperimentRecord(name, label);
    }
    m_db.DeleteExperimentKey(kLegacyLabelPrefix + LabelRecords::LegacyKey(legacy.text, legacy.position));
  }
}

void LabelStore::MigrateScaledLabels(const IsAvailable& isAvailable) {
  for (const auto& [key, scaled] :
       m_db.GetDecodableExperimentRecords<StateRecords::PlacedLabelInfo>(kScaledLabelPrefix, "scaled label")) {
    const std::string name = PlacedName(scaled.text, scaled.position, scaled.scale);
    if (isAvailable(scaled.text) && !name.empty()) {
      m_db.PutExperimentRecord(name, LabelRecords::FromPlain(scaled.position, scaled.text, scaled.scale));
    }
    m_db.DeleteExperimentKey(kScaledLabelPrefix + LabelRecords::PlacedKey(scaled.text, scaled.position, scaled.scale));
  }
}

bool LabelStore::StorePlaced(const StateRecords::PlacedLeaderLabelInfo& label) {
  const glm::vec3 voxelSize = GetVoxelSize();
  const StateRecords::PlacedLeaderLabelInfo stored{label.version, label.position / voxelSize, label.text, label.scale,
                                                   label.secondPosition / voxelSize};
  const std::string name = PlacedName(stored.text, stored.position, stored.scale);
  if (name.empty()) return false;
  m_db.PutExperimentRecord(name, stored);
  return true;
}

bool LabelStore::MovePlaced(const StateRecords::PlacedLeaderLabelInfo& label, const glm::vec3& oldPosition) {
  ProjectIO::MetadataBatch batch(m_db);
  DeletePlaced(label.text, oldPosition, label.scale);
  if (!StorePlaced(label)) return false;
  if (batch.Commit()) return true;
  LOG_ERROR("The moved label \"%.32s\" could not be stored; the project keeps it where it was", label.text.c_str());
  return false;
}

void LabelStore::DeletePlaced(const std::string& text, const glm::vec3& position, float scale) {
  DeleteStoredPlaced(text, position / GetVoxelSize(), scale);
}

void LabelStore::DeleteStoredPlaced(const std::string& text, const glm::vec3& storedPosition, float scale) {
  const std::string name = PlacedName(text, storedPosition, scale);
  if (!name.empty()) m_db.DeleteExperimentKey(name);
}

void LabelStore::ClearPlaced() { m_db.DeleteExperimentKeysWithPrefix(kPlacedLabelPrefix); }
