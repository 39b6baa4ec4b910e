/*
 * Keeps a project's arrows and boxes in memory and carries each change to the database and to the
 * multiplayer room. A new decoration gets a free id, joins the list, is noted as this user's
 * addition, is stored if allowed, and is then committed, which writes the counters and sends the
 * whole list. In the other direction, Update takes over the room's lists in a remote state, after
 * putting back own additions they lack. It then draws and clears the selection marks, so selecting
 * and deleting must happen between two updates.
 */
#include "foundation/decorations/manager/decoratortoolmanager.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/decorations/decorationgeometry.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "misc/finiteposition.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/annotationstoring.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/itransformation.h"
#include "projects/owningproject.h"
#include "statesync/worldstate.h"

namespace {

// The head's base sits this share of the way from the tip to the end.
constexpr float kArrowHeadShare = 0.33f;
// Relative to the shaft: a shaft radius of 0.01 gives the head's base a radius of 0.0175.
constexpr float kArrowHeadWidening = 1.75f;
// Box edges are drawn at half their edge radius.
constexpr float kBoxLineShare = 0.5f;

// Returns a reference into the decoration, so the result must not outlive it.
template <typename T>
const glm::ivec4& DecorationColor(const T& decoration) {
  return decoration.isSelected ? decoration.alternativeColor : decoration.color;
}

template <typename T>
bool IdTaken(const std::vector<T>& decorations, int32_t id) {
  return std::any_of(decorations.begin(), decorations.end(), [&](const T& d) { return d.id == id; });
}

// `preferred`, or the lowest id the list leaves free when it holds that.
template <typename T>
int32_t FreeId(const std::vector<T>& decorations, int32_t preferred) {
  // The search restarts at 0 and not at `preferred`: with ids 0, 1 and 3 in the list and 3
  // preferred, the result is 2.
  int32_t id = IdTaken(decorations, preferred) ? 0 : preferred;
  while (IdTaken(decorations, id)) ++id;
  return id;
}

// Moves `nextId` past the list's ids (the top id has none past it).
template <typename T>
void MovePastIds(const std::vector<T>& decorations, int32_t& nextId) {
  for (const T& decoration : decorations) {
    // Never lowers nextId. Ids 4 and 7 with nextId 5 give 8. The upper bound keeps the + 1 from
    // overflowing.
    if (decoration.id >= nextId && decoration.id < std::numeric_limits<int32_t>::max()) nextId = decoration.id + 1;
  }
}

// The id a new decoration gets: `nextId`, or the lowest free one when the
// list holds that; `nextId` then moves past it where it can.
template <typename T>
int32_t TakeId(const std::vector<T>& decorations, int32_t& nextId) {
  const int32_t id = FreeId(decorations, nextId);
  // At the top id nextId stays where it is; the next call finds it held and falls back to the
  // lowest free id.
  nextId = id < std::numeric_limits<int32_t>::max() ? id + 1 : id;
  return id;
}

// Puts the additions `room` lacks back into it, each under an id of its own
// where the list holds theirs, and moves `nextId` past the list's ids; how
// many went back.
template <typename T>
size_t KeepLostAdditions(RoomAdditions<T>& additions, std::vector<T>& room, int32_t& nextId) {
  std::vector<T> lost = additions.Lost(room);
  for (T& decoration : lost) {
    // The room's decoration keeps its id and this user's gives way. Each one is appended before
    // the next is checked, so two lost additions cannot end up with the same id.
    if (IdTaken(room, decoration.id)) decoration.id = FreeId(room, nextId);
    room.push_back(decoration);
  }
  // Needed even when nothing was lost: other users' decorations may hold ids at or past nextId.
  MovePastIds(room, nextId);
  return lost.size();
}

}  // namespace

void DecoratorToolManager::InjectDB(const ProjectIO::DBAccessor& db) {
  m_store = DecorationStore(db);
  const DecorationStore::Counters counters = m_store.LoadCounters();
  m_arrowCount = counters.arrowCount;
  m_boxCount = counters.boxCount;
  m_nextArrowId = counters.nextArrowId;
  m_nextBoxId = counters.nextBoxId;
  // Migration has to come before the loads, or converted records would be missing from the lists
  // until the next injection.
  m_store.MigrateLegacyArrows();
  m_store.MigrateLegacyBoxes();
  m_arrows = m_store.LoadArrows();
  m_boxes = m_store.LoadBoxes();
  // A next id that a stored decoration holds (a damaged or missing counter,
  // converted legacy records) would make the next one replace it.
  MovePastIds(m_arrows, m_nextArrowId);
  MovePastIds(m_boxes, m_nextBoxId);
}

