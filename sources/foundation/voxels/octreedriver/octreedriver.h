#pragma once
// OctreeDriver: streams the blocks of one opened project's multi-resolution
// pyramid into 3-D textures, one VolumeTexture per octree node, and hands
// the drawing a list of boxes. Once per frame Update walks the tree from
// the viewer's head, collects the blocks the view needs (best rank first:
// visible before prefetch, then nearest, coarser first), asks the project
// for them (a cached block at once, otherwise a read queued on the
// project's loader threads), uploads what arrived within the video-memory
// budget and the per-update upload cap, and evicts blocks the view no
// longer uses or that rank lower than those arriving. The frame always draws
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
// and never more bytes in flight than half the project's RAM budget).
// Blocks rank by tier, distance and level (blockstate.h); requests go out
// in rank order. A resident block is evicted to make room only when the
// current update did not use it or it ranks lower than the one arriving,
// so a view that wants more than the budget keeps its nearest blocks. A
// block that does not fit waits: it counts as missing and is asked for
// again, and while nothing of lower rank could make room for it, it is not
// read at all. Blocks the project does not hold (absent or damaged) are
// never read and never take a loader slot; a node whose file lacks its
// all-zero block above stored ones (Project::IsEmptyAncestor) is held,
// read as zeros, so that the view refines through it to them. The root, fetched every update
// until it is there whatever the budget, is never trimmed away: it is what
// the frame draws when nothing else fits.
//
// Lifecycle: constructed empty; Init binds it to an opened project (again
// when the project grew: nothing is resident afterwards). Requests still
// queued when the driver is re-initialised or destroyed see a dead token
// and are dropped by the loader.
//
// Drawing (Draw, once per eye): the resident blocks of the draw list are
// ray-marched nearest first by the DenseVoxelRenderer the project hands
// in, with the current render of its RenderSchemes; the project also
// hands in its placement and head positions every frame, since the driver
// sits below the project and the VR world transform. Cut planes (ten
// slots, model space, a·x + b·y + c·z + d < 0 is cut away) reach the
// renderer re-expressed about each block's centre; streaming skips blocks
// wholly behind one. Slices and the three orthogonal patches render
// through the same block drawing into the renderer's off-screen target.
//
// Threads: render thread only (GL), except the still-wanted checks, which
// run on the project's loader threads and read an immutable view snapshot
// published per update, and GetCutPlaneList, which any thread may call.
// m_drawListMutex guards m_drawList; m_cutPlaneMutex guards m_cutPlanes
// (never held together). Host calls (ClearCache, ReduceCacheByIDs) must not
// overlap an update.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/streaming/drawlistentry.h"
#include "foundation/voxels/streaming/octreebox.h"
#include "foundation/voxels/octreedriver/octreestreamingstats.h"
#include "foundation/voxels/streaming/octreetree.h"
#include "foundation/voxels/streaming/siblinggroups.h"
#include "foundation/voxels/octreedriver/octreeviewinput.h"
#include "foundation/voxels/streaming/streamingcache.h"
#include "foundation/voxels/octreedriver/volumeplacement.h"
#include "foundation/voxels/statistics/volumestatistics.h"
#include "foundation/voxels/rendering/batchingchoice.h"
#include "foundation/voxels/rendering/drawwaves.h"
#include "foundation/voxels/rendering/viewoutline.h"
#include "foundation/voxels/octreedriver/gputimer.h"
#include "foundation/voxels/renderschemes/visiblevalues.h"
#include "foundation/voxels/streaming/blockvaluerange.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/project.h"

class DataSliceRenderer;
class DenseVoxelRenderer;
namespace ProjectIO {
class MaskFile;
}
class IVideoMemoryQuery;
class RayCastTarget;
class RenderSchemes;
class SchemeRender;
namespace NQ {
class FBO;
class Shader;
}  // namespace NQ

class OctreeDriver {
 public:
  struct BlockRequest {
    int64_t node = 0;
    float distance = 0.0f;  // box centre to the head, model space
    BlockTier tier = BlockTier::kVisible;  // of the box it refines
    BlockRank rank = 0;                     // for loading and eviction (blockstate.h)
    OctreeBox parentBox;
    OctreeBox box;
  };
  using DrawListEntry = ::DrawListEntry;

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

  // Time point streamed and drawn; blocks of others count as not loaded,
  // and blocks another time point lacked (absent, damaged) are asked for.
  void SetFrame(int frame);
  int GetFrame() const { return m_frame; }
  // The ROI (model space) honoured by the next update's traversal.
  void SetRoi(const glm::vec3& min, const glm::vec3& max);
  // Display pixels per radian of the drawing camera (1 after Init).
  void SetPixelsPerRadian(float pixelsPerRadian) { m_pixelsPerRadian = pixelsPerRadian; }
  // A substitute for the tracked head (world space) as the head of
  // streaming and drawing; head clipping keeps the tracked head.
  void SetFakeHeadPosition(const glm::vec3& position) { m_fakeHeadPosition = position; }
  void SetUseFakeHeadPosition(bool use) { m_useFakeHeadPosition = use; }
  glm::vec3 GetFakeHeadPosition() const { return m_fakeHeadPosition; }
  bool GetUseFakeHeadPosition() const { return m_useFakeHeadPosition; }

