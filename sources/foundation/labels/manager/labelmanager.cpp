#include "foundation/labels/manager/labelmanager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/labels/labelcsv.h"
#include "foundation/labels/labelrecords.h"
#include "keyframes/keyframemanager.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/finiteposition.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/annotationstoring.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/itransformation.h"

namespace {

constexpr int kLabelTextDpi = 72;

void SetLabelTextDpi() {
  TextEngine& engine = TextEngine::GetInstance();
  if (engine.IsInitialised()) engine.SetDPI(kLabelTextDpi, kLabelTextDpi);
}

}  // namespace

LabelManager::LabelManager(Core* core) : m_ownerCore(core) {
  if (core != nullptr) m_picturePass = std::make_unique<LabelPicturePass>();
}

LabelManager::~LabelManager() = default;

// A manager without a Core keeps an empty picture, so that a text is made
// once whichever manager holds it.
void LabelManager::RenderLabelPicture(const std::string& text, bool leader) {
  (leader ? m_leaderPictures : m_plainPictures)[text] =
      m_picturePass != nullptr ? m_picturePass->Render(text, leader) : LabelPicture{};
}

void LabelManager::ClearLists() {
  m_additions.Clear();
  m_availableLabels.clear();
  m_plainPictures.clear();
  m_leaderPictures.clear();
  m_placedLabels.clear();
  SetLabelTextDpi();
}

void LabelManager::AddAvailableText(const std::string& text) {
  m_availableLabels.push_back(text);
  RenderLabelPicture(text, false);
}

// A placed label's texts get their pictures; the text is not made available.
void LabelManager::AddPlacedLabel(const PlacedLeaderLabelInfo& label) {
  m_placedLabels.push_back(label);
  if (m_plainPictures.count(label.text) == 0) RenderLabelPicture(label.text, false);
  if (LabelRecords::IsLeader(label) && m_leaderPictures.count(label.text) == 0) RenderLabelPicture(label.text, true);
}

void LabelManager::LoadLabels(const std::vector<std::string>& texts, const std::vector<PlacedLeaderLabelInfo>& placed) {
  ClearLists();
  for (const std::string& text : texts) AddAvailableText(text);
  for (const PlacedLeaderLabelInfo& label : placed) AddPlacedLabel(label);
}

void LabelManager::InjectDB(const ProjectIO::DBAccessor& db) {
  m_labelDatabase = LabelStore(db);
  LoadLabelsFromDB();
}

void LabelManager::LoadLabelsFromDB() {
  const std::vector<std::string> texts = m_labelDatabase.LoadTexts();
  ClearLists();
  if (m_ownerCore != nullptr) {
    for (const std::string& text : texts) AddAvailableText(text);
    const auto isAvailable = [this](const std::string& text) { return m_plainPictures.count(text) != 0; };
    for (const PlacedLeaderLabelInfo& label : m_labelDatabase.LoadPlacedLabels(isAvailable)) {
      m_placedLabels.push_back(label);
      if (LabelRecords::IsLeader(label)) RenderLabelPicture(label.text, true);
    }
  } else {
    // Without a Core only the texts matter: the CSV exchange reads them.
    m_availableLabels = texts;
  }
  m_menusDirtyFlags = {true, true};
}

void LabelManager::SetCurrentLabelIndex(int index) {
  const int last = GetAvailableLabelsSize() - 1;
  m_currentLabelIndex = index > last ? last : (index < 0 ? 0 : index);
  m_menusDirtyFlags = {true, true};
}

void LabelManager::SwitchToNextLabel() {
  const int count = GetAvailableLabelsSize();
  if (count == 0) return;
  m_currentLabelIndex = (m_currentLabelIndex + 1) % count;
  m_menusDirtyFlags = {true, true};
}

void LabelManager::SwitchToPreviousLabel() {
  const int count = GetAvailableLabelsSize();
  if (count == 0) return;
  m_currentLabelIndex = (m_currentLabelIndex + count - 1) % count;
  m_menusDirtyFlags = {true, true};
}

LabelPicture LabelManager::GetCurrentLabel() const {
  if (m_plainPictures.empty() || m_currentLabelIndex < 0 || m_currentLabelIndex >= GetAvailableLabelsSize()) return {};
  const auto found = m_plainPictures.find(m_availableLabels[m_currentLabelIndex]);
  return found == m_plainPictures.end() ? LabelPicture{} : found->second;
}

std::string LabelManager::GetCurrentLabelText() const {
  if (m_plainPictures.empty() || m_currentLabelIndex < 0 || m_currentLabelIndex >= GetAvailableLabelsSize()) return "";
  return m_availableLabels[m_currentLabelIndex];
}

LabelManager::PlacedLeaderLabelInfo* LabelManager::GetNearestLabel(const glm::vec3& worldPosition,
                                                                   const ITransformation& transformation) {
  PlacedLeaderLabelInfo* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (PlacedLeaderLabelInfo& label : m_placedLabels) {
    for (const glm::vec3& anchor : {label.position, label.secondPosition}) {
      const float distance = glm::distance(transformation.LocalToWorld(anchor), worldPosition);
      if (distance < best && distance < kPickReach) {
        best = distance;
        nearest = &label;
      }
    }
  }
  return nearest;
}

LabelManager::PlacedLeaderLabelInfo* LabelManager::FindPlacedLabel(const std::string& text, float scale,
                                                                   const glm::vec3& anchor, bool secondAnchor) {
  for (PlacedLeaderLabelInfo& label : m_placedLabels) {
    if (label.text == text && label.scale == scale && (secondAnchor ? label.secondPosition : label.position) == anchor)
      return &label;
  }
  return nullptr;
}