template <typename T, typename DeleteStored>
void DecoratorToolManager::EraseMarkedDecorations(std::vector<T>& decorations, RoomAdditions<T>& additions,
                                                  int32_t& count, DeleteStored deleteStored) {
  const bool mayStore = MayStore();
  std::erase_if(decorations, [&](const T& decoration) {
    if (!decoration.isSelected) return false;
    // Without this, the next list from the room would lack the decoration, and KeepLostAdditions
    // would take it for a lost addition and bring it back.
    additions.Forget(decoration);
    --count;
    // The list and the count change even when storing is not allowed; just the database is left
    // alone.
    if (mayStore) deleteStored(decoration.id);
    return true;
  });
}

// Guards the database writes alone. Changes in memory and updates to the room go ahead whatever it
// returns.
bool DecoratorToolManager::MayStore() const {
  return !ConfigManager::GetBoolVariable("demoMode") && MayStoreAnnotations(m_core);
}

MultiplayerClient* DecoratorToolManager::Client() const {
  return m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
}

void DecoratorToolManager::CommitArrows() {
  if (MayStore()) m_store.StoreArrowCounters(m_arrowCount, m_nextArrowId);
  MultiplayerClient* client = Client();
  if (client == nullptr) return;
  client->UpdateArrowDecorations(m_arrows);
  // One mark serves arrows and boxes alike: until the room has seen the latest change to either,
  // ReceiveWorldStateDecorations reads neither list.
  m_sent.Sent(*client);
}

void DecoratorToolManager::CommitBoxes() {
  if (MayStore()) m_store.StoreBoxCounters(m_boxCount, m_nextBoxId);
  MultiplayerClient* client = Client();
  if (client == nullptr) return;
  client->UpdateBoxDecorations(m_boxes);
  m_sent.Sent(*client);
}

void DecoratorToolManager::PushArrow(const glm::vec4& a, const glm::vec4& b, float radius, const glm::ivec4& color) {
  for (const glm::vec4& point : {a, b}) {
    // Checked before an id is taken, so a refused arrow leaves the list, the counters and the room
    // unchanged.
    if (!IsFinitePosition(glm::vec3(point), "An arrow's point")) return;
  }
  const int32_t id = TakeId(m_arrows, m_nextArrowId);
  ++m_arrowCount;
  m_arrows.push_back(DecorationGeometry::MakeArrow(a, b, radius, color, id));
  // Noted once the arrow has its final id and fields, and before the commit sends the list.
  m_arrowAdditions.Add(m_arrows.back(), RoomChangeMark::InRoom(Client()));
  // The record goes in before the counters. If the counters are not written after it, InjectDB
  // still moves the next id past the stored arrow.
  if (MayStore()) m_store.StoreArrow(m_arrows.back());
  CommitArrows();
}

void DecoratorToolManager::PushBox(const glm::vec4& corner1, const glm::vec4& corner2, float edgeRadius,
                                   const glm::ivec4& color) {
  for (const glm::vec4& corner : {corner1, corner2}) {
    if (!IsFinitePosition(glm::vec3(corner), "A box's corner")) return;
  }
  const int32_t id = TakeId(m_boxes, m_nextBoxId);
  ++m_boxCount;
  m_boxes.push_back(DecorationGeometry::MakeBox(corner1, corner2, edgeRadius, color, id));
  m_boxAdditions.Add(m_boxes.back(), RoomChangeMark::InRoom(Client()));
  // As for arrows, the record precedes the counters that CommitBoxes writes.
  if (MayStore()) m_store.StoreBox(m_boxes.back());
  CommitBoxes();
}

void DecoratorToolManager::SelectArrow(const glm::vec4& point) {
  // Marks every arrow the point touches, not just the nearest, and leaves earlier marks set, so
  // several calls before an Update add up.
  for (Arrow& arrow : m_arrows) {
    if (DecorationGeometry::ArrowTouches(arrow, glm::vec3(point))) arrow.isSelected = true;
  }
}

void DecoratorToolManager::SelectBox(const glm::vec4& point) {
  for (Box& box : m_boxes) {
    if (DecorationGeometry::BoxContains(box, glm::vec3(point))) box.isSelected = true;
  }
}

void DecoratorToolManager::UnselectAll() {
  for (Arrow& arrow : m_arrows) arrow.isSelected = false;
  for (Box& box : m_boxes) box.isSelected = false;
}

// Acts on the marks set since the last Update. With nothing marked the list stays as it is, but
// the counters and the list are still sent on.
void DecoratorToolManager::DeleteSelectedArrows() {
  EraseMarkedDecorations(m_arrows, m_arrowAdditions, m_arrowCount, [&](int32_t id) { m_store.DeleteArrow(id); });
  CommitArrows();
}

void DecoratorToolManager::DeleteSelectedBoxes() {
  EraseMarkedDecorations(m_boxes, m_boxAdditions, m_boxCount, [&](int32_t id) { m_store.DeleteBox(id); });
  CommitBoxes();
}

void DecoratorToolManager::ClearArrows() {
  m_arrows.clear();
  // Forgotten together with the list, or the cleared arrows would return as lost additions when
  // the room's list arrives.
  m_arrowAdditions.Clear();
  m_arrowCount = 0;
  m_nextArrowId = 0;
  CommitArrows();
  // Deletes by prefix instead of by listed id, so stored records that never made it into the list,
  // such as ones that do not decode, go too.
  if (MayStore()) m_store.DeleteAllArrows();
}