  // Cut planes (octreedrivercutplanes.cpp). Slots 0 .. count-1 are in use;
  // the selected slot is where SetCutPlaneObject writes.
  static constexpr int kMaxCutPlanes = 10;
  int GetCutPlaneCount() const { return m_cutPlaneCount; }
  // A copy of all ten slots; any thread.
  std::vector<glm::vec4> GetCutPlaneList() const;
  int GetCutplaneIndex() const { return m_selectedCutPlane; }
  // Indices outside 0 .. 9 are refused with a warning.
  void SelectCutplaneIndex(int index);
  void NextCutplane();
  void PreviousCutplane();
  // Places `plane` in the selected slot, switching the current render's
  // "CUT_PLANE" option on (rules not applied). `share` asks for the room to
  // get the new shader variant; there is no room to tell yet.
  void SetCutPlaneObject(const glm::vec4& plane, bool share = true);
  // Later slots move down; an index outside the list changes nothing.
  void RemoveCutplane(int index);
  // All slots zero; with disableOption the render's "CUT_PLANE" goes off.
  void ResetCutplane(bool disableOption = true);
  void SetUseHeadClipping(bool use) { m_useHeadClipping = use; }
  bool GetUseHeadClipping() const { return m_useHeadClipping; }
  // Passes slots 0 .. count-1 unchanged to the renderer.
  void ApplyCutPlanes();
  // `plane` (model space) about the centre of a block that lies
  // `blockOffset` from the volume's centre, with a unit normal; a zero
  // plane stays zero.
  static glm::vec4 PlaneInBlockFrame(const glm::vec4& plane, const glm::vec3& blockOffset);

  // Drawing (octreedriverdraw.cpp). The renderer, schemes and data slice
  // renderer are the project's (not owned) and must outlive their use.
  void SetRenderer(DenseVoxelRenderer* renderer);
  DenseVoxelRenderer* GetRenderer() const { return m_renderer; }
  void SetRenderSchemes(RenderSchemes* schemes) { m_schemes = schemes; }
  void SetPlacement(const VolumePlacement& placement) { m_placement = placement; }
  const VolumePlacement& GetPlacement() const { return m_placement; }
  // World space: the head the frame is drawn for and the tracked head of
  // the update (head clipping).
  void SetHeadPositions(const glm::vec3& renderHead, const glm::vec3& trackedHead);
  // Called by the complete frame between its sweeps so the host's window
  // stays responsive (nothing on Linux).
  void SetHostMessagePump(std::function<void()> pump) { m_pumpHostMessages = std::move(pump); }
  // Draws the volume for one eye onto the bound framebuffer. `depthTexture`
  // is the eye's scene depth (a GL texture name, multisampled when said).
  void Draw(unsigned depthTexture, bool multisampled, const NQ::Camera* camera);
  // After the eyes of a frame, in mask preview: a requested global edit
  // becomes active for the next frame, an active one ends (its blocks are
  // handled), a stroke's blocks are handled and the stroke is done.
  void OnDrawFinish();
  // Marches one block; with `program` (current, its uniforms set by the
  // caller) the current render is not applied.
  void DrawBlock(const NQ::Camera& camera, int64_t node, const DrawListEntry& entry,
                 NQ::Shader* program = nullptr);
  // World distance from the update's head to the box; negative inside.
  float GetBlockDistance(const DrawListEntry& entry) const;
  float GetPixelsPerRadian() const { return m_pixelsPerRadian; }
  const glm::vec3& GetDrawHeadPosition() const { return m_drawHeadModel; }
  std::vector<DrawListEntry> GetDrawList();
  // Nodes the last complete frame drew or skipped as too far.
  size_t GetCompleteFrameDrawnCount() const { return m_highResDrawn.size(); }
  // Blocks whose outlines on the view do not overlap are drawn as one wave
  // (GroupIntoDrawWaves), and blocks the render shows nothing of are left
  // out; the picture depends on neither. Off, every block is drawn after
  // the one before it, empty ones included: the reference for comparisons.
  // On by default; mask preview always draws every block one at a time
  // (its mask edits run between the blocks).
  void SetDrawInWaves(bool inWaves) { m_drawInWaves = inWaves; }
  // Where the GL lets a program read its own pixel of the colour target
  // (DenseVoxelRenderer::CanFetchColorTarget), a frame drawn in waves is
  // one wave, in list order, of programs that read what is in front that
  // way: one batch for the GL, without snapshots of the target. Off, or on
  // a GL without it, the waves are those of GroupIntoDrawWaves. On by
  // default.
  void SetFetchColorTarget(bool fetch) { m_fetchColorTarget = fetch; }
  // The waves of the last distance-driven or fixed-level frame drawn in
  // waves, and the blocks it left out because the current render shows
  // none of their values (VisibleValues).
  size_t GetLastDrawWaveCount() const { return m_drawWaves.WaveCount(); }
  size_t GetLastSkippedBlockCount() const { return m_skippedBlocks; }
  // Drawing in waves, sibling blocks that are all the frame draws below
  // their parent (GroupSiblingBlocks) may be marched as one box by one
  // draw, so that fewer, larger draws make up the waves; the picture stays
  // that of drawing them one after the other. Only the renders that read
  // the colour target are grouped (not the maximum, whose draws are one
  // batch anyway, nor slices).
  //  - Never: every block is a draw of its own.
  //  - Measured (the default): grouped or not as the frames drawn each way
  //    took less time on this machine (BatchingChoice, timed on the GL).
  //    On the software rasteriser a group's draw spends more CPU a pixel
  //    than its members' draws (its member loop) and saves fragments and
  //    draws, and, where the target is not fetched, waves, each of which
  //    ends on its slowest tiles and copies the target: which wins depends
  //    on the cores the rasteriser has and on the view.
  //  - Always: groups whatever the times.
  enum class SiblingGrouping { Never, Measured, Always };
  void SetSiblingGrouping(SiblingGrouping grouping) { m_siblingGrouping = grouping; }
  // The measured grouping's choice and the times it chooses by.
  const BatchingChoice& GetBatchingChoice() const { return m_batching; }
  // The groups of two or more blocks the last frame drawn in waves marched.
  size_t GetLastSiblingGroupCount() const { return m_siblingGroupCount; }
  // The single-channel renders without depth colours classify samples with
  // the renderer's transfer table (TransferTable), drawn again only when
  // the sliders, the palette or the variant changed. Off, or when the table
  // cannot be built, every sample is classified from the sliders and the
  // palette: the reference for comparisons. On by default.
  void SetClassifyByTable(bool byTable) { m_classifyByTable = byTable; }
  // The last frame drew with the volume programs' variant for float and
  // half-float samples, which reads a NaN sample (no value) as 0; integer
  // projects draw with the render's programs as they are, free of that test.
  bool GetDrawsFloatSamples() const { return m_volumeProgramFloats; }

