#pragma once
// DecoratorToolManager: the arrow and box decorations of one opened
// project. An arrow is a cone-shaped head whose tip is at `a` and a shaft
// running to `b`; a box an axis-aligned wire box (DecorationGeometry).
// Positions are project units; the database keeps voxel units
// (DecorationStore).
//
// Storing: every change is made in memory and sent to the room (the
// multiplayer client's ArrowDecorations and BoxDecorations items), but
// written to the database only while the setting "demoMode" is off and the
// client is not active (no room, no narration being recorded) and no narration replays. The legacy
// conversion in InjectDB always writes. A deletion lowers the count but
// never the next id; a clear sets both to 0, so ids start again at 0. A new
// decoration never takes an id its list holds: InjectDB moves the next ids
// past the stored ones, and past the largest id a new one takes the lowest
// free id.
//
// Selection: SelectArrow and SelectBox mark; the end of every Update,
// UnselectAll and InjectDB unmark, so a caller that marks and deletes does
// both before the next frame.
//
// Lifecycle: the project makes it, hands it the Core (InjectCore) and
// calls InjectDB when its file opens; a manager without a Core sends
// nothing. Thread: the frame thread.
#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

#include "foundation/decorations/decorationgeometry.h"
#include "foundation/decorations/decorationstore.h"
#include "multiplayer/roomadditions.h"
#include "multiplayer/roomchangemark.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/dbaccessor.h"

class Core;
class GeometryRenderer;
class MultiplayerClient;
class OwningProject;

class DecoratorToolManager {
 public:
  using Arrow = StateRecords::Arrow;
  using Box = StateRecords::Box;

  DecoratorToolManager() = default;

  void InjectCore(Core* core) { m_core = core; }
  // Attaches the accessor, converts legacy records and loads the counters,
  // the arrows and the boxes (all unmarked). Sends nothing.
  void InjectDB(const ProjectIO::DBAccessor& db);

  // `a` is the tip of the head, `b` the end of the shaft, `radius` the
  // shaft's (also the pick radius); project units. Both pushes refuse a
  // point that is not finite (logged; nothing kept, stored or sent).
  void PushArrow(const glm::vec4& a, const glm::vec4& b, float radius, const glm::ivec4& color);
  // The box spanning two opposite corners, in either order.
  void PushBox(const glm::vec4& corner1, const glm::vec4& corner2, float edgeRadius, const glm::ivec4& color);

  // Marks every arrow the point touches (DecorationGeometry::ArrowTouches)
  // or every box holding it; never clears a mark.
  void SelectArrow(const glm::vec4& point);
  void SelectBox(const glm::vec4& point);
  void UnselectAll();
  void DeleteSelectedArrows();
  void DeleteSelectedBoxes();
  void ClearArrows();
  void ClearBoxes();

  std::vector<Arrow> GetArrowContainer() const { return m_arrows; }
  std::vector<Box> GetBoxContainer() const { return m_boxes; }
  bool GetIsShowingDecorations() const { return m_isShowingDecorations; }
  void SetIsShowingDecorations(bool showing) { m_isShowingDecorations = showing; }

  // Takes over the room's lists when they differ at the end
  // (DecorationGeometry::ShouldTakeOver); the database and the counts stay,
  // the next ids move past the lists' ids. A section that does not decode
  // keeps the own lists, with a warning. Nothing is taken while the room
  // has yet to see this user's last change (a snapshot the server built
  // before it holds the lists without it). An arrow or box this user added
  // in the room that the room's list lacks although the room has seen it was
  // lost to another user's list sent at the same moment: it is put back,
  // under an id the list does not use where the list holds its own, sent
  // again and logged.
  void ReceiveWorldStateDecorations();

  // Per frame: the room's lists while the world state comes from outside,
  // then, while shown, every arrow as three cylinders (a cone from the tip
  // to a third of the way, 1.75 times the shaft wide at its base, then the
  // shaft) and every box as a solid wire box, both sized by the project's
  // scale and in the selection colour while marked; then every mark goes.
  void Update(GeometryRenderer& renderer, const OwningProject& project, float dt);

 private:
  bool MayStore() const;
  // Removes the marked ones, lowering `count` and deleting each stored
  // record under the store rule.
  template <typename T, typename DeleteStored>
  void EraseMarkedDecorations(std::vector<T>& decorations, RoomAdditions<T>& additions, int32_t& count,
                              DeleteStored deleteStored);
  MultiplayerClient* Client() const;
  void CommitArrows();
  void CommitBoxes();
  void DrawArrows(GeometryRenderer& renderer, float scale) const;
  void DrawBoxes(GeometryRenderer& renderer, float scale) const;

  Core* m_core = nullptr;
  DecorationStore m_store;
  std::vector<Arrow> m_arrows;
  std::vector<Box> m_boxes;
  int32_t m_arrowCount = 0;
  int32_t m_boxCount = 0;
  int32_t m_nextArrowId = 0;
  int32_t m_nextBoxId = 0;
  bool m_isShowingDecorations = true;
  // The datagram carrying this user's last change of either list, and what
  // this user added in the room that the room's lists have yet to show.
  RoomChangeMark m_sent;
  RoomAdditions<Arrow> m_arrowAdditions{&DecorationGeometry::Same};
  RoomAdditions<Box> m_boxAdditions{&DecorationGeometry::Same};
};
