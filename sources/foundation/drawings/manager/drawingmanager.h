#pragma once
// DrawingManager: the freehand strokes of one opened project, kept per
// room user slot (StrokeSlots), with the brush settings of the drawing
// tool's two hands, the eight brush colours and the render batch of the
// frame.
//
// The current user's slot is the multiplayer user id, or 0 without a room.
// Saving: the current list is written under "drawings" (StrokeStore) only
// while the multiplayer client is not active (no room, no narration being
// recorded) and no narration replays (MayStoreAnnotations); demo mode does
// not stop it. In a room the own changes travel
// as drawing events (the drawing tool publishes its points; a clear is
// published here) and other users' events arrive through the world state's
// DrawingPoints section, applied while connected to a room (only for
// occupied slots) or while a narration plays.
//
// Render batch, one frame long: Update adds every stored stroke, the
// drawing tool adds the stroke being painted (AddStrokePoint,
// FinishBatchStroke, AddBatchBrushType), Draw draws it once per eye with
// the brush program ("FlatLitBrush.vs/.gs/.fs": a line strip with
// adjacency, each segment made a lit ribbon (brush 0, "Plane") or square
// tube (brush 1, "Cube")), and ResetBatch empties it after the last eye
// (a frame that drew nothing is emptied by the next Update).
// Vertices are in world coordinates: the current project's model matrix
// is applied in Update.
//
// Hands: every per-hand value is a pair; `hand` true picks the first.
//
// A playback's strokes arrive through the narration player, which hands
// each DrawingPoints item it applies to ReceiveWorldStateDrawings; a
// playback saves nothing, and its end loads the stored strokes again.
//
// Lifecycle: the project makes it with its Core and calls InjectDB when
// its file opens. The program and the brush textures are made when a GL
// context is current at construction (else at the first Draw; a manager
// that never draws has no textures). Thread: the frame thread; Draw and
// the destructor with the GL context current when there are textures.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/drawings/drawingnodes.h"
#include "foundation/drawings/strokeslots.h"
#include "foundation/drawings/strokestore.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "projectfileio/dbaccessor.h"

class Core;
namespace NQ {
class Camera;
class Shader;
}  // namespace NQ

class DrawingManager {
 public:
  using DrawingNode = DrawingNodes::Node;
  using Stroke = DrawingNodes::Stroke;
  using StrokeList = DrawingNodes::StrokeList;

  // One vertex of the render batch as the GPU reads it (32 bytes):
  // position (world), width, normal, colour bytes with alpha 255.
  struct BrushVertex {
    glm::vec3 position{0.0f};
    float width = 0.0f;
    glm::vec3 normal{0.0f};
    uint8_t color[4] = {0, 0, 0, 255};
  };

  static constexpr int kBrushColorCount = 8;
  // The drawing tool's eraser colour.
  static constexpr int kEraserColorIndex = 7;

  explicit DrawingManager(Core* core);
  ~DrawingManager();
  DrawingManager(const DrawingManager&) = delete;
  DrawingManager& operator=(const DrawingManager&) = delete;

  // Takes the database; without a room every slot is emptied, in a room
  // the own slot is and a clear event is published; the undo stack goes;
  // slot 0 becomes the stored list.
  void InjectDB(const ProjectIO::DBAccessor& db);

  // Per frame: with no current project every slot is emptied and nothing
  // more happens; otherwise the room's events while connected or a
  // narration plays, then every stroke into the batch.
  void Update(float dt);
  void ReceiveWorldStateDrawings();

  // A finished stroke of the current user: into the own slot while
  // connected (nothing saved), else into slot 0 (saved). False (logged,
  // nothing kept) for a stroke without nodes or with a value that is not
  // finite.
  bool AddStroke(const Stroke& stroke);
  // Removes the current user's stroke `index`; an index outside the list
  // changes nothing.
  void EraseStroke(int32_t index);
  // Without a room the undo stack becomes slot 0, every slot is emptied
  // and, unless `keepDatabase`, the empty list is saved. In a room the own
  // slot is emptied and a clear event published.
  void ClearDrawings(bool keepDatabase);
  void Undo();
  void Redo();

