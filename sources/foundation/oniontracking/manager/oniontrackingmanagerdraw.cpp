// OnionTrackingManager's frame: the room's series, the handles and the
// drawing of every series at the current frame.
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/oniontracking/onioncolors.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

constexpr const char* kOnionDrawHandleScene = "Default";
// Sizes, in units of the radius setting unless said otherwise.
constexpr float kOnionSegmentSize = 0.0006f;
constexpr float kOnionHighlightScale = 1.15f;
constexpr float kOnionLabelSize = 0.00025f;
constexpr float kOnionTrailSize = 0.00025f;
// Numbers sit this far along the room's z axis from their point.
constexpr float kOnionLabelRoomOffset = 0.015f;
constexpr int kOnionSegmentStartAlpha = 0;
constexpr int kOnionSegmentEndAlpha = 40;
constexpr int kOnionTrailAlpha = 100;
constexpr int kOnionDimDivisor = 5;
const glm::ivec4 kOnionHighlightColor(255, 60, 0, 255);
const glm::ivec4 kOnionLabelVertexColor(255, 255, 255, 255);
const glm::vec4 kOnionLabelTextColor(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kOnionLabelBackground(0.0f, 0.0f, 0.0f, 1.0f);
const glm::ivec2 kOnionLabelPixels(50, 35);
const glm::ivec2 kOnionLabelHalfPixels(25, 17);

using FramePositions = std::map<int32_t, glm::vec3>;

void PlaceDrawnOnionHandle(const OnionTrackingManager::InteractiveObjectPtr& handle, const glm::vec3& position) {
  if (handle != nullptr) handle->SetTransform(glm::mat4(1.0f), position);
}

// The point at `frame`; else the last before it; else the first.
glm::vec3 OnionCurrentPoint(const FramePositions& points, int frame) {
  const auto after = points.upper_bound(frame);
  return after == points.begin() ? after->second : std::prev(after)->second;
}

std::string SharedOnionHash(const StateSync::WorldState& world) {
  const auto* bytes = static_cast<const char*>(world.GlobalBytes());
  if (bytes == nullptr) return {};
  const char* field = bytes + StateSync::GlobalStateRecord::MultiTrackingHash;
  return std::string(field, strnlen(field, StateSync::GlobalStateRecord::kMultiTrackingHashBytes - 1));
}

}  // namespace

void OnionTrackingManager::Update(BaseProject* project, GeometryRenderer& renderer, LabelTextureFactory* labels) {
  const VoxelProject* voxels = BaseProject::ToVoxelProject(project);
  if (voxels == nullptr) return;
  glm::vec3 offset(0.0f);
  if (const ITransformation* transformation = project->GetTransformation())
    offset = glm::vec3(transformation->GetInverseCorrectedTransform()[2]) * kOnionLabelRoomOffset;
  UpdateAtFrame(renderer, labels, voxels->GetCurrentFrameId(), offset);
}

void OnionTrackingManager::UpdateAtFrame(GeometryRenderer& renderer, LabelTextureFactory* labels, int currentFrame,
                                         const glm::vec3& labelOffset) {
  if (!m_showPoints) {
    for (auto& [id, series] : m_seriesMap) {
      if (series.m_grabHandle != nullptr) series.m_grabHandle->m_enabled = false;
    }
    return;
  }
  TakeSharedSeries(currentFrame);
  m_objectScene->Update();
  for (auto& [id, series] : m_seriesMap) DrawOneSeries(renderer, labels, id, series, currentFrame, labelOffset);
  renderer.EndPoints();
  m_lastFrame = currentFrame;
  if (ConfigManager::GetBoolVariable("showOnionTrails")) DrawTrails(renderer, currentFrame);
}

// The room's series replace the local ones when they changed, but not
// under a dragging hand: the drag would jump back. The hash and the series
// reach the server in packets of their own, so a state can announce a hash
// whose series have not arrived yet: such a state is passed over (taking it
// would keep the older series under the newer hash for good). Under this
// user's own hash, though, series this user never sent are another user's
// whose packets crossed this user's at the server: no one else would take
// them, so this user does, and sends the room a hash that matches them.
void OnionTrackingManager::TakeSharedSeries(int currentFrame) {
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  const MultiplayerClient* client = Client();
  if (world == nullptr || !world->GetIsRemoteState() || m_isDragging.first || m_isDragging.second ||
      !m_sent.RoomHasSeen(client))
    return;
  // A replayed narration's series, or another room's, were never sent this
  // user's.
  if (!RoomChangeMark::InRoom(client)) m_additions.Clear();
  std::map<int32_t, StateRecords::OnionPointSeries> shared;
  try {
    world->GetStateBuffer().ReadSection(StateBuffer::MultiTrackingSeries, shared);
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Keeping the onion series; the room's could not be read: %s", error.what());
    return;
  }
  const std::string announced = SharedOnionHash(*world);
  const std::string seriesHash = HashOfSeries(shared);
  if (seriesHash == m_multiTrackingHash) {
    // The room shows this user's series as they are: those added settle.
    m_additions.Lost({shared.begin(), shared.end()});
    return;
  }
  const bool crossed = announced == m_multiTrackingHash && !SentEarlier(seriesHash);
  if (seriesHash != announced && !crossed) return;
  const size_t kept = KeepLostAdditions(shared);
  ReplaceSeries(shared, currentFrame);
  m_multiTrackingHash = seriesHash;
  if (kept > 0) {
    Log(0, "Kept %zu onion series of this user that another user's change at the same moment left out", kept);
  }
  if (kept > 0 || crossed) UpdateWorldState();
}

