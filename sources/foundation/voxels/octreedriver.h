#pragma once
// OctreeDriver: streams the blocks of one opened project's multi-resolution
// pyramid into 3-D textures, one VolumeTexture per octree node, and hands
// the drawing a list of boxes. Once per frame Update walks the tree from
// the viewer's head, collects the blocks the view needs (nearest first,
// visible before prefetch), asks the project for them (a cached block at
// once, otherwise a read queued on the project's loader threads), uploads
// what arrived within the video-memory budget and the per-update upload
// cap, and evicts the least recently used blocks. The frame always draws
// what is resident: CollectDrawList gives every region at the finest level
// that is ready, coarser blocks standing in for finer ones on their way.
//
// Level of detail: resolution mode 0 refines a block while its voxels look
// coarser than the display's pixels (setting "blockStop"), down to the
// depth limit of the setting "maxLevel" (k >= 1 allows levels 0 to k - 1,
// 0 no limit); any other mode streams every wanted block of the fixed
// level. Force high resolution streams the finest level the settings allow.
//
// Budgets (bookkeeping in StreamingCache): video memory from an
// IVideoMemoryQuery, 80 % of what the driver's blocks take plus what is
// free; the fixed budget, from the free memory at Init, at least 27 blocks;
// the upload cap per update from the setting "maxUploadMBPerUpdate";
// loader slots bound the reads in flight (setting "streamingLoaderSlots",
// and never more bytes in flight than half the project's RAM budget). A
// block that does not fit waits: it counts as missing and is asked for
// again; a resident block is evicted to make room only when the current
// update did not use it. The root, fetched every update until it is there
// whatever the budget, is never trimmed away: it is what the frame draws
// when nothing else fits.
//
// Lifecycle: constructed empty; Init binds it to an opened project (again
// when the project grew: nothing is resident afterwards). Requests still
// queued when the driver is re-initialised or destroyed see a dead token
// and are dropped by the loader.
//
// Threads: render thread only (GL), except the still-wanted checks, which
// run on the project's loader threads and read an immutable view snapshot
// published per update. m_drawListMutex guards m_drawList. Host calls
// (ClearCache, ReduceCacheByIDs) must not overlap an update.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/octreebox.h"
#include "foundation/voxels/octreestreamingstats.h"
#include "foundation/voxels/octreetree.h"
#include "foundation/voxels/octreeviewinput.h"
#include "foundation/voxels/streamingcache.h"
#include "foundation/voxels/volumetexture.h"
#include "projectfileio/project.h"

class IVideoMemoryQuery;

class OctreeDriver {
 public:
  struct BlockRequest {
    int64_t node = 0;
    float distance = 0.0f;  // box centre to the head, model space
    BlockTier tier = BlockTier::kVisible;
    OctreeBox parentBox;
    OctreeBox box;
  };
  struct DrawListEntry {
    OctreeBox box;
    int64_t node = 0;
  };

  // The smallest fixed budget, in blocks.
  static constexpr uint64_t kMinimumBudgetBlocks = 27;

  OctreeDriver();
  ~OctreeDriver();
  OctreeDriver(const OctreeDriver&) = delete;
  OctreeDriver& operator=(const OctreeDriver&) = delete;

  // Binds the driver to an opened project whose root box (model space) is
  // `bounds`; `memory` (not owned) must outlive the driver's use. False,
  // with GetError set and logged, for a project whose tree the driver
  // cannot hold (arity not 4 or 8, too many nodes, no block bytes); the
  // driver is then empty.
  bool Init(ProjectIO::Project project, const OctreeBox& bounds, IVideoMemoryQuery* memory);
  bool IsInitialised() const { return m_tree.GetNodeCount() > 0; }
  const std::string& GetError() const { return m_error; }

  // The per-frame step.
  void Update(const OctreeViewInput& view);

  // Time point streamed and drawn; blocks of others count as not loaded.
  void SetFrame(int frame);
  int GetFrame() const { return m_frame; }
  // The ROI (model space) honoured by the next update's traversal.
  void SetRoi(const glm::vec3& min, const glm::vec3& max);
  // Display pixels per radian of the drawing camera (1 after Init).
  void SetPixelsPerRadian(float pixelsPerRadian) { m_pixelsPerRadian = pixelsPerRadian; }
  // Cut planes (a, b, c, d) in model space, in slot order; blocks wholly
  // behind one are not refined.
  void SetCutPlanes(const std::vector<glm::vec4>& planes) { m_cutPlanes = planes; }
  void SetFakeHeadPosition(const glm::vec3& position) { m_fakeHeadPosition = position; }
  void SetUseFakeHeadPosition(bool use) { m_useFakeHeadPosition = use; }

  // The node's block texture; null outside the tree.
  const VolumeTexture* GetNodeByID(int64_t node) const;
  BlockState GetBlockState(int64_t node) const;
  const OctreeTree& GetTree() const { return m_tree; }
  // The root box of the last update (of Init before any), model space.
  const OctreeBox& GetRootBox() const { return m_rootBox; }
  const std::vector<BlockRequest>& GetRequests() const { return m_requests; }