bool LabelManager::GetIsNearestSecondAnchor(const PlacedLeaderLabelInfo* label, const glm::vec3& worldPosition,
                                            const ITransformation& transformation) {
  if (label == nullptr || !LabelRecords::IsLeader(*label)) return false;
  return glm::distance(worldPosition, transformation.LocalToWorld(label->position)) >
         glm::distance(worldPosition, transformation.LocalToWorld(label->secondPosition));
}

bool LabelManager::IsExerciseMode() const { return m_exerciseModeProbe != nullptr && m_exerciseModeProbe(); }

bool LabelManager::MayStore() const {
  return !ConfigManager::GetBoolVariable("demoMode") && MayStoreAnnotations(m_ownerCore) && !IsExerciseMode();
}

MultiplayerClient* LabelManager::Client() const {
  return m_ownerCore != nullptr ? m_ownerCore->GetMultiplayerClient() : nullptr;
}

bool LabelManager::SameLabel(const PlacedLeaderLabelInfo& x, const PlacedLeaderLabelInfo& y) {
  return x.text == y.text && x.scale == y.scale && x.position == y.position && x.secondPosition == y.secondPosition;
}

// The room and the world state get the whole list, and the world-state key
// frame at the current time records it.
void LabelManager::Publish() {
  MultiplayerClient* client = Client();
  if (client != nullptr) {
    client->UpdateLabels(m_placedLabels);
    m_sent.Sent(*client);
  }
  KeyFrameManager* keyFrames = m_ownerCore != nullptr ? m_ownerCore->GetKeyFrameManager() : nullptr;
  if (keyFrames != nullptr) keyFrames->RecaptureCoveringKeyFrame(false);
}

bool LabelManager::IsFiniteLabel(const glm::vec3& first, const glm::vec3& second, float scale) {
  if (!IsFinitePosition(first, "A label") || !IsFinitePosition(second, "A label's second anchor")) return false;
  if (std::isfinite(scale)) return true;
  LOG_ERROR("A label of scale %g is refused: a scale must be finite", static_cast<double>(scale));
  return false;
}

void LabelManager::PlaceLabel(const glm::vec3& position, float scale) {
  if (m_availableLabels.empty() || !IsFiniteLabel(position, position, scale)) return;
  const int index = std::clamp(m_currentLabelIndex, 0, GetAvailableLabelsSize() - 1);
  m_placedLabels.push_back(LabelRecords::FromPlain(position, m_availableLabels[index], scale));
  m_additions.Add(m_placedLabels.back(), RoomChangeMark::InRoom(Client()));
  if (MayStore()) m_labelDatabase.StorePlaced(m_placedLabels.back());
  Publish();
  if (!IsExerciseMode()) return;
  m_availableLabels.erase(m_availableLabels.begin() + index);
  m_currentLabelIndex = 0;
  m_menusDirtyFlags = {true, true};
}

void LabelManager::MoveAnchors(PlacedLeaderLabelInfo* label, bool first, bool second, const glm::vec3& position) {
  if (label == nullptr || !IsFinitePosition(position, "A label moved")) return;
  const PlacedLeaderLabelInfo before = *label;
  if (first) label->position = position;
  if (second) label->secondPosition = position;
  m_additions.Edited(before, *label);
}

void LabelManager::MoveLabel(PlacedLeaderLabelInfo* label, bool secondAnchor, const glm::vec3& position) {
  MoveAnchors(label, !secondAnchor, secondAnchor, position);
  Publish();
}

void LabelManager::MoveLabelExercise(PlacedLeaderLabelInfo* label, const glm::vec3& position) {
  MoveAnchors(label, true, true, position);
  Publish();
}

void LabelManager::SaveMovedLabel(const PlacedLeaderLabelInfo& label, const glm::vec3& oldPosition) {
  if (!MayStore() || !IsFiniteLabel(label.position, label.secondPosition, label.scale)) return;
  m_labelDatabase.MovePlaced(label, oldPosition);
  Publish();
}

void LabelManager::DeleteLabel(const PlacedLeaderLabelInfo& label) {
  const auto found = std::find_if(m_placedLabels.begin(), m_placedLabels.end(), [&](const PlacedLeaderLabelInfo& p) {
    return p.position == label.position && p.text == label.text && p.scale == label.scale;
  });
  if (found != m_placedLabels.end()) {
    if (MayStore()) m_labelDatabase.DeletePlaced(found->text, found->position, found->scale);
    m_additions.Forget(*found);
    m_placedLabels.erase(found);
    Publish();
  }
  if (!IsExerciseMode()) return;
  m_availableLabels.push_back(label.text);
  m_menusDirtyFlags = {true, true};
}

void LabelManager::ClearLabels() {
  m_placedLabels.clear();
  m_additions.Clear();
  if (MayStore()) m_labelDatabase.ClearPlaced();
  Publish();
}

bool LabelManager::DumpCSV(const std::string& path) const {
  return CountingExchange::ExportTextFile(path, LabelCsv::Write(m_labelDatabase.LoadTexts()));
}

bool LabelManager::IngestCSV(const std::string& path) {
  std::string content;
  if (!CountingExchange::ReadTextFile(path, content)) {
    LOG_WARNING("The label file \"%s\" could not be opened.", path.c_str());
    return false;
  }
  m_labelDatabase.StoreNewTexts(LabelCsv::Read(content, IsTabSeparatedName(path) ? '\t' : ','));
  return true;
}
