#pragma once
// ROIManager: the regions of interest (ROIs) of one opened project: the
// current ROI box that limits the volume's rendering, painting and
// analysis, the list of stored ROIs with their ids and records in the
// project database, the box's corner and edge handles that the hands drag,
// the 2-D segmentation slices, and the channels the mask tools and analysis
// passes work on; and the mask half: the id new strokes paint, the colour
// and name of every mask id and the undo history of id changes. The
// painted blocks themselves are kept by the octree driver.
//
// Space: the project's bounding box (its transformation's GetBoundingBox),
// centred on the volume, one unit per unit of the voxel size. The box is
// kept clamped into the bounding box. The database stores boxes in voxel
// units (RoiRecordStore).
//
// Stored ROIs: saved ones take ascending ids from one above the largest id
// the project holds, temporary ones descending ids from one below the
// smallest (-1 first); the list is ordered so (RoiList). Selecting id 0
// clears the selection.
//
// Room: Update sends the box and the render's shader variant to the Core's
// multiplayer client after local changes, and while the client is in a
// room (or a narration plays) applies the room's box, lock flag and shader
// variant from the Core's world state once it holds a received snapshot.
//
// The project it acts on is the volume project that owns it
// (BaseProject::GetROIManager) and lends it itself as a RoiProject; without
// one the box is only stored. Without a Core nothing reaches a room.
// Thread: render thread.
#include <cstdint>
#include <deque>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "foundation/roimanager/maskcolortable.h"
#include "foundation/roimanager/roiboxhandles.h"
#include "foundation/roimanager/roilist.h"
#include "foundation/roimanager/roimeta.h"
#include "foundation/roimanager/roirecordstore.h"
#include "projects/maskblockwriter.h"
#include "projects/boundingbox.h"

class Core;
class DenseVoxelRenderer;
class GeometryRenderer;
class OctreeDriver;
class MultiplayerClient;
class Raster;
class StateBuffer;
class RoiProject;
namespace NQ {
class CollisionMesh;
}
namespace ProjectIO {
class DBAccessor;
}


class ROIManager {
 public:
  using aabbf = RoiRecords::aabbf;
  using RoiMeta = RoiRecords::RoiMeta;
  using RoiMetaList = std::vector<RoiMeta>;

  explicit ROIManager(RoiProject* project, Core* core = nullptr, bool isAttached = false)
      : m_project(project), m_core(core), m_isAttached(isAttached) {}
  // Stops a running mesh fill; its result is dropped.
  ~ROIManager();
  ROIManager(const ROIManager&) = delete;
  ROIManager& operator=(const ROIManager&) = delete;

  // Adopts the project's database and replaces the ROI list with its
  // "roiMeta::" records (a damaged one is logged and left out, its id
  // still reserved); then, outside demo mode and rooms, loads the names of
  // the painted mask ids and the colours of "maskColorMap::1".
  void InjectDB(const ProjectIO::DBAccessor& accessor);
  // Once per frame: draws the box and its handles into `renderer` (project
  // coordinates; nothing is drawn when null) while the box shows, sends
  // local changes to the room and applies the room's.
  void Update(GeometryRenderer* renderer);
  // Called from Update, once per frame in which the box differs from the
  // box of the last frame (however it changed: dragged, set, taken from
  // the room); the owning project sets it, the render thread calls it.
  void SetBoxChangeListener(std::function<void()> listener) { m_onBoxChanged = std::move(listener); }