  int GetCountOfMissingBlock() const;
  // No block missing, or one more would not fit the budget.
  bool CanKeyFramingProceed() const;
  int64_t GetMaxCachedBlockCount() const { return m_maxCachedBlocks; }
  uint64_t GetFixedGpuBudget() const { return m_fixedGpuBudget; }
  uint64_t GetGpuBudget() const { return m_gpuBudget; }
  uint64_t GetBlockBytes() const { return m_blockBytes; }
  int64_t GetResidentBlockCount() const { return m_cache.GetResidentCount(); }
  const OctreeStreamingStats& GetStats() const { return m_stats; }

  // Evicts every block and empties the draw list.
  void ClearCache();
  // Evicts every block whose node is not in `keep`.
  void ReduceCacheByIDs(const std::set<int64_t>& keep);

  // Appends to the draw list the blocks to draw below `node` (distance
  // driven: each region once, at the finest ready level, front to back).
  void CollectDrawList(int64_t node, const OctreeBox& box);
  // The same for the fixed level; appended ids also go into `expected`.
  void CollectFixedLevelDrawList(int64_t node, const OctreeBox& box, std::set<int64_t>& expected);
  // Empties the draw list and collects it from the root in the current mode.
  std::vector<DrawListEntry> BuildDrawList();

  // Level of detail.
  void SetResolutionMode(int mode) { m_resolutionMode = mode; }
  int GetResolutionMode() const { return m_resolutionMode; }
  bool GetIsLevelFixed() const { return m_resolutionMode != 0; }
  int GetFixedLevel() const { return m_fixedLevel; }
  int GetMaxFixedLevel() const { return m_maxFixedLevel; }
  // With clamp, a level above the maximum fixed level becomes that maximum.
  void UpdateFixedLevel(int level, bool clamp);
  // The deepest level whose blocks meeting the ROI fit the budget, in
  // [0, H]; lowers the fixed level to it.
  void UpdateMaxFixedLevelByRoi(const glm::vec3& min, const glm::vec3& max);
  // On: fixed mode at the finest allowed level and the project's RAM
  // budget raised; off: mode, level and RAM budget restored, cache emptied.
  void SetForceHighRes(bool on);
  bool GetForceHighRes() const { return m_forceHighRes; }

 private:
  bool IsLoadedForFrame(int64_t node) const;
  int DepthLimit() const;
  int LimitedLevel() const;
  void RefreshBudgets();
  void PublishView();
  void FetchRoot();
  void TraverseByDistance(int64_t node, const OctreeBox& box, int levelsLeft);
  void RequestChildren(int64_t node, const OctreeBox& box);
  void TraverseFixedLevel(int64_t node, const OctreeBox& box);
  void AddRequest(int64_t node, const OctreeBox& parentBox, const OctreeBox& box);
  void Fetch(const BlockRequest& request);
  bool AdmitUpload();
  void Upload(int64_t node, const Raster& raster);
  void MarkMissing(int64_t node);
  void Evict(int64_t node);
  void EvictOverBudget();
  std::vector<int64_t> ChildrenNearestFirst(int64_t node, const OctreeBox& box,
                                            std::vector<OctreeBox>& boxes) const;
  int64_t CountRoiBlocksToBudget() const;
  int CountFixedBlocksToBudget(const glm::vec3& min, const glm::vec3& max,
                               const glm::vec3& finest) const;

  ProjectIO::Project m_project;
  OctreeTree m_tree;
  StreamingCache m_cache;
  IVideoMemoryQuery* m_memory = nullptr;  // not owned
  std::string m_error;

  std::vector<VolumeTexture> m_textures;  // per node
  std::vector<bool> m_drawnNodes;         // per node
  std::vector<bool> m_inRoiNodes;         // per node
  std::vector<bool> m_everEvicted;        // per node, for the churn count
  std::vector<BlockRequest> m_requests;
  std::mutex m_drawListMutex;
  std::vector<DrawListEntry> m_drawList;  // guarded by m_drawListMutex

  glm::ivec3 m_blockSize{0};
  uint64_t m_blockBytes = 0;
  int m_frame = 0;
  uint64_t m_freeVideoKiB = 0;
  uint64_t m_gpuBudget = 0;
  uint64_t m_fixedGpuBudget = 0;
  int64_t m_maxCachedBlocks = 0;
  OctreeStreamingStats m_stats;

  OctreeBox m_rootBox;
  glm::vec3 m_headModel{0.0f};
  ViewFrustum m_frustum;
  float m_pixelsPerRadian = 1.0f;
  std::vector<glm::vec4> m_cutPlanes;
  glm::vec3 m_fakeHeadPosition{0.0f};
  bool m_useFakeHeadPosition = false;
  bool m_roiActive = false;
  OctreeBox m_roi;
  std::shared_ptr<const StreamingView> m_view;  // this update's snapshot

  int m_resolutionMode = 0;
  int m_fixedLevel = 0;
  int m_maxFixedLevel = 0;
  bool m_forceHighRes = false;
  int m_savedResolutionMode = 0;
  int m_savedFixedLevel = 0;
  uint64_t m_savedCacheSize = 0;
};