  // Slices and orthogonal patches (octreedriverslices.cpp).
  void EnableOrthogonalPatches(bool enable);
  bool GetIsOrthogonalPatchesEnabled() const { return m_orthogonalPatches; }
  void SetOrthogonalPatches(const glm::vec3& centre, const glm::mat4& orientation, float size);
  // Renders the three patches into their targets and adds them as slices to
  // `slices` (the project's data slice renderer); restores the bindings.
  void RenderOrthogonalPatches(DataSliceRenderer* slices);
  NQ::FBO* GetPatchTarget(int patch) const;
  // A 512 x 512 image of the slab the view and projection frame (the
  // renderer's colour target, valid until it renders again); null without
  // a renderer, a current render or a slice render with its program.
  NQ::FBO* RenderSlice(const glm::mat4& view, const glm::mat4& projection, bool applyBrightness);

  // The node's block texture; null outside the tree.
  const VolumeTexture* GetNodeByID(int64_t node) const;
  // The same texture for passes that bind it (automatic counting).
  VolumeTexture* GetNodeByID(int64_t node);
  BlockState GetBlockState(int64_t node) const;
  // Blocks asked for whose records the project found unreadable (damaged
  // or lost in the file); a coarser ancestor is drawn in each one's place.
  int64_t CountDamagedBlocks() const;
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

  // Masks (octreedrivermask.cpp). Init opens the mask file of the project's
  // current experiment, restoring a lost index from its backup, or creates
  // it (not while the setting "demoMode" is on: then nothing is ever
  // written). The file's index (MaskFile) is the authority for records and
  // stale flags (bit 0: the node's mask must be derived again from an
  // edited ancestor). Mask textures, one per node, hold the node's mask
  // block of the current time point (16-bit ids, the padded block size) or
  // the 4 x 4 x 4 placeholder. Render thread, except the MaskFile's own
  // calls, which any thread may make.
  ProjectIO::MaskFile& GetMaskFile() { return *m_maskFile; }
  // Shared with background writers, so a file the driver replaces stays
  // alive until their work on it is done.
  std::shared_ptr<ProjectIO::MaskFile> GetSharedMaskFile() const { return m_maskFile; }
  const boost::filesystem::path& GetMaskOctreePath() const { return m_maskFilePath; }
  bool InitMaskOctreeFile();
  void ReadMaskOctreeFile();
  // Lets go of the mask file so that another file can be moved over its
  // path: the caller saves the pending blocks first
  // (ROIManager::SavePendingMaskBlocks). Until ReopenMaskFile the driver
  // holds no mask blocks and writes none.
  void CloseMaskFile();
  // Opens whatever mask file is at the path now, as Init does, and drops
  // every mask texture so that the blocks are read anew.
  void ReopenMaskFile();
  // Both forms write the index at its recorded offset (crash-safe).
  bool AppendMaskOctreeIndex(bool atRecordedOffset);
  // Gives the node a record in the mask file, unless it has one or the
  // setting "demoMode" is on.
  void AppendMaskBlock(int frame, int64_t node);
  // Data offset of the node's record (current time point); 0 without one.
  uint64_t GetOctreeBlockOffsetByPath(int64_t node) const;
  VolumeTexture GetMaskBlockFromFile(int64_t node);
  void LoadMaskBlocks(const std::vector<int64_t>& nodes);
  const VolumeTexture* GetMaskTexture(int64_t node) const;
  VolumeTexture GetMaskOctreeVoxelGrid(int64_t node) const;