void OnionTrackingManager::ReplaceSeries(const std::map<int32_t, StateRecords::OnionPointSeries>& shared,
                                         int currentFrame) {
  for (auto& [id, series] : m_seriesMap) m_objectScene->RemoveObject(series.m_grabHandle, kOnionDrawHandleScene);
  m_seriesMap.clear();
  for (const auto& [id, record] : shared) {
    OnionPointSeries series;
    static_cast<StateRecords::OnionPointSeries&>(series) = record;
    auto handle = std::make_shared<InteractivePoint>();
    m_objectScene->AddObject(handle, kOnionDrawHandleScene);
    series.m_grabHandle = handle;
    if (!record.framePositions.empty())
      PlaceDrawnOnionHandle(handle, OnionCurrentPoint(record.framePositions, currentFrame));
    series.m_isGrabHandleDirty = false;
    m_seriesMap[id] = std::move(series);
  }
}

bool OnionTrackingManager::SameSeries(const std::pair<int32_t, StateRecords::OnionPointSeries>& x,
                                      const std::pair<int32_t, StateRecords::OnionPointSeries>& y) {
  return x.second.m_color == y.second.m_color && x.second.framePositions == y.second.framePositions;
}

// Each lost series goes back under its number, or under the lowest one the
// map leaves free when another user's series holds it; the current series
// follows its own.
size_t OnionTrackingManager::KeepLostAdditions(std::map<int32_t, StateRecords::OnionPointSeries>& shared) {
  using Added = std::pair<int32_t, StateRecords::OnionPointSeries>;
  const std::vector<Added> lost = m_additions.Lost(std::vector<Added>(shared.begin(), shared.end()));
  for (const Added& added : lost) m_additions.Forget(added);
  for (const auto& [id, series] : lost) {
    int32_t kept = id;
    if (shared.count(kept) != 0) {
      kept = 1;
      while (shared.count(kept) != 0) ++kept;
    }
    shared[kept] = series;
    if (id == m_currentSeriesID) m_currentSeriesID = kept;
    m_additions.Add({kept, series}, true);
  }
  return lost.size();
}

// A series without points has nothing to place or draw.
void OnionTrackingManager::DrawOneSeries(GeometryRenderer& renderer, LabelTextureFactory* labels, int32_t id,
                                         OnionPointSeries& series, int currentFrame, const glm::vec3& labelOffset) {
  const FramePositions& points = series.framePositions;
  if (points.empty()) return;
  const float radius = ConfigManager::GetFloatVariable("radiusMultiplier");
  const glm::vec3 cur = OnionCurrentPoint(points, currentFrame);
  if (series.m_isGrabHandleDirty) {
    const auto atOrAfter = points.lower_bound(currentFrame);
    PlaceDrawnOnionHandle(series.m_grabHandle, atOrAfter != points.end() ? atOrAfter->second : cur);
    series.m_isGrabHandleDirty = false;
  }
  if (series.m_grabHandle != nullptr) series.m_grabHandle->m_enabled = true;
  if (currentFrame != m_lastFrame) PlaceDrawnOnionHandle(series.m_grabHandle, cur);
  const glm::ivec3 rgb = series.m_color;
  const auto before = points.lower_bound(currentFrame);
  if (before != points.begin()) {
    renderer.AddVertex(std::prev(before)->second, radius * kOnionSegmentSize, glm::ivec4(rgb, kOnionSegmentStartAlpha));
    renderer.AddVertex(cur, radius * kOnionSegmentSize, glm::ivec4(rgb, kOnionSegmentEndAlpha));
    renderer.EndLines();
  }
  const float pointSize = radius * GetOnionPointRadius();
  if (m_highlightedPoint != nullptr && m_highlightedPoint == series.m_grabHandle)
    renderer.AddVertex(cur, pointSize * kOnionHighlightScale, kOnionHighlightColor);
  const bool onFrame = points.count(currentFrame) != 0;
  renderer.AddVertex(cur, pointSize, glm::ivec4(onFrame ? rgb : rgb / kOnionDimDivisor, 255));
  renderer.EndPoints();
  if (labels != nullptr && ConfigManager::GetBoolVariable("showOnionSeriesNumbers"))
    DrawNumber(renderer, *labels, id, cur + labelOffset);
}

void OnionTrackingManager::DrawNumber(GeometryRenderer& renderer, LabelTextureFactory& labels, int32_t id,
                                      const glm::vec3& place) {
  auto texture = m_labelTextures.find(id);
  if (texture == m_labelTextures.end()) {
    const int font = TextEngine::GetInstance().GetFontIndex("Large");
    texture = m_labelTextures
                  .emplace(id, labels.GetLabelTexture(std::to_string(id), kOnionLabelTextColor, kOnionLabelBackground,
                                                      font, kOnionLabelPixels, true))
                  .first;
  }
  renderer.AddVertex(place, kOnionLabelSize, kOnionLabelVertexColor);
  renderer.SetBillboardTexture(texture->second, kOnionLabelPixels, kOnionLabelHalfPixels);
  renderer.EndBillboards();
}

// The earlier positions of each series, latest first.
void OnionTrackingManager::DrawTrails(GeometryRenderer& renderer, int currentFrame) const {
  for (const auto& [id, series] : m_seriesMap) {
    const FramePositions& points = series.framePositions;
    const auto end = points.lower_bound(currentFrame);
    if (end == points.begin()) continue;
    for (auto it = std::make_reverse_iterator(end); it != points.rend(); ++it)
      renderer.AddVertex(it->second, kOnionTrailSize, glm::ivec4(series.m_color, kOnionTrailAlpha));
    renderer.EndLines();
  }
}
