// The per-frame half of the ROI manager: the box and its handles drawn and
// dragged, the 2-D segmentation slices, and the box shared with the room.
#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vector_relational.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/roiproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

constexpr float kRoiWireWidth = 0.002f;
constexpr glm::ivec4 kRoiWireColor{10, 160, 10, 255};
constexpr float kRoiHandleSize = 0.005f;
constexpr float kRoiHighlightedHandleSize = 0.0075f;
constexpr glm::ivec4 kRoiHandleColor{158, 43, 17, 255};
constexpr glm::ivec4 kRoiHighlightedHandleColor{25, 235, 15, 255};
// The room's variants 0 to 3 name these shader variants.
constexpr int32_t kRoomRoiVariants[] = {20, 60, 44, 12};
constexpr int32_t kVariantShowMaskedBit = 1 << 3;
constexpr int32_t kVariantShowUnmaskedBit = 1 << 4;
constexpr int32_t kVariantShowMaskLayerBit = 1 << 5;

bool HasNonZeroComponent(const glm::vec3& v) { return glm::any(glm::notEqual(v, glm::vec3(0.0f))); }

}  // namespace

void ROIManager::Update(GeometryRenderer* renderer) {
  if (m_maskWriter) m_maskWriter->Update();
  if (m_meshTasks) m_meshTasks->Update();
  // Key-frame captures will keep the box out of their pictures once the
  // key-frame manager exists.
  if (m_showRoi && m_drawBoundingBox) {
    if (renderer != nullptr) {
      UserGeometrySync localOnly;
      DrawWireBox(*renderer, localOnly, m_box.minimum, m_box.maximum, glm::mat4(1.0f), -1.0f, kRoiWireWidth,
                  kRoiWireColor);
    }
    m_handles.Rebuild(m_box.minimum, m_box.maximum);
    if (renderer != nullptr && (!m_locked || m_isResizingMaskOctree)) DrawBox(*renderer);
  } else {
    m_handles.Clear();
  }
  if (m_performRoi) {
    ShareLocalChanges();
    m_performRoi = false;
    UpdateKeyFrame();
    // Only when the box changed: a mesh the user hid stays hidden.
    if (m_project != nullptr) m_project->ApplyMeshRoiVisibility();
  } else if (ShouldApplyRoomState()) {
    // The room's mask strokes are events of this snapshot alone: they are
    // taken even while its box is older than this user's.
    if (RoomHasSeenSharedBox()) ApplyRoomState();
    ApplyRoomMaskEdits();
    if (m_project != nullptr) m_project->ApplyMeshRoiVisibility();
  }
  if (m_showRoi && m_project != nullptr) {
    m_project->GetOctree()->SetRoi(m_box.minimum, m_box.maximum);
    FollowBox();
  }
  if (m_box.minimum != m_boxAtLastFrame.minimum || m_box.maximum != m_boxAtLastFrame.maximum) {
    m_boxAtLastFrame = m_box;
    if (m_onBoxChanged) m_onBoxChanged();
  }
}

// The handles: a sphere on each corner and edge midpoint, larger and
// brighter where a hand highlights it.
void ROIManager::DrawBox(GeometryRenderer& renderer) {
  const auto addHandle = [&renderer](const glm::vec3& position, bool highlighted) {
    renderer.AddVertex(position, highlighted ? kRoiHighlightedHandleSize : kRoiHandleSize,
                       highlighted ? kRoiHighlightedHandleColor : kRoiHandleColor);
  };
  const std::vector<glm::vec3>& corners = m_handles.GetCorners();
  for (size_t index = 0; index < corners.size(); ++index)
    addHandle(corners[index], m_handles.IsCornerHighlighted(static_cast<int>(index)));
  const std::vector<RoiBoxHandles::Edge>& edges = m_handles.GetEdges();
  for (size_t index = 0; index < edges.size(); ++index)
    addHandle((edges[index].first + edges[index].second) * 0.5f, m_handles.IsEdgeHighlighted(static_cast<int>(index)));
  renderer.EndSpheres();
}

void ROIManager::ShareLocalChanges() {
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client == nullptr) return;
  // A box with one corner on the project's origin (every quick ROI of a
  // one-level pyramid has one) is a box all the same: shared as absent, the
  // echo would unlock this user's own ROI and the others' copies of it.
  const bool nonEmpty = HasNonZeroComponent(m_box.minimum) || HasNonZeroComponent(m_box.maximum);
  ShareBox(*client, m_box, nonEmpty, false);
  RenderSchemes* schemes = m_project != nullptr ? m_project->GetRenderSchemes() : nullptr;
  const RenderSchemes::Render* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  if (render == nullptr) return;
  if (m_isAttached) {
    client->UpdateAttachedShaderVariant(render->GetActiveVariant());
  } else {
    client->UpdateShaderVariant(render->GetActiveVariant());
  }
}

void ROIManager::ShareBox(MultiplayerClient& client, const aabbf& box, bool locked, bool temporary) {
  client.UpdateROI({box.minimum, box.maximum}, locked, temporary);
  m_boxSentIn = client.GetOutgoingSequence();
}

bool ROIManager::RoomHasSeenSharedBox() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  return !m_boxSentIn || client->GetState() != MultiplayerClient::Connected || client->HasRoomSeen(*m_boxSentIn);
}

// The room's state counts once a snapshot from outside has been applied,
// while this user is in the room or a narration replays one.
bool ROIManager::ShouldApplyRoomState() const {
  if (m_core == nullptr || m_core->GetWorldState() == nullptr || m_core->GetMultiplayerClient() == nullptr)
    return false;
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  return m_core->GetWorldState()->GetIsRemoteState() &&
         (client->GetState() == MultiplayerClient::Connected || client->IsNarrationPlaying());
}

