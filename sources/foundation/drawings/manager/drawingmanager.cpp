/*
 * Keeps the strokes in user slots and turns them into the frame's render batch. Strokes enter a
 * slot from the database, from AddStroke or from the room's events; Update then takes in the
 * events and copies every slot, moved to world coordinates, into the batch that Draw reads. Edits
 * without a room end in SaveIfAllowed, which writes the whole list. The batch lists share one
 * stroke number, m_batchStroke, so they must be filled and emptied together.
 */
#include "foundation/drawings/manager/drawingmanager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/annotationstoring.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

DrawingManager::DrawingManager(Core* core) : m_core(core) {
  if (HasCurrentGLContext()) MakeBrushResources();
}

// An id outside the slots, such as -1 without a room, gives slot 0, so the result can index
// m_slots without a further check.
int DrawingManager::CurrentSlot() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  const int32_t user = client != nullptr ? client->GetUserId() : -1;
  return user >= 0 && user < StrokeSlots::kSlotCount ? user : 0;
}

bool DrawingManager::IsConnected() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

bool DrawingManager::MaySave() const { return MayStoreAnnotations(m_core); }

void DrawingManager::SaveIfAllowed(const StrokeList& strokes) {
  if (MaySave()) m_store.Save(strokes);
}

void DrawingManager::PublishClear() const {
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) client->UpdateDrawingPoints(DrawingNodes::MakeClearEvent());
}

// Without a room the client's user id is -1.
void DrawingManager::InjectDB(const ProjectIO::DBAccessor& db) {
  m_store = StrokeStore(db);
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client == nullptr || client->GetUserId() == -1) {
    m_slots.ClearSlots();
  } else {
    m_slots.Slot(CurrentSlot()).clear();
    PublishClear();
  }
  // The undo stack goes too, or an undo could bring strokes of the earlier database into this one.
  // The load stands last because ClearSlots also empties slot 0.
  m_slots.ClearUndoStack();
  m_slots.Slot(0) = m_store.Load();
}

bool DrawingManager::AddStroke(const Stroke& stroke) {
  if (!IsDrawableStroke(stroke)) return false;
  if (IsConnected()) {
    m_slots.Slot(CurrentSlot()).push_back(stroke);
    return true;
  }
  m_slots.Slot(0).push_back(stroke);
  SaveIfAllowed(m_slots.Slot(0));
  return true;
}

// A host's stroke without nodes, or with a value that is not finite, would
// be stored and loaded with every opening while drawn nowhere.
bool DrawingManager::IsDrawableStroke(const Stroke& stroke) {
  if (stroke.empty()) {
    LOG_WARNING("A stroke without points is refused");
    return false;
  }
  // Tests all ten floats, so a single NaN in a normal or colour refuses the whole stroke.
  for (const DrawingNode& node : stroke) {
    if (std::all_of(node.values.begin(), node.values.end(), [](float value) { return std::isfinite(value); })) continue;
    LOG_WARNING("A stroke with a point that is not finite is refused");
    return false;
  }
  return true;
}

void DrawingManager::EraseStroke(int32_t index) {
  StrokeList& strokes = GetCurrentUserDrawings();
  if (index < 0 || index >= static_cast<int32_t>(strokes.size())) return;
  // Later strokes move down by one, so an index taken before this call may now name another stroke
  // or none.
  strokes.erase(strokes.begin() + index);
  SaveIfAllowed(strokes);
}

// The user id decides here, not the connection state. In a room the method returns early:
// `keepDatabase` has no effect there and the undo stack is left alone.
void DrawingManager::ClearDrawings(bool keepDatabase) {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr && client->GetUserId() != -1) {
    m_slots.Slot(CurrentSlot()).clear();
    PublishClear();
    return;
  }
  m_slots.ClearIntoUndoStack(0);
  if (!keepDatabase) SaveIfAllowed(m_slots.Slot(0));
}

void DrawingManager::Undo() {
  m_slots.Undo(CurrentSlot());
  SaveIfAllowed(GetCurrentUserDrawings());
}

void DrawingManager::Redo() {
  m_slots.Redo(CurrentSlot());
  SaveIfAllowed(GetCurrentUserDrawings());
}

DrawingManager::StrokeList& DrawingManager::GetCurrentUserDrawings() { return m_slots.Slot(CurrentSlot()); }

void DrawingManager::SetCurrentUserDrawings(const StrokeList& strokes) { m_slots.Slot(CurrentSlot()) = strokes; }

// Stepping past either end wraps round: 8 gives 0 and -1 gives 7. It is no modulo, so 11 gives 0
// as well, not 3.
void DrawingManager::SetBrushColorIndex(int32_t index, bool hand) {
  if (index >= kBrushColorCount) index = 0;
  if (index < 0) index = kBrushColorCount - 1;
  m_brushColorIndex[HandIndex(hand)] = index;
}