void DecoratorToolManager::ClearBoxes() {
  m_boxes.clear();
  m_boxAdditions.Clear();
  m_boxCount = 0;
  m_nextBoxId = 0;
  CommitBoxes();
  if (MayStore()) m_store.DeleteAllBoxes();
}

void DecoratorToolManager::ReceiveWorldStateDecorations() {
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  const MultiplayerClient* client = Client();
  // A list the room produced before seeing this user's last change would undo that change, so
  // nothing is taken over until then.
  if (world == nullptr || !m_sent.RoomHasSeen(client)) return;
  // A replayed narration's lists, or another room's, were never sent this
  // user's additions.
  if (!RoomChangeMark::InRoom(client)) {
    m_arrowAdditions.Clear();
    m_boxAdditions.Clear();
  }
  // Read into fresh lists: a damaged section keeps the lists as they were.
  std::vector<Arrow> arrows;
  std::vector<Box> boxes;
  try {
    world->GetStateBuffer().ReadSection(StateBuffer::ArrowDecorations, arrows);
    world->GetStateBuffer().ReadSection(StateBuffer::BoxDecorations, boxes);
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Keeping the decorations; the room's could not be read: %s", error.what());
    return;
  }
  // Must run before the comparison below, because it adds the missing decorations to the received
  // list itself.
  const size_t keptArrows = KeepLostAdditions(m_arrowAdditions, arrows, m_nextArrowId);
  const size_t keptBoxes = KeepLostAdditions(m_boxAdditions, boxes, m_nextBoxId);
  // The kept count is tested first because the comparison sees just the length and the last
  // element. Own [A, M] and received [X] become [X, M] once M is put back: same length, same end,
  // yet X would be missed.
  if (keptArrows > 0 || DecorationGeometry::ShouldTakeOver(m_arrows, arrows)) m_arrows = std::move(arrows);
  if (keptBoxes > 0 || DecorationGeometry::ShouldTakeOver(m_boxes, boxes)) m_boxes = std::move(boxes);
  if (keptArrows + keptBoxes == 0) return;
  Log(0, "Kept %zu arrows and %zu boxes of this user that another user's change at the same moment left out",
      keptArrows, keptBoxes);
  // The merged list is sent back so that the room gets the restored arrows. A list that needed no
  // repair is not sent.
  if (keptArrows > 0) CommitArrows();
  if (keptBoxes > 0) CommitBoxes();
}

void DecoratorToolManager::Update(GeometryRenderer& renderer, const OwningProject& project, float /*dt*/) {
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  // Received before drawing, so the frame shows the lists as just taken over.
  if (world != nullptr && world->GetIsRemoteState()) ReceiveWorldStateDecorations();
  if (m_isShowingDecorations) {
    const ITransformation* transformation = project.GetTransformation();
    // The scale applies to line thickness alone; the points are passed on unscaled. Without a
    // transformation, radii are drawn as stored.
    const float scale = transformation != nullptr ? transformation->GetScale() : 1.0f;
    DrawArrows(renderer, scale);
    DrawBoxes(renderer, scale);
  }
  // Runs after drawing, so a mark shows in the selected colour for one frame, and runs even while
  // decorations are hidden.
  UnselectAll();
}

void DecoratorToolManager::DrawArrows(GeometryRenderer& renderer, float scale) const {
  for (const Arrow& arrow : m_arrows) {
    const glm::ivec4& color = DecorationColor(arrow);
    const glm::vec3 a(arrow.a);
    const glm::vec3 b(arrow.b);
    // For a tip at (0, 0, 0) and an end at (3, 0, 0), the head's base lies at (0.99, 0, 0).
    const glm::vec3 headBase = a + kArrowHeadShare * (b - a);
    renderer.AddVertex(a, scale * arrow.aRadius, color);
    renderer.AddVertex(headBase, scale * arrow.bRadius * kArrowHeadWidening, color);
    // A second vertex at the same point with the smaller radius makes the width drop at once from
    // head to shaft; without it the head would taper into the shaft.
    renderer.AddVertex(headBase, scale * arrow.bRadius, color);
    renderer.AddVertex(b, scale * arrow.bRadius, color);
    renderer.EndCylinders();
  }
}

void DecoratorToolManager::DrawBoxes(GeometryRenderer& renderer, float scale) const {
  // Box lines are the project's, not the user's: a local sink keeps them.
  UserGeometrySync localOnly;
  for (const Box& box : m_boxes) {
    // With scale 2 and an edge radius of 0.01 the line radius is 2 * 0.01 * 0.5 = 0.01.
    DrawWireBox(renderer, localOnly, glm::vec3(box.min), glm::vec3(box.max), glm::mat4(1.0f), -1.0f,
                scale * box.edgeRadius * kBoxLineShare, DecorationColor(box));
  }
}