void ROIManager::ApplyRoomState() {
  using Record = StateSync::GlobalStateRecord;
  const StateSync::WorldState& world = *m_core->GetWorldState();
  ApplyRoomShaderVariant(world.GetField<int32_t>(m_isAttached ? Record::AttachedShaderVariant : Record::ShaderVariant));
  const aabbf room{world.GetField<glm::vec3>(Record::ROI), world.GetField<glm::vec3>(Record::ROI + sizeof(glm::vec3))};
  ApplyRoomBox(room, world.GetField<uint8_t>(Record::RoiLocked) != 0);
}

void ROIManager::ApplyRoomShaderVariant(int32_t variant) {
  if (variant >= 0 && variant < 4) variant = kRoomRoiVariants[variant];
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project != nullptr ? m_project->GetDVR().lock() : nullptr;
  if (renderer == nullptr) return;
  renderer->SetShowMaskedVoxels((variant & kVariantShowMaskedBit) != 0);
  renderer->SetShowUnmaskedVoxels((variant & kVariantShowUnmaskedBit) != 0);
  renderer->SetShowMaskLayer((variant & kVariantShowMaskLayerBit) != 0);
}

// A changed box shows unless it is empty or it unlocked this user's; an
// unchanged one shows while it has volume.
void ROIManager::ApplyRoomBox(const aabbf& room, bool roomLocked) {
  const bool roomHasBox = HasNonZeroComponent(room.minimum) || HasNonZeroComponent(room.maximum);
  bool show = m_box.maximum != m_box.minimum;
  if (room.minimum != m_box.minimum || room.maximum != m_box.maximum) {
    show = roomHasBox;
    if (m_locked && !roomLocked) {
      // A locked box the room no longer locks: the selection and the
      // strokes meant for it go.
      SelectRoiByID(0);
      if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_project != nullptr ? m_project->GetDVR().lock() : nullptr)
        renderer->GetMaskEdit().ClearRemoteMaskStrokes();
      show = false;
    }
    SetRoiBB(room.minimum, room.maximum, show);
  } else {
    m_locked = roomLocked;
  }
  m_isRoiDrawn = roomHasBox;
  m_is2DSegmentationMode = false;
  SetRendererRoiActive(m_isRoiDrawn);
  if (m_selectedRoiId != 0 && !roomHasBox) SelectRoiByID(0);
  m_showRoi = show && m_box.maximum != m_box.minimum;
}

ROIManager::aabbf ROIManager::Bounds() const {
  if (m_project == nullptr || m_project->GetTransformation() == nullptr) return aabbf{glm::vec3(-1.0f), glm::vec3(1.0f)};
  const BoundingBox bounds = m_project->GetTransformation()->GetBoundingBox();
  return aabbf{bounds.minimum, bounds.maximum};
}

int ROIManager::ImagingPlaneAxis() {
  const int axis = ConfigManager::GetIntVariable("imagingPlaneFor2DSegmentation");
  return axis >= 0 && axis <= 2 ? axis : -1;
}

int ROIManager::FrozenDragAxis() const { return m_is2DSegmentationMode ? ImagingPlaneAxis() : -1; }

void ROIManager::DragCorner(glm::vec3& point, bool hand) {
  m_handles.DragCorner(point, hand, FrozenDragAxis(), Bounds(), m_box);
  RecomputeDimensions();
}

void ROIManager::DragEdge(glm::vec3& point, bool hand) {
  const aabbf bounds = Bounds();
  glm::vec3 offset(0.0f);
  if (!m_handles.EdgeOffset(point, hand, bounds, m_box, offset)) return;
  const int axis = FrozenDragAxis();
  const glm::vec3 voxelSize = VoxelSize();
  if (axis >= 0) {
    offset[axis] = std::round(offset[axis] / voxelSize[axis]) * voxelSize[axis];
    SetAreMenusDirty(true, true);
  }
  m_box.minimum += offset;
  m_box.maximum += offset;
  if (axis >= 0) m_sliceNumber = static_cast<int>((m_box.minimum[axis] - bounds.minimum[axis]) / voxelSize[axis] + 1.0f);
}

void ROIManager::SetIs2DSegmentationMode(bool on) {
  m_is2DSegmentationMode = on;
  if (on) m_isResizingMaskOctree = false;
}

int ROIManager::Get2DSegmentationSliceCount() const {
  const int axis = ImagingPlaneAxis();
  if (axis < 0) return 0;
  const aabbf bounds = Bounds();
  return static_cast<int>((bounds.maximum[axis] - bounds.minimum[axis]) / VoxelSize()[axis]);
}

void ROIManager::Set2DSegmentationSlice(int n) {
  m_sliceNumber = std::max(1, std::min(n, Get2DSegmentationSliceCount()));
  SetAreMenusDirty(true, true);
}

void ROIManager::Perform2DSegmentationSlice() {
  const int axis = ImagingPlaneAxis();
  if (!m_is2DSegmentationMode || axis < 0) return;
  const int count = Get2DSegmentationSliceCount();
  if (count < 1) return;
  m_sliceNumber = std::min(m_sliceNumber, count);
  const float voxel = VoxelSize()[axis];
  m_box.minimum[axis] = static_cast<float>(m_sliceNumber - 1) * voxel + Bounds().minimum[axis];
  m_box.maximum[axis] = m_box.minimum[axis] + voxel;
  RecomputeDimensions();
  if (m_locked) m_store.SaveCorners(m_selectedRoiId, m_box.minimum, m_box.maximum);
}