void DrawingManager::ReceiveWorldStateDrawings() {
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (world == nullptr || client == nullptr) return;
  std::vector<DrawingNode> events;
  try {
    // Read into a local list first, so a section that fails to decode leaves every slot as it was.
    world->GetStateBuffer().ReadDrawingSection(StateBuffer::DrawingPoints, events);
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Skipping this frame's drawing events; the room's could not be read: %s", error.what());
    return;
  }
  StrokeSlots::Exclusions exclusions;
  // The raw id, not CurrentSlot: without a room it is -1, which names no slot, while CurrentSlot
  // would name slot 0.
  exclusions.ownSlot = client->GetUserId();
  exclusions.requireOccupied = client->GetState() == MultiplayerClient::Connected;
  exclusions.occupiedSlots = client->GetClientSlots();
  m_slots.ApplyEvents(events, exclusions);
}

void DrawingManager::Update(float /*dt*/) {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  if (project == nullptr) {
    m_slots.ClearSlots();
    return;
  }
  // Events come before the batch is filled, so a stroke that arrives now is drawn in this same
  // frame.
  if (IsConnected()) ReceiveWorldStateDrawings();
  // No frame emptied the last batch (an iconified window draws nothing):
  // it would otherwise grow by every stroke each frame.
  if (m_batchAwaitsReset) ResetBatch();
  BatchStoredStrokes();
  m_batchAwaitsReset = true;
}

// Needs a core and a current project; Update has checked both. A project without a transformation
// uses the identity matrix and scale 1, so model coordinates pass through unchanged.
void DrawingManager::BatchStoredStrokes() {
  const ITransformation* transformation = m_core->GetCurrentProject()->GetTransformation();
  const glm::mat4 model = transformation != nullptr ? transformation->GetCorrectedTransform() : glm::mat4(1.0f);
  const float scale = transformation != nullptr ? transformation->GetScale() : 1.0f;
  // The 3x3 part leaves out the translation, which must move positions but not directions.
  const glm::mat3 rotation(model);
  for (int slot = 0; slot < StrokeSlots::kSlotCount; ++slot) {
    for (const Stroke& stroke : m_slots.Slot(slot)) {
      // Only a damaged stored value holds a stroke without nodes.
      if (stroke.empty()) continue;
      for (const DrawingNode& node : stroke) {
        BrushVertex vertex;
        vertex.position = glm::vec3(model * glm::vec4(DrawingNodes::Position(node), 1.0f));
        vertex.width = scale * DrawingNodes::Width(node);
        vertex.normal = rotation * DrawingNodes::Normal(node);
        const glm::vec3 color = DrawingNodes::Color(node);
        // The fraction is cut off and only the low byte kept, so values wrap instead of clamping:
        // 127.9 becomes 127, but 300 becomes 44.
        for (int c = 0; c < 3; ++c) vertex.color[c] = static_cast<uint8_t>(static_cast<int32_t>(color[c]) & 0xFF);
        AddBatchVertex(vertex);
      }
      FinishBatchStroke();
      // One type per finished stroke, taken from its first node. The skip of empty strokes above
      // keeps this list in step with the others: FinishBatchStroke would not count such a stroke,
      // yet a type would be added for it.
      AddBatchBrushType(DrawingNodes::BrushType(stroke.front()));
    }
  }
}

// m_batchStroke is the number of the stroke being filled. Its vertex list is made by its first
// vertex, so a stroke without points leaves no empty list behind.
void DrawingManager::AddBatchVertex(const BrushVertex& vertex) {
  if (m_batchVertices.size() == static_cast<size_t>(m_batchStroke)) m_batchVertices.emplace_back();
  m_batchVertices[m_batchStroke].push_back(vertex);
}

void DrawingManager::AddStrokePoint(const glm::vec3& position, float width, const glm::ivec3& color,
                                    const glm::vec3& normal) {
  BrushVertex vertex;
  vertex.position = position;
  vertex.width = width;
  vertex.normal = normal;
  for (int c = 0; c < 3; ++c) vertex.color[c] = static_cast<uint8_t>(color[c] & 0xFF);
  AddBatchVertex(vertex);
}

void DrawingManager::FinishBatchStroke() {
  // Without a point since the last finish there is no list to close, and the stroke number stays.
  if (m_batchVertices.size() <= static_cast<size_t>(m_batchStroke)) return;
  if (m_batchIndices.size() < static_cast<size_t>(m_batchStroke) + 1) m_batchIndices.resize(m_batchStroke + 1);
  const auto count = static_cast<uint32_t>(m_batchVertices[m_batchStroke].size());
  // Indices count from 0 within each stroke, since each has its own vertex list: four points give
  // 0, 1, 2, 3.
  for (uint32_t i = 0; i < count; ++i) m_batchIndices[m_batchStroke].push_back(i);
  ++m_batchStroke;
}

void DrawingManager::ResetBatch() {
  m_batchIndices.clear();
  m_batchVertices.clear();
  m_batchBrushTypes.clear();
  // Must return to 0 along with the lists; at 3 with no lists left, AddBatchVertex would write
  // past the end.
  m_batchStroke = 0;
  m_batchAwaitsReset = false;
}