  // The box spanned by corners `a` and `b` in any order (component-wise
  // minimum and maximum), each clamped into the project's bounding box; in
  // 2-D segmentation mode cut to the current slice; then SetShowRoi(show).
  // A corner that is not finite is refused (logged) and nothing changes.
  void SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show = true);
  glm::vec3 GetMin() const { return m_box.minimum; }
  glm::vec3 GetMax() const { return m_box.maximum; }
  // |maximum - minimum| per axis.
  glm::vec3 GetROIDimensions() const { return m_dimensions; }
  // A zero, hidden box, an empty mask volume, and the room told.
  void ResetROI();
  // True while the box is hidden; otherwise whether it spans at least two
  // voxels on every axis.
  bool IsRoiValid() const;

  // Showing limits the project's volume rendering to the box (the octree's
  // traversal, the renderer's ROI transform and the render's "ROI" option);
  // hiding gives the renderer the whole volume again.
  void SetShowRoi(bool show);
  bool GetShowRoi() const { return m_showRoi; }
  // The box as 0 to 1 of the project's bounding box per axis; the whole
  // volume while the project has no transformation.
  BoundingBox GetNormalizedRoiForMarchingCubes() const;

  // Stored ROIs. SaveRoiMeta stores the current box (nothing for an
  // all-zero box, or when the project has used up the ids, logged) under a
  // new id and selects it; its record is not written
  // in demo mode, its corners always are. EraseROI removes the first entry
  // with `id` and its records (mask, record and corners; all but the mask
  // kept with `keepRecord`), none of them in demo mode.
  void SaveRoiMeta(bool temporary = false);
  void EraseROI(int32_t id, bool keepRecord = false);
  // Shows and locks the stored ROI `id`; an id not stored (0 among them)
  // resets the box and unlocks it.
  void SelectRoiByID(int32_t id);
  // Shows the stored ROI `id` locked at the coarsest level for a look;
  // the selection stays. Nothing for an id not stored.
  void PreviewRoiByID(int32_t id);
  RoiMetaList GetRoiList() const { return m_list.GetEntries(); }
  int32_t GetROICount() const { return m_list.GetCount(); }
  int32_t GetSelectedRoiID() const { return m_selectedRoiId; }
  void SetSelectedRoiID(int32_t id) { m_selectedRoiId = id; }
  int32_t GetNextRoiID() const { return m_list.PeekNextId(); }
  int32_t GetNextTemporaryRoiID() const { return m_list.PeekNextTemporaryId(); }

  // Bytes of the stored ROI `id` (the current box for 0) with `channels`
  // channels of the project's sample type over every frame; 0 for an id
  // not stored or no channels, the largest uint64 for a box too large to
  // count.
  uint64_t GetROIDataSize(int32_t id, int channels) const;
  // "%.2f %s" with the unit " B", " KB", " MB", " GB" or " TB" (powers of
  // 1000): number and unit are two spaces apart.
  static std::string ConvertROIDataSizeToString(uint64_t bytes);

  // Splits the volume into counts.x x counts.y x counts.z ROIs for
  // proofreading, each reaching 0.1 of a cell below and 0.2 above into its
  // neighbours, stored as saved ROIs. A count below 1 on any axis, or more
  // than kMaxProofreadingCells cells in all, creates nothing (logged); the
  // grid stops (logged) where the ids run out.
  static constexpr int64_t kMaxProofreadingCells = 32768;
  void CreateProofreadingROIs(const glm::ivec3& counts);
  // While key frames are active, the user track's key frame covering the
  // current time records the world state again (a changed box calls it,
  // after sharing the box).
  void UpdateKeyFrame();

  bool GetIsRoiDrawn() const { return m_isRoiDrawn; }
  // Also leaves 2-D segmentation mode.
  void SetIsRoiDrawn(bool drawn);
  bool GetLocked() const { return m_locked; }
  void SetLocked(bool locked) { m_locked = locked; }
  // The next Update tells the room about the box.
  void SetPerformRoi(bool perform) { m_performRoi = perform; }
  bool GetPerformRoi() const { return m_performRoi; }
  void SetDrawBoundingBox(bool draw) { m_drawBoundingBox = draw; }
  void SetNeedRunCountShader() { m_needRunCountShader = true; }
  // Whether the count shader was asked for since the last call.
  bool ResetNeedRunCountShader();
  // While on, the box shows its handles even when locked and is resized
  // with the mask octree.
  void SetIsResizingMaskOctree(bool resizing) { m_isResizingMaskOctree = resizing; }
  bool GetIsResizingMaskOctree() const { return m_isResizingMaskOctree; }

  // Handles: per hand (true, false) a highlighted corner (-1..7) and edge
  // (-1..11); other indices are ignored. The lists are those the last
  // Update built (empty while the box is not drawn).
  void HighlightCorner(int index, bool hand) { m_handles.HighlightCorner(index, hand); }
  void HighlightEdge(int index, bool hand) { m_handles.HighlightEdge(index, hand); }
  int GetHighlightedCornerIndex(bool hand) const { return m_handles.GetHighlightedCorner(hand); }
  int GetHighlightedEdgeIndex(bool hand) const { return m_handles.GetHighlightedEdge(hand); }
  std::vector<glm::vec3> GetRoiCorners() const { return m_handles.GetCorners(); }
  std::vector<std::pair<glm::vec3, glm::vec3>> GetRoiEdges() const { return m_handles.GetEdges(); }
  // Drags the hand's highlighted corner (resizing the box) or edge (moving
  // it whole) to `point`, which comes back limited to what the bounds
  // allow. A highlight the lists do not hold leaves the box alone. In 2-D
  // mode a corner keeps the imaging-plane axis and an edge steps along it
  // by whole voxels, choosing the slice.
  void DragCorner(glm::vec3& point, bool hand);
  void DragEdge(glm::vec3& point, bool hand);

  // 2-D segmentation: the box one voxel thick across the imaging plane
  // (the setting "imagingPlaneFor2DSegmentation": 0 x, 1 y, 2 z; any other
  // value has no slices). Slices are 1 to the count.
  bool GetIs2DSegmentationMode() const { return m_is2DSegmentationMode; }
  // Switching on also stops the mask-octree resizing.
  void SetIs2DSegmentationMode(bool on);
  int Get2DSegmentationSliceCount() const;
  int Get2DSegmentationSliceNumber() const { return m_sliceNumber; }
  // n below 1 selects slice 1; above the count, the last slice.
  void Set2DSegmentationSlice(int n);
  // Cuts the box to the current slice (nothing outside 2-D mode or
  // without slices); a locked box stores its corners for the selected ROI.
  void Perform2DSegmentationSlice();

  // The channel whose values limit where a mask dilation grows.
  void SetMaskDilateChannel(int channel) { m_maskDilateChannel = channel; }
  int GetMaskDilateChannel() const { return m_maskDilateChannel; }
  // The two channels the colocalisation compares. `component` 0 or 1 names
  // the first or the second; any other component is ignored.
  void SetColocChannels(int component, int channel);
  glm::ivec2 GetColocChannels() const { return m_colocChannels; }

  // Whether the ROI menus (the tool's two panels) must be rebuilt.
  void SetAreMenusDirty(bool first, bool second) { m_areMenusDirty = {first, second}; }
  std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }

  // Masks (roimanagermasks.cpp). The id new strokes paint; the project's
  // SetMaskID and GetActiveMaskID use this one value.
  static constexpr uint16_t kInitialMaskId = 1;
  void SetMaskID(uint16_t id) { m_maskId = id; }
  uint16_t GetMaskID() const { return m_maskId; }
  // Stored for the mask tools and the octree driver, which give them their
  // meaning.
  void SetMaskEditMode(int32_t mode) { m_maskEditMode = mode; }
  int32_t GetMaskEditMode() const { return m_maskEditMode; }
  void SetAdaptationChannel(int32_t channel) { m_adaptationChannel = channel; }
  int32_t GetAdaptationChannel() const { return m_adaptationChannel; }
  void CacheMaskResolutionSettings(const std::pair<int, bool>& settings) { m_cachedMaskResolution = settings; }
  std::pair<int, bool> GetCachedMaskResolutionSettings() const { return m_cachedMaskResolution; }

  // The colour of every mask id (MaskColorTable): empty until InjectDB or
  // LoadMaskColorMap finds a 256 x 256 RGBA8 "maskColorMap::1".
  uint32_t GetMaskColorByID(uint32_t id) const { return m_maskColors.Get(id); }
  void SetMaskColorByID(uint32_t color, uint32_t id) { m_maskColors.Set(color, id); }
  std::string GetMaskColorHexStringByID(uint32_t id) const { return m_maskColors.GetHexString(id); }
  // Replaces the colours with `map`'s; any other than a 256 x 256 RGBA8 map
  // empties them (logged).
  void LoadMaskColorMap(const Raster& map);

  // The stored name, or the id in decimal.
  std::string GetMaskNameByID(uint16_t id) const;
  // The lowest id from 1 on that no mask block uses (the driver's answer;
  // 0 without a project, or when every id is used). A name left behind for it, by a
  // mask since erased, is forgotten here and in the project file.
  uint16_t GetNextUnusedMaskID();
  // An empty mask volume on the renderer, shown as no mask, and the counted
  // mask volumes cleared.
  void ResetCurrentMask();
  void UpdateExistingMaskName(uint16_t id, const std::string& name) { m_maskNames[id] = name; }

  // Undo history of id changes, (old id, new id), newest last. A pair with
  // old id 0, with equal ids, or equal to the newest is not pushed.
  void PushUndoIdPair(const glm::ivec2& pair);
  // The newest pair, removed; (0, 0) when there is none.
  glm::ivec2 PopUndoIdPair();
  void ClearUndoIdPairs() { m_undoIdPairs.clear(); }
  size_t GetUndoIdPairCount() const { return m_undoIdPairs.size(); }

  // Zeroes every voxel of `target` (8-bit or 16-bit single channel; others
  // come back unchanged) whose `source` value, read as the target's type,
  // lies outside the current render's threshold: the string record ending
  // in "u_threshold" under "renders::<activeRenderer>::" holds "t0 t1",
  // the window e^t0 to e^t1 of the type's full scale. A missing or
  // malformed value leaves the target unchanged (logged).
  static Raster ThresholdMask(Raster target, const Raster& source, const ProjectIO::DBAccessor& accessor);

  // Background mask file work (MaskBlockWriter) for the project's octree
  // driver, whose appender and saver these are. False, leaving the work to
  // the caller, without a project driver holding a mask file. A save's
  // outcome reaches the driver (FinishMaskBlockSave, SetIsSavingMaskBlock)
  // in Update, or at once when it is not async.
  bool AppendMaskBlock(int frame, int64_t node);
  bool SaveMaskBlock(int frame, int64_t node, const Raster& voxels, bool async = true);
  // Writes the index and every block the driver still has to save, on this
  // thread, then ends the background work. The project calls it before its
  // driver goes (attached projects too, so their painting is kept).
  void SavePendingMaskBlocks();

  // Fills a new mask with the current id wherever `mesh` encloses a voxel
  // centre (MeshMaskRasteriser; `transform` places voxel indices in the
  // mesh's coordinates), in the background. Its completion, in Update,
  // shows the mask, makes `box` the ROI (saved, locked and normalised
  // against `reference` for the renderer) and asks for the count shader.
  // Ignored while a fill runs, or without the project's renderer.
  void MeshToMask(const aabbf& box, const aabbf& reference, const glm::mat4& transform,
                  std::shared_ptr<const NQ::CollisionMesh> mesh);
  bool GetHasRunningTasks() const;

 private:
  aabbf Bounds() const;
  glm::vec3 VoxelSize() const;
  // The imaging-plane axis 0 to 2, or -1.
  static int ImagingPlaneAxis();
  int FrozenDragAxis() const;
  void RecomputeDimensions();
  void SetRendererRoiActive(bool active);
  void SetRendererMaskActive(bool active);
  void ApplySelection();
  void DrawBox(GeometryRenderer& renderer);
  void ShareLocalChanges();
  // Sends the box to the room and remembers the datagram it left in.
  void ShareBox(MultiplayerClient& client, const aabbf& box, bool locked, bool temporary);
  bool ShouldApplyRoomState() const;
  // False while the room's state predates the box this user last sent: an
  // older box would replace it (and, unlocked, clear it for everyone).
  bool RoomHasSeenSharedBox() const;
  void ApplyRoomState();
  void ApplyRoomShaderVariant(int32_t variant);
  void ApplyRoomBox(const aabbf& room, bool roomLocked);
  void FollowBox();
  void LoadMaskNamesAndColors(const ProjectIO::DBAccessor& accessor);
  // The room's mask strokes and recoloured id, applied once and consumed.
  void ApplyRoomMaskEdits();
  void ApplyRoomMaskStrokes(StateBuffer& sections, DenseVoxelRenderer& renderer);
  void ApplyRoomMaskTexel(StateBuffer& sections, DenseVoxelRenderer& renderer);
  OctreeDriver* MaskOctree() const;
  MaskBlockWriter& MaskWriter();
  void FinishMaskBlockSave(int frame, int64_t node, bool stored);
  void FinishMeshToMask(const aabbf& box, const aabbf& reference, const Raster& mask);

  RoiProject* m_project;
  Core* m_core;
  bool m_isAttached;
  RoiRecordStore m_store;
  RoiList m_list;
  RoiBoxHandles m_handles;
  aabbf m_box;
  aabbf m_boxAtLastFrame;
  std::function<void()> m_onBoxChanged;
  glm::vec3 m_dimensions{0.0f};
  bool m_showRoi = false;
  bool m_performRoi = false;
  bool m_isRoiDrawn = false;
  bool m_locked = false;
  bool m_needRunCountShader = false;
  bool m_drawBoundingBox = true;
  bool m_isResizingMaskOctree = false;
  // The datagram that carried the box this user last sent, if any.
  std::optional<uint32_t> m_boxSentIn;
  bool m_is2DSegmentationMode = false;
  int m_sliceNumber = 1;
  int32_t m_selectedRoiId = 0;
  int m_maskDilateChannel = 0;
  glm::ivec2 m_colocChannels{0, 0};
  std::pair<bool, bool> m_areMenusDirty{true, true};
  uint16_t m_maskId = kInitialMaskId;
  int32_t m_maskEditMode = 0;
  int32_t m_adaptationChannel = 0;
  std::pair<int, bool> m_cachedMaskResolution{0, false};
  MaskColorTable m_maskColors;
  std::map<uint16_t, std::string> m_maskNames;
  std::deque<glm::ivec2> m_undoIdPairs;
  // Made with the first block to write: most managers never write one.
  std::unique_ptr<MaskBlockWriter> m_maskWriter;
  bool m_isFlushingMaskBlocks = false;
  std::vector<std::pair<int, int64_t>> m_maskBlocksFailedInFlush;
  mutable std::mutex m_meshTaskMutex;
  int m_runningMeshTasks = 0;  // guarded by m_meshTaskMutex
  std::atomic<bool> m_meshTaskStopping{false};
  // Made with the first fill; declared after the flag, so its workers stop
  // while the flag still exists.
  std::unique_ptr<TaskManager> m_meshTasks;
};