  void ToggleMaskPreviewMode(bool on);
  bool GetIsMaskPreviewEnabled() const;
  // The ROI box (model space) a global edit and its stale marking keep to;
  // the whole volume once preview starts.
  void SetMaskRoi(const OctreeBox& roi) { m_maskRoi = roi; }
  const OctreeBox& GetMaskRoi() const { return m_maskRoi; }
  // The per-block edit step of the drawing: dispatches the pending edit on
  // the node's mask block when it reaches it (once per frame).
  void EditMaskBlock(int64_t node, const OctreeBox& box);
  void HandleUpdatedMaskBlocks(bool strokeOnly);
  void DownSampleMaskBlocks(std::set<int64_t> nodes);
  // Writes the index, then every waiting block, then the index again (the
  // cleared stale flags).
  void SaveUpdatedMaskBlocks();
  // Reads the node's mask texture back and writes it into its record.
  void SaveMaskBlock(int64_t node);
  int64_t GetNextMaskBlockToSave();
  bool HasMaskBlocksToSave() const { return !m_maskBlocksToSave.empty(); }
  const std::unordered_set<int64_t>& GetMaskBlocksToSave() const { return m_maskBlocksToSave; }
  const std::unordered_set<int64_t>& GetMaskBlocksToDownsample() const { return m_maskBlocksToDownsample; }
  bool GetIsSavingMaskBlock() const { return m_savingMaskBlock; }
  void SetIsSavingMaskBlock(bool saving) { m_savingMaskBlock = saving; }
  void MarkMaskBlockAsUpToDate(int64_t node);
  void ClearMaskNodes(bool keepRoot = false, bool keepCachedBlocks = false);
  void ResetMaskRasterUpdated(bool value);
  bool GetMaskRasterUpdated(int64_t node) const;
  // Makes the node's mask texture ready for drawing (loaded, or filled from
  // its nearest up-to-date ancestor when stale) and binds it on unit 6.
  void PrepareMaskBlock(int64_t node);
  void UpSampleMaskBlocks(const std::vector<int64_t>& nodes);
  // Binds the mask texture to draw the node with on unit 6: its own, or,
  // while it is stale, that of its nearest up-to-date ancestor with the
  // renderer's mask sample transform placing the node inside it.
  void BindMaskBlock(int64_t node);
  // The number of ids the root's mask holds; 0 when it cannot be read.
  int GetMaskIDCount();
  // The first id from start + 1 on (wrapping past 65535 and 0) that the
  // root's mask does not hold; 0 when it holds all, and without a current GL
  // context, which reading it needs (logged). In a shared room the data is
  // not looked at: (start mod 65535) + 1.
  uint16_t GetNextUnusedMaskID(uint16_t start);
  std::vector<uint16_t> GetMaskedTags() const;
  // Until the mask file opens no mask has a volume: reads give 0 and
  // writes are dropped (opening starts every id at 0).
  float GetMaskedVolumeByID(uint16_t id) const { return id < m_maskedVolume.size() ? m_maskedVolume[id] : 0.0f; }
  void SetMaskedVolume(uint16_t id, float volume) {
    if (id < m_maskedVolume.size()) m_maskedVolume[id] = volume;
  }
  void ResetMaskedVolume();
  void SetMaskID(uint16_t id) { m_maskId = id; }
  uint16_t GetMaskID() const { return m_maskId; }
  void SetIgnoreMaskOctree(bool ignore) { m_ignoreMaskOctree = ignore; }
  bool GetIgnoreMaskOctree() const { return m_ignoreMaskOctree; }
  // In a shared room the driver tells the others of the clears and merges
  // its edits make, through `send` (the project's multiplayer client).
  void SetMultiplayerActive(bool active) { m_multiplayerActive = active; }
  void SetMaskStrokeSender(std::function<void(const StateRecords::MaskStroke&)> send) {
    m_sendMaskStroke = std::move(send);
  }
  int GetMaskTextureCount() const { return m_maskTextureCount; }
  // Where block appends and saves go instead of being written here on the
  // render thread (the project's ROI manager writes them in the
  // background). A sink answering false leaves the work to the driver.
  // The saver gets the block's voxels read back from its texture, and
  // reports through FinishMaskBlockSave.
  void SetMaskBlockAppender(std::function<bool(int frame, int64_t node)> append) {
    m_appendMaskBlock = std::move(append);
  }
  void SetMaskBlockSaver(std::function<bool(int frame, int64_t node, const Raster& voxels)> save) {
    m_saveMaskBlock = std::move(save);
  }
  // A stored block is up to date; one that failed is kept to save again
  // with the next pass (when it is of the current time point), and asks
  // for its record again when it has none.
  void FinishMaskBlockSave(int frame, int64_t node, bool stored);

  // Mask dilation (octreedriverdilation.cpp): one step of the renderer's
  // dilation request (MaskEditState), which Draw runs after its blocks in
  // mask preview. The dilation blocks become the drawn blocks the mask ROI
  // reaches; masks grow from block to block only between blocks of one
  // level. Changed blocks are handled like an edit's: saved, downsampled
  // and their subtrees in the ROI marked stale. The setting
  // "dilateCurrentMask" lets only the renderer's current mask id grow. A
  // step that cannot run logs why and cancels the request. Render thread.
  void RunDilationPass();

