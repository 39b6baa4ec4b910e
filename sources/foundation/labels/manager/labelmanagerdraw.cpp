// The frame update of the placed labels: the world state's labels taken
// over, every label drawn as its picture with its anchor dot and, for a
// leader label, its line, and the current index kept inside the list.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/labels/labelrecords.h"
#include "foundation/labels/manager/labelmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/itransformation.h"
#include "statesync/worldstate.h"

namespace {

constexpr float kLeaderLineSize = 0.002f;
const glm::ivec4 kLeaderLineColour(14, 12, 12, 255);
const glm::ivec4 kLabelBillboardColour(255, 255, 255, 255);
constexpr float kLabelAnchorSize = 0.004f;
const glm::ivec4 kLabelAnchorColour(255, 255, 255, 255);
constexpr float kExerciseLabelSize = 0.0005f;
constexpr float kExerciseSizeRatioCap = 1.0f;

// The project's scale over the largest side of its box.
float LabelSizeRatio(const ITransformation* transformation) {
  if (transformation == nullptr) return 1.0f;
  const BoundingBox box = transformation->GetBoundingBox();
  const glm::vec3 extent = box.maximum - box.minimum;
  const float largest = std::max({extent.x, extent.y, extent.z});
  // A box of 2 x 4 x 1 at scale 2 gives 2 / 4 = 0.5. A box without extent gives 0 instead of a
  // division by zero; pictures then get size 0, while lines and anchor dots, whose sizes are
  // constants, keep theirs.
  return largest > 0.0f ? transformation->GetScale() / largest : 0.0f;
}

}  // namespace

float LabelManager::GetSizeRatio(const ITransformation* transformation) { return LabelSizeRatio(transformation); }

namespace {

// A world-state item that does not decode is dropped: the frame goes on
// with the items that do.
template <typename T>
bool ReadLabelSection(const StateBuffer& buffer, int section, const char* item, std::vector<T>& labels) {
  try {
    // Callers use the vector only when this returns true, so whatever a failed read left in it
    // never reaches the placed labels.
    buffer.ReadSection(section, labels);
    return true;
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Dropping the world state's %s item, which could not be read: %s", item, error.what());
    return false;
  }
}

}  // namespace

void LabelManager::TakeOverWorldState() {
  const StateSync::WorldState* world = m_ownerCore != nullptr ? m_ownerCore->GetWorldState() : nullptr;
  const MultiplayerClient* client = Client();
  if (world == nullptr || !world->GetIsRemoteState() || !m_sent.RoomHasSeen(client)) return;
  // A replayed narration's list, or another room's, was never sent this
  // user's labels.
  if (!RoomChangeMark::InRoom(client)) m_additions.Clear();
  // Both items end up in one list, plain labels first. The order counts where a lookup takes the
  // first match, as GetNearestLabel does at equal distances.
  std::vector<PlacedLeaderLabelInfo> placed;
  std::vector<PlacedLabelInfo> plain;
  if (ReadLabelSection(world->GetStateBuffer(), StateBuffer::Labels, "Labels", plain)) {
    for (const PlacedLabelInfo& label : plain) {
      placed.push_back(LabelRecords::FromPlain(label.position, label.text, label.scale));
    }
  }
  std::vector<PlacedLeaderLabelInfo> leaders;
  if (ReadLabelSection(world->GetStateBuffer(), StateBuffer::LeaderLabels, "LeaderLabels", leaders)) {
    placed.insert(placed.end(), leaders.begin(), leaders.end());
  }
  // Compared with the complete list: with one of the two items still to be added, labels from it
  // could count as lost and be put in twice.
  const std::vector<PlacedLeaderLabelInfo> lost = m_additions.Lost(placed);
  placed.insert(placed.end(), lost.begin(), lost.end());
  // The list is replaced in every frame that gets this far, so a pointer from GetNearestLabel or
  // FindPlacedLabel does not survive the update.
  m_placedLabels = std::move(placed);
  if (lost.empty()) return;
  Log(0, "Kept %zu labels of this user that another user's change at the same moment left out", lost.size());
  // Runs after the assignment, so that the list sent includes the labels put back. The return
  // above keeps ordinary frames from publishing.
  Publish();
}

// Texts that arrive through the world state become available when first
// drawn.
const LabelPicture& LabelManager::PictureToDraw(const PlacedLeaderLabelInfo& label) {
  // A key in the plain map marks a text as known, so a leader label gets a plain picture here too
  // and its text is appended only once.
  if (m_plainPictures.count(label.text) == 0) {
    RenderLabelPicture(label.text, false);
    m_availableLabels.push_back(label.text);
  }
  if (!LabelRecords::IsLeader(label)) return m_plainPictures[label.text];
  if (m_leaderPictures.count(label.text) == 0) RenderLabelPicture(label.text, true);
  return m_leaderPictures[label.text];
}

void LabelManager::DrawLabel(GeometryRenderer& renderer, const PlacedLeaderLabelInfo& label, float sizeRatio) {
  const LabelPicture picture = PictureToDraw(label);
  // In exercise mode the label's own scale is ignored and the ratio counts as at most 1: ratio 2.5
  // gives 0.0005, ratio 0.4 gives 0.0002.
  const float size = IsExerciseMode() ? std::min(sizeRatio, kExerciseSizeRatioCap) * kExerciseLabelSize
                                      : sizeRatio * label.scale;
  if (LabelRecords::IsLeader(label)) {
    renderer.AddVertex(label.position, kLeaderLineSize, kLeaderLineColour);
    renderer.AddVertex(label.secondPosition, kLeaderLineSize, kLeaderLineColour);
    renderer.EndLines();
  }
  renderer.SetBillboardTexture(picture.texture, picture.size, picture.size / 2);
  renderer.AddVertex(label.position, size, kLabelBillboardColour);
  renderer.EndBillboards();
  renderer.AddVertex(label.secondPosition, kLabelAnchorSize, kLabelAnchorColour);
  renderer.EndPoints();
}

void LabelManager::ClampCurrentIndex() {
  const int count = GetAvailableLabelsSize();
  // With no texts the upper bound would be -1, below the lower one, which std::clamp does not
  // allow; the index stays as it is.
  if (count == 0) return;
  const int clamped = std::clamp(m_currentLabelIndex, 0, count - 1);
  // The menu flags are set only on a real change, such as index 5 with three texts becoming 2;
  // otherwise they would be raised again every frame.
  if (clamped == m_currentLabelIndex) return;
  m_currentLabelIndex = clamped;
  m_menusDirtyFlags = {true, true};
}

void LabelManager::Update(GeometryRenderer& renderer, const ITransformation* transformation) {
  TakeOverWorldState();
  if (ConfigManager::GetBoolVariable("showLabels")) {
    const float sizeRatio = LabelSizeRatio(transformation);
    for (const PlacedLeaderLabelInfo& label : m_placedLabels) DrawLabel(renderer, label, sizeRatio);
  }
  // Comes after drawing, which can append texts: an index of -1 on an empty list becomes 0 in the
  // same frame that brings the first text.
  ClampCurrentIndex();
}