  StrokeList& GetCurrentUserDrawings();
  // Replaces the current user's strokes; nothing is saved or published.
  void SetCurrentUserDrawings(const StrokeList& strokes);
  const StrokeSlots& GetSlots() const { return m_slots; }

  // The colour (0 to 255 each) and texture of the hand's colour index;
  // entry 0 for an index outside the table. The texture is null before
  // the textures are made.
  glm::ivec3 GetBrushColor(bool hand) const;
  NQ::TexturePtr GetBrushTexture(bool hand) const;
  int32_t GetBrushColorIndex(bool hand) const { return m_brushColorIndex[HandIndex(hand)]; }
  // 8 or more becomes 0 and a negative index 7.
  void SetBrushColorIndex(int32_t index, bool hand);
  void SetBrushColorIndexUnchecked(int32_t index, bool hand) { m_brushColorIndex[HandIndex(hand)] = index; }
  int32_t GetBrushType(bool hand) const { return m_brushType[HandIndex(hand)]; }
  void SetBrushType(int32_t type, bool hand) { m_brushType[HandIndex(hand)] = type; }
  int32_t GetChosenColorIndex(bool hand) const { return m_chosenColorIndex[HandIndex(hand)]; }
  void SetChosenColorIndex(int32_t index, bool hand) { m_chosenColorIndex[HandIndex(hand)] = index; }
  // Kept for the drawing tool's menu: the first is set when a colour was
  // chosen with the second hand, the second with the first.
  std::pair<bool, bool> GetColorChoiceHands() const { return m_colorChoiceHands; }
  void SetColorChoiceHands(bool first, bool second) { m_colorChoiceHands = {first, second}; }

  // Batch filling, in world coordinates: a point of the stroke being
  // filled, closing it (after at least one point), and its brush type.
  void AddStrokePoint(const glm::vec3& position, float width, const glm::ivec3& color, const glm::vec3& normal);
  void FinishBatchStroke();
  void AddBatchBrushType(int32_t brushType) { m_batchBrushTypes.push_back(brushType); }
  void ResetBatch();
  const std::vector<std::vector<BrushVertex>>& GetBatchVertices() const { return m_batchVertices; }
  const std::vector<std::vector<uint32_t>>& GetBatchIndices() const { return m_batchIndices; }
  const std::vector<int32_t>& GetBatchBrushTypes() const { return m_batchBrushTypes; }

  // Draws every batch stroke of two indices or more with the identity
  // model matrix, one draw call each, and leaves face culling on; an empty
  // batch touches no GL state. Render thread, GL context current.
  void Draw(const NQ::Camera& camera);

 private:
  static bool IsDrawableStroke(const Stroke& stroke);
  static int HandIndex(bool hand) { return hand ? 0 : 1; }
  int CurrentSlot() const;
  bool IsConnected() const;
  bool MaySave() const;
  void SaveIfAllowed(const StrokeList& strokes);
  void PublishClear() const;
  void AddBatchVertex(const BrushVertex& vertex);
  void BatchStoredStrokes();
  void MakeBrushResources();
  void DrawBatchStroke(size_t stroke, const NQ::Camera& camera);

  Core* m_core = nullptr;
  StrokeStore m_store;
  StrokeSlots m_slots;
  std::pair<bool, bool> m_colorChoiceHands{false, false};
  std::array<int32_t, 2> m_brushColorIndex{0, 0};
  std::array<int32_t, 2> m_brushType{1, 1};
  std::array<int32_t, 2> m_chosenColorIndex{0, 0};
  std::vector<std::vector<BrushVertex>> m_batchVertices;
  std::vector<std::vector<uint32_t>> m_batchIndices;
  std::vector<int32_t> m_batchBrushTypes;
  int32_t m_batchStroke = 0;
  // Set by Update, cleared by ResetBatch.
  bool m_batchAwaitsReset = false;
  NQ::Shader* m_brushShader = nullptr;  // the shader manager's
  std::vector<NQ::TexturePtr> m_brushTextures;
};