  // Statistics (octreedriverstatistics.cpp). A caller raises a request; a
  // pass over the blocks one drawing drew counts their voxels and the
  // Finish operations turn the weighted counts into results. Histogram
  // modes: 0 display, 1 automatic window, 2 automatic threshold (both then
  // serve the request again in mode 0), 3 list of present intensities.
  // Render thread only.
  struct StatisticsListener {
    // The mask statistics row of a mask id, from its display histogram.
    std::function<void(uint16_t maskId, const std::vector<glm::vec4>& histogram)> updateMaskMVD;
    // After a volume count.
    std::function<void()> createStackForMaskMVD;
    // The masked volumes were zeroed or counted anew.
    std::function<void()> maskedVolumesChanged;
    // After the intensity list is made.
    std::function<void()> createMeshByIntensity;
    // The automatic window or threshold changed the current render's sliders.
    std::function<void()> renderChangedByStatistics;
    // The two channels the colocalisation compares; channels 0 and 1 when
    // not set.
    std::function<glm::ivec2()> colocChannels;
    // A block's texture took new samples (another time point, a finer
    // level, a block read again): what a finished pass measured is out of
    // date. Render thread, inside the upload.
    std::function<void()> blockUploaded;
  };
  void SetStatisticsListener(StatisticsListener listener) { m_statisticsListener = std::move(listener); }
  // Ignored while a histogram request is pending.
  void SetCreateHistogram(bool create, int mode = 0, bool updateMaskMVD = false);
  bool GetCreateHistogram() const { return m_createHistogram; }
  int GetHistogramMode() const { return m_histogramMode; }
  bool GetUpdateMaskMVD() const { return m_updateMaskMVD; }
  // Zero bins; no porosity (NaN) and no averages (-1), as there are no
  // voxels: an empty mask's readouts show nothing rather than zeros.
  void ResetHistogram();
  std::vector<glm::vec4> GetHistogram() const { return m_histogram; }
  glm::vec4 GetAverageIntensities() const { return m_averageIntensities; }
  // The mean sample per channel of the last display histogram's voxels, as
  // the source holds them (its own units, before any shading); NaN for
  // channels the project lacks and when no voxel was counted.
  glm::vec4 GetSourceAverages() const { return m_sourceAverages; }
  // The share of the last display histogram's voxels whose sample holds a
  // value, per channel (VolumeStatistics::ValuedShares): below 1 only for a
  // float source's NaN samples, which the histogram and averages leave out.
  glm::dvec4 GetValuedShares() const { return m_valuedShares; }
  // NaN when the last pass counted no voxel (for the colocalised shares:
  // none above the channel's threshold), so hosts never read a 0 measured.
  float GetPorosity() const { return m_porosity; }
  glm::vec2 GetColocCoeff() const { return m_colocCoeff; }
  std::vector<uint16_t> GetIntensityList() const { return m_intensityList; }
  glm::mat4 GetColorMatrix() const;
  void SetCalculateColoc(bool calculate) { m_calculateColoc = calculate; }
  bool GetCalculateColoc() const { return m_calculateColoc; }
  void SetCountVolume(bool count) { m_countVolume = count; }
  bool GetCountVolume() const { return m_countVolume; }
  void SetCullMask(bool cull) { m_cullMask = cull; }
  bool GetCullMask() const { return m_cullMask; }
  void SetGetIntenVsDis(bool get) { m_getIntenVsDis = get; }
  bool GetGetIntenVsDis() const { return m_getIntenVsDis; }
  void SetIsHistogramReady(bool ready) { m_isHistogramReady = ready; }
  bool GetIsHistogramReady() const { return m_isHistogramReady; }
  void SetIsColocReady(bool ready) { m_isColocReady = ready; }
  bool GetIsColocReady() const { return m_isColocReady; }
  void SetIsIntensityListReady(bool ready) { m_isIntensityListReady = ready; }
  bool GetIsIntensityListReady() const { return m_isIntensityListReady; }
  // Fractions the automatic window cuts off at the low and high end; two
  // that together reach 1 both become the smaller.
  void SetAutoWindowSaturatedPercentage(const glm::vec2& percentage);
  glm::vec2 GetAutoWindowSaturatedPercentage() const { return m_saturatedPercentage; }
  // The results of one histogram pass (sums of 256 bins, 65,536 in mode 3),
  // of a colocalisation pass and of a volume count (65,536 volumes).
  void FinishHistogramPass(const VolumeStatistics::HistogramSums& sums);
  void FinishColocPass(const glm::dvec3& sums);
  void FinishVolumeCountPass(const std::vector<double>& volumes);
  // The passes (octreedriverstatisticspasses.cpp) run inside Draw, after the
  // blocks are drawn, over its draw list: at most one per call, the first
  // requested of histogram, colocalisation, volume count, intensity versus
  // distance and mask cull. Their counters go through storage buffers of at
  // most this many bytes (GL_MAX_SHADER_STORAGE_BLOCK_SIZE when 0 or
  // larger), a pass splitting the blocks (or rays) over several buffers
  // when one would exceed it. A pass that cannot run (no program, a buffer
  // GL cannot make or read) logs one error, drops its request and reports
  // nothing ready.
  void SetStatisticsBufferLimit(uint64_t bytes) { m_statisticsBufferLimit = bytes; }
  void RunStatisticsPass();

  // The value of one channel of the voxel at `position` (voxels of the
  // finest level, centred on the volume) in time point `frame`, read from
  // the project's block. Waits for the block at most the block wait time;
  // kValueError (logged) for a position outside the volume, a channel or
  // time point the project lacks, a block a converting project has not
  // written yet, a damaged block or one that did not arrive in time. A
  // block a finished project does not hold is all zero. Blocks the calling
  // thread.
  // Samples are given in the source's units (ProjectIO::SampleMapping:
  // float samples stored on 0 to 1, signed ones stored shifted), truncated:
  // one that truncates to -1 reads as kValueError too, which
  // GetSampleAtPosition tells apart.
  static constexpr int kValueError = -1;
  int GetValueAtPosition(int frame, int channel, const glm::vec3& position);
  // The same sample as a real number in the source's units, not truncated;
  // NaN where GetValueAtPosition gives kValueError, and for a float sample
  // that is NaN (no value), which GetValueAtPosition gives as kValueError
  // unlogged.
  double GetSampleAtPosition(int frame, int channel, const glm::vec3& position);
  void SetBlockWaitTimeout(double seconds) { m_blockWaitSeconds = seconds; }

  // The ray caster the intensity-versus-distance pass reads its box from
  // and delivers to, and whose map of its grid, while it has one, colours
  // the volume inside its box in place of the palette (not owned; null:
  // none).
  void SetRayCastTarget(RayCastTarget* target) { m_rayCastTarget = target; }
  RayCastTarget* GetRayCastTarget() const { return m_rayCastTarget; }
  // Stands in for the setting "maxLevel" while above 0 (a forced cast
  // streams coarse levels without touching the user's settings).
  void SetMaxLevelOverride(int maxLevel) { m_maxLevelOverride = maxLevel; }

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
  BlockRank RankOfBox(const OctreeBox& refined, int level) const;
  BlockRank RankOfNode(int64_t node);
  bool MarkIfNotHeld(int64_t node);
  // The project stores the node's block, or stores blocks below it.
  bool IsHeld(int64_t node) const;
  void Fetch(const BlockRequest& request);
  bool AdmitUpload(BlockRank rank, bool inPlace);
  void Upload(int64_t node, const Raster& raster);
  void MarkMissing(int64_t node);
  void Evict(int64_t node);
  bool WasEvictedLately(int64_t node) const;
  void EvictOverBudget();
  std::vector<int64_t> ChildrenNearestFirst(int64_t node, const OctreeBox& box,
                                            std::vector<OctreeBox>& boxes) const;
  int64_t CountRoiBlocksToBudget() const;
  int CountFixedBlocksToBudget(const glm::vec3& min, const glm::vec3& max,
                               const glm::vec3& finest) const;
  std::vector<glm::vec4> ActiveCutPlanes() const;
  void SetUpDrawCamera(const NQ::Camera& camera);
  void ClearDrawList();
  // Whether this frame's blocks are drawn in waves (else one by one).
  bool DrawsInWaves() const;
  // Plans the waves of `entries` when they are drawn in waves; the rect of
  // the view their draws cover (normalised device coordinates x0, y0, x1,
  // y1), the whole view when drawn one by one.
  glm::vec4 PlanEntries(const std::vector<DrawListEntry>& entries);
  // Draws `entries` as PlanEntries planned them.
  void DrawEntries(const std::vector<DrawListEntry>& entries);
  void DrawEntriesOneByOne(const std::vector<DrawListEntry>& entries);
  // Plans the waves, in sibling groups where the grouping setting and the
  // waves call for them; the program that marches the groups, or null when
  // every block is a group of its own.
  NQ::Shader* PlanDrawWaves(const std::vector<DrawListEntry>& entries, const VisibleValues& visible, bool blended);
  // Groups of at most `members` blocks of m_waveEntries, their outlines
  // and their waves.
  void PlanWaveGroups(uint32_t members);
  // The outline on the draw camera's view of `shown`, a box in the
  // volume's model space.
  ViewOutline ShownOutline(const OctreeBox& shown) const;
  // The current render's program that marches a sibling group, built with
  // the macros of the frame's program; null when groups are off, the render
  // does not read the colour target, or the program failed to build.
  NQ::Shader* SiblingGroupProgram(bool blended) const;
  // Makes the frame's program the one built to fetch what is in front from
  // the framebuffer, when that is on, the GL can and the render reads the
  // target (not `blended`); false, and the program unchanged, otherwise.
  bool PrepareFetchingProgram(bool blended);
  void DrawSiblingGroup(const NQ::Camera& camera, const SiblingGroup& group, NQ::Shader& program);
  // The box's transforms, cut planes and map size, `render` applied to
  // `shader` unless null, then the march drawn over the box's outline.
  void MarchBox(const NQ::Camera& camera, const DrawListEntry& entry, NQ::Shader& shader,
                SchemeRender* render);
  VisibleValues CurrentVisibleValues() const;
  glm::vec3 BlockOffset(const DrawListEntry& entry) const;
  // The draw camera set up and the blocks this frame draws, by distance or
  // of the fixed level.
  std::vector<DrawListEntry> CollectFrameDrawList(const NQ::Camera& camera);
  void DrawCompleteFrame(const NQ::Camera& camera);
  void SweepCompleteFrame(const std::vector<DrawListEntry>& entries);
  void LogMissingCompleteFrameBlocks(const std::vector<DrawListEntry>& entries, size_t expected) const;
  void ChooseBlendModes();
  // The ray caster's map when it has one to show, else the palette, on
  // the colour map's unit.
  void BindColorMap();
  // The program of the current render the blocks of this frame are marched
  // with (octreedrivertransfer.cpp), with the transfer table it reads drawn
  // when stale and bound.
  void PrepareVolumeProgram();
  bool PrepareTransferTable(const SchemeRender& render);
  void SetZRange(const NQ::Camera& camera);
  void SetBlockUniforms(NQ::Shader& program, const DrawListEntry& entry) const;
  // A point of model space in the volume's unit cube (u_bbMin's space).
  glm::vec3 UnitCubePosition(const glm::vec3& point) const;
  void SetBlockCutPlanes(const glm::vec3& blockOffset);
  void SetSliceUniforms(NQ::Shader& program, bool applyBrightness);
  void InitMasks();
  void SetMaskPaintUniforms(NQ::Shader& program, int64_t node);
  bool EnsureMaskBlockTexture(int64_t node);
  void DownSampleLevel(const std::set<int64_t>& parents, const std::set<int64_t>& nodes);
  void DrawEntryWithMask(const DrawListEntry& entry);
  void ApplyRemoteMaskStrokes();
  void BroadcastMaskEdit();
  std::vector<DrawListEntry> CollectDilationBlocks();
  void DispatchDilationBlock(NQ::Shader& program, const std::vector<DrawListEntry>& blocks, size_t item,
                             const std::array<int, 6>& faces);
  void CopyDilationBlocks(const std::vector<DrawListEntry>& blocks);
  void FinishDilationPass(const std::vector<DrawListEntry>& blocks, const std::vector<uint32_t>& changed);
  // The share of the volume box per axis that the image fills (the rest
  // is the padding of the last blocks).
  glm::vec3 ImageExtent() const;
  void ApplyAutoWindow(const std::vector<glm::vec4>& histogram, int channels);
  // Mean sample shares (0 to 1) as the source's values, through the
  // project's stored-sample mapping.
  glm::vec4 SourceAverages(const glm::dvec4& shares) const;
  void ApplyAutoThreshold(const std::vector<glm::vec4>& histogram, int channels);
  Raster WaitForBlock(int frame, int64_t node);
  // The block holding `position` and the voxel within it; false (logged)
  // where GetValueAtPosition gives kValueError.
  bool ReadPositionBlock(int frame, int channel, const glm::vec3& position, Raster& block, glm::ivec3& voxel);
  enum class StatisticsPass { kNone, kHistogram, kColoc, kVolumeCount, kIntensityProfile, kMaskCull };
  StatisticsPass RequestedStatisticsPass() const;
  void FailStatisticsPass(StatisticsPass pass, const std::string& reason);
  uint64_t StatisticsBufferBytes() const;
  void SetStatisticsPassUniforms(NQ::Shader& program, StatisticsPass pass, bool useMask) const;
  void DispatchStatisticsBlock(NQ::Shader& program, const DrawListEntry& entry, int listItem, bool useMask);
  std::string RunHistogramPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries, bool useMask);
  std::string RunColocPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries, bool useMask);
  std::string RunVolumeCountPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries, bool useMask);
  std::string RunIntensityProfilePass(NQ::Shader& program, const std::vector<DrawListEntry>& entries, bool useMask);
  void RunMaskCullPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries);
  std::string DispatchProfileRays(NQ::Shader& program, const std::vector<DrawListEntry>& entries, bool useMask,
                                  int rays, VolumeStatistics::RayProfiles& profiles);

  ProjectIO::Project m_project;
  OctreeTree m_tree;
  StreamingCache m_cache;
  IVideoMemoryQuery* m_memory = nullptr;  // not owned
  std::string m_error;

  std::vector<VolumeTexture> m_textures;  // per node
  std::vector<bool> m_drawnNodes;         // per node
  std::vector<bool> m_inRoiNodes;         // per node
  std::vector<int64_t> m_evictedAt;       // per node: the update that last evicted it, or -1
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
  int64_t m_updateCount = 0;  // since Init
  // The last node whose box RankOfNode measured, in which update, and the
  // rank it gave (siblings share it; leaves are ranked one after another).
  struct RankedBox {
    int64_t update = -1;
    int64_t node = -1;
    BlockRank rank = 0;
  } m_lastRankedBox;

  OctreeBox m_rootBox;
  glm::vec3 m_headModel{0.0f};
  ViewFrustum m_frustum;
  float m_pixelsPerRadian = 1.0f;
  OctreeViewInput m_lastView;  // of the latest update, for the complete frame
  glm::vec3 m_fakeHeadPosition{0.0f};
  bool m_useFakeHeadPosition = false;

  mutable std::mutex m_cutPlaneMutex;
  std::vector<glm::vec4> m_cutPlanes;  // guarded by m_cutPlaneMutex; 10 slots
  int m_cutPlaneCount = 0;
  int m_selectedCutPlane = 0;
  bool m_useHeadClipping = true;

  DenseVoxelRenderer* m_renderer = nullptr;  // not owned
  RenderSchemes* m_schemes = nullptr;        // not owned
  VolumePlacement m_placement;
  glm::vec3 m_renderHead{0.0f};   // world
  glm::vec3 m_trackedHead{0.0f};  // world
  glm::vec3 m_drawHeadModel{0.0f};
  NQ::Camera m_drawCamera;                    // clip planes of the draw, for the frustum
  const NQ::Camera* m_drawingCamera = nullptr;  // the eye's, during a frame drawing
  std::function<void()> m_pumpHostMessages;
  std::map<int64_t, bool> m_highResDrawn;
  // The drawing of a frame in waves; kept to reuse their buffers.
  bool m_drawInWaves = true;
  bool m_fetchColorTarget = true;
  // This frame's programs fetch what is in front (PrepareFetchingProgram).
  bool m_fetchesTarget = false;
  bool m_classifyByTable = true;
  // PrepareVolumeProgram's choice, during a Draw; null otherwise.
  NQ::Shader* m_volumeProgram = nullptr;
  // The ray caster's map is bound in place of the palette for this Draw.
  bool m_rayMapShown = false;
  std::vector<DrawListEntry> m_waveEntries;
  std::vector<ViewOutline> m_waveOutlines;
  std::vector<glm::vec2> m_waveJitter;
  // The frame's blocks in groups; the waves and outlines are per group.
  std::vector<SiblingGroup> m_waveGroups;
  // PlanDrawWaves' program for the groups of this frame's waves, or null.
  NQ::Shader* m_waveGroupProgram = nullptr;
  SiblingGrouping m_siblingGrouping = SiblingGrouping::Measured;
  BatchingChoice m_batching;
  // Times the waves of the frames the measured grouping draws; the way
  // the stretch it times was drawn.
  GpuTimer m_wavesTimer;
  bool m_timedWavesGrouped = false;
  // This frame's waves are drawn as the measured grouping chose.
  bool m_timesWaves = false;
  size_t m_siblingGroupCount = 0;
  // PrepareVolumeProgram chose the variant that classifies every sample.
  bool m_volumeProgramPerSample = false;
  // PrepareVolumeProgram chose the variant of float samples, which reads a
  // NaN sample as 0; the variants chosen after it keep that.
  bool m_volumeProgramFloats = false;
  DrawWaves m_drawWaves;
  size_t m_skippedBlocks = 0;
  // Per node, the value ranges of the block its texture holds and of its
  // cells.
  std::vector<BlockCellRanges> m_blockCells;
  // Per entry of m_waveEntries, the part of its box whose cells show
  // (model space): only there can its draw change a pixel.
  std::vector<OctreeBox> m_waveShownBoxes;

  bool m_orthogonalPatches = false;
  glm::vec3 m_patchCentre{0.0f};
  glm::mat4 m_patchOrientation{1.0f};
  float m_patchSize = 0.0f;
  std::array<std::unique_ptr<NQ::FBO>, 3> m_patchTargets;
  bool m_roiActive = false;
  OctreeBox m_roi;
  std::shared_ptr<const StreamingView> m_view;  // this update's snapshot

  // Masks; render thread only (the mask file locks itself).
  std::shared_ptr<ProjectIO::MaskFile> m_maskFile;
  boost::filesystem::path m_maskFilePath;
  std::vector<VolumeTexture> m_maskTextures;    // per node
  std::vector<bool> m_maskRasterUpdated;        // per node
  std::vector<bool> m_maskEditedThisFrame;      // per node
  std::vector<std::pair<OctreeBox, int64_t>> m_updatedMaskBlocks;
  std::unordered_set<int64_t> m_maskBlocksToSave;
  std::unordered_set<int64_t> m_maskBlocksToDownsample;
  std::atomic<bool> m_savingMaskBlock{false};  // also cleared by save tasks
  int m_maskTextureCount = 0;
  bool m_ignoreMaskOctree = false;
  bool m_multiplayerActive = false;
  std::function<void(const StateRecords::MaskStroke&)> m_sendMaskStroke;
  std::function<bool(int, int64_t)> m_appendMaskBlock;
  std::function<bool(int, int64_t, const Raster&)> m_saveMaskBlock;
  uint16_t m_maskId = 1;
  std::vector<float> m_maskedVolume;  // per mask id
  OctreeBox m_maskRoi;
  // Copies of the dilation blocks' masks before a step, kept between the
  // steps of one dilation so that holding it allocates nothing new.
  std::vector<VolumeTexture> m_dilationCopies;

  StatisticsListener m_statisticsListener;
  bool m_createHistogram = false;
  int m_histogramMode = 0;
  bool m_updateMaskMVD = false;
  bool m_calculateColoc = false;
  bool m_countVolume = false;
  bool m_getIntenVsDis = false;
  bool m_cullMask = false;
  bool m_isHistogramReady = false;
  bool m_isColocReady = false;
  bool m_isIntensityListReady = false;
  std::vector<glm::vec4> m_histogram = std::vector<glm::vec4>(256, glm::vec4(0.0f));
  glm::vec4 m_averageIntensities{0.0f};
  glm::vec4 m_sourceAverages{std::numeric_limits<float>::quiet_NaN()};
  glm::dvec4 m_valuedShares{1.0};
  float m_porosity = 0.0f;
  glm::vec2 m_colocCoeff{0.0f};
  std::vector<uint16_t> m_intensityList;
  glm::vec2 m_saturatedPercentage{0.0f};
  int m_disIntervalCount = 0;
  uint64_t m_statisticsBufferLimit = 0;
  double m_blockWaitSeconds = 10.0;
  RayCastTarget* m_rayCastTarget = nullptr;
  int m_maxLevelOverride = 0;

  int m_resolutionMode = 0;
  int m_fixedLevel = 0;
  int m_maxFixedLevel = 0;
  bool m_forceHighRes = false;
  int m_savedResolutionMode = 0;
  int m_savedFixedLevel = 0;
  uint64_t m_savedCacheSize = 0;
};
