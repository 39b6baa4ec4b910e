#include "foundation/voxels/octreedriver/octreedriver.h"

#include <algorithm>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/octreedriver/ivideomemoryquery.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/maskfile.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr int64_t kDefaultLoaderSlots = 64;

uint64_t SettingBytes(const char* megabytesSetting) {
  return static_cast<uint64_t>(std::max(ConfigManager::GetIntVariable(megabytesSetting), 0)) * kMiB;
}

bool IsReading(BlockState state) {
  return state == BlockState::kQueued || state == BlockState::kLoading;
}

// Read, or delivered and waiting for room.
bool IsPending(BlockState state) { return IsReading(state) || state == BlockState::kInRam; }

// From the point to the nearest point of the box; 0 inside. A box's
// distance is never more than that of a box inside it.
float DistanceToBox(const glm::vec3& point, const OctreeBox& box) {
  return glm::length(glm::max(glm::max(box.min - point, point - box.max), glm::vec3(0.0f)));
}

}  // namespace

OctreeDriver::OctreeDriver()
    : m_cutPlanes(kMaxCutPlanes, glm::vec4(0.0f)), m_maskFile(std::make_unique<ProjectIO::MaskFile>()) {
  m_cache.SetRanker([this](int64_t node) { return RankOfNode(node); });
}

// The cache's destructor kills the token of every request still queued.
OctreeDriver::~OctreeDriver() = default;

bool OctreeDriver::Init(ProjectIO::Project project, const OctreeBox& bounds,
                        IVideoMemoryQuery* memory) {
  m_project = std::move(project);
  m_memory = memory;
  m_rootBox = bounds;
  m_blockSize = m_project.GetBlockSize();
  const Raster::DataType type =
      DataTypeAndChannelToRasterType(m_project.GetDataType(), m_project.GetChannelCount());
  m_blockBytes = Raster::GetLengthFor(type, m_blockSize);
  m_error.clear();
  if (!m_tree.Init(m_project.GetTreeK(), m_project.GetPyramidHeight())) {
    m_error = "The octree of this project has too many nodes or an unsupported arity.";
  } else if (m_blockBytes == 0) {
    m_error = "The blocks of this project have no size.";
  }
  if (!m_error.empty()) {
    LOG_ERROR("%s", m_error.c_str());
    m_tree = OctreeTree();
    m_blockBytes = 0;
  }
  const auto nodes = static_cast<size_t>(m_tree.GetNodeCount());
  m_cache.Reset(m_tree.GetNodeCount(), m_blockBytes);
  m_textures.assign(nodes, VolumeTexture());
  m_blockCells.assign(nodes, BlockCellRanges());
  m_drawnNodes.assign(nodes, false);
  m_inRoiNodes.assign(nodes, true);
  m_evictedAt.assign(nodes, -1);
  m_updateCount = 0;
  m_lastRankedBox = RankedBox();
  m_requests.clear();
  {
    std::lock_guard<std::mutex> lock(m_drawListMutex);
    m_drawList.clear();
  }
  m_frame = 0;
  m_gpuBudget = 1ull << 30;
  m_stats = OctreeStreamingStats();
  m_freeVideoKiB = m_memory ? m_memory->GetFreeKiB(0) : 0;
  m_fixedGpuBudget = std::max(m_freeVideoKiB * 8192 / 10, kMinimumBudgetBlocks * m_blockBytes);
  m_maxCachedBlocks = m_blockBytes > 0 ? static_cast<int64_t>(m_fixedGpuBudget / m_blockBytes) : 0;
  m_pixelsPerRadian = 1.0f;
  m_cutPlaneCount = 0;
  m_selectedCutPlane = 0;
  {
    std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
    m_cutPlanes.assign(kMaxCutPlanes, glm::vec4(0.0f));
  }
  m_roiActive = false;
  m_view.reset();
  m_forceHighRes = false;
  m_resolutionMode = m_savedResolutionMode = m_savedFixedLevel = 0;
  m_savedCacheSize = 0;
  m_maxFixedLevel = std::max(m_tree.GetHeight(), 0);
  m_fixedLevel = LimitedLevel();
  InitMasks();
  return m_error.empty();
}

int OctreeDriver::LimitedLevel() const {
  const int maxLevel = DepthLimit();
  const int height = std::max(m_tree.GetHeight(), 0);
  return maxLevel > 0 ? std::min(maxLevel - 1, height) : height;
}

int OctreeDriver::DepthLimit() const {
  return m_maxLevelOverride > 0 ? m_maxLevelOverride : ConfigManager::GetIntVariable("maxLevel");
}

void OctreeDriver::SetFrame(int frame) {
  if (frame == m_frame) return;
  // Mask textures belong to one time point; a root kept across the change
  // would be saved into the other time point's record.
  ClearMaskNodes(false, true);
  // What one time point does not hold (a dark first one stores no block, a
  // damaged record spoils one) says nothing of the next.
  m_cache.ForgetUnavailable();
  m_frame = frame;
}

void OctreeDriver::SetRoi(const glm::vec3& min, const glm::vec3& max) {
  m_roi = OctreeBox{min, max};
  m_roiActive = true;
}

const VolumeTexture* OctreeDriver::GetNodeByID(int64_t node) const {
  return m_tree.Contains(node) ? &m_textures[static_cast<size_t>(node)] : nullptr;
}

VolumeTexture* OctreeDriver::GetNodeByID(int64_t node) {
  return const_cast<VolumeTexture*>(std::as_const(*this).GetNodeByID(node));
}

BlockState OctreeDriver::GetBlockState(int64_t node) const {
  return m_tree.Contains(node) ? m_cache.GetState(node) : BlockState::kUnrequested;
}

int64_t OctreeDriver::CountDamagedBlocks() const {
  int64_t damaged = 0;
  for (int64_t node = 0; node < m_tree.GetNodeCount(); ++node) {
    if (m_cache.GetState(node) == BlockState::kDamaged) ++damaged;
  }
  return damaged;
}

bool OctreeDriver::IsLoadedForFrame(int64_t node) const {
  const VolumeTexture& texture = m_textures[static_cast<size_t>(node)];
  return texture.IsValid() && texture.frame == m_frame;
}

int OctreeDriver::GetCountOfMissingBlock() const { return std::max(m_cache.GetMissing(), 0); }

bool OctreeDriver::CanKeyFramingProceed() const {
  const auto resident = static_cast<uint64_t>(m_cache.GetResidentCount());
  return GetCountOfMissingBlock() == 0 || m_blockBytes * (resident + 1) > m_gpuBudget;
}

void OctreeDriver::RefreshBudgets() {
  const auto resident = static_cast<uint64_t>(m_cache.GetResidentCount());
  m_freeVideoKiB = m_memory ? m_memory->GetFreeKiB(resident * m_blockBytes) : 0;
  m_gpuBudget = (resident * m_blockBytes + m_freeVideoKiB * 1024) * 80 / 100;
  const bool fixed = m_resolutionMode != 0;
  m_cache.GetTexture().SetLimits(fixed ? m_fixedGpuBudget : m_gpuBudget,
                                 fixed ? static_cast<uint64_t>(m_maxCachedBlocks)
                                       : StreamingBudget::kUnlimited);
  StreamingBudget& ram = m_cache.GetRam();
  ram.SetLimits(m_project.GetMaxCacheSize(), StreamingBudget::kUnlimited);
  ram.SetUsage(m_project.GetCacheSize(), 0);
  const int slots = ConfigManager::GetIntVariable("streamingLoaderSlots");
  const auto inFlight = static_cast<uint64_t>(m_cache.GetRequestsInFlight());
  m_cache.GetLoaderSlots().SetLimits(ram.GetByteLimit() / 2,
                                     static_cast<uint64_t>(slots > 0 ? slots : kDefaultLoaderSlots));
  m_cache.GetLoaderSlots().SetUsage(inFlight * m_blockBytes, inFlight);
}

void OctreeDriver::Update(const OctreeViewInput& view) {
  if (!IsInitialised()) return;
  RefreshBudgets();
  m_cache.SetMissing(0);
  ++m_updateCount;
  const OctreeStreamingStats sinceInit = m_stats;
  m_stats = OctreeStreamingStats();
  m_stats.reuploads = sinceInit.reuploads;
  m_stats.rereadsOfEvicted = sinceInit.rereadsOfEvicted;
  if (m_project.GetFrameCount() == 0) return;
  m_cache.BeginUpdate();
  m_lastView = view;
  m_rootBox = view.boundingBox;
  const glm::vec3 head = m_useFakeHeadPosition ? m_fakeHeadPosition : view.headPosition;
  m_frustum = ViewFrustum::FromMatrix(view.projection * glm::inverse(view.headTransform) *
                                      view.modelToWorld);
  m_headModel = glm::vec3(glm::inverse(view.modelToWorld) * glm::vec4(head, 1.0f));
  PublishView();
  FetchRoot();
  m_cache.Touch(0);
  m_requests.clear();
  if (m_resolutionMode != 0) {
    TraverseFixedLevel(0, m_rootBox);
  } else {
    TraverseByDistance(0, m_rootBox, DepthLimit());
  }
  m_roiActive = false;
  std::stable_sort(m_requests.begin(), m_requests.end(),
                   [](const BlockRequest& a, const BlockRequest& b) {
                     if (a.rank != b.rank) return a.rank < b.rank;
                     return a.distance < b.distance;
                   });
  m_stats.requests = static_cast<int64_t>(m_requests.size());
  for (const BlockRequest& request : m_requests) Fetch(request);
  EvictOverBudget();
  m_stats.residentBlocks = m_cache.GetResidentCount();
  m_stats.missingBlocks = GetCountOfMissingBlock();
  m_stats.requestsInFlight = m_cache.GetRequestsInFlight();
  m_stats.gpuBudgetBytes = m_cache.GetTexture().GetByteLimit();
  m_stats.freeVideoKiB = m_freeVideoKiB;
  m_stats.ramUsedBytes = m_cache.GetRam().GetBytes();
  m_stats.ramLimitBytes = m_cache.GetRam().GetByteLimit();
}

void OctreeDriver::PublishView() {
  StreamingView::State state;
  state.resolutionMode = m_resolutionMode;
  state.headModel = m_headModel;
  state.frustum = m_frustum;
  state.pixelsPerRadian = m_pixelsPerRadian;
  state.blockStop = ConfigManager::GetFloatVariable("blockStop");
  state.blockSize = m_blockSize;
  state.cutPlanes = ActiveCutPlanes();
  state.roiActive = m_roiActive;
  state.roi = m_roi;
  state.forceHighRes = m_forceHighRes;
  {
    std::lock_guard<std::mutex> lock(m_drawListMutex);
    if (!m_drawList.empty()) {
      state.firstDrawn = m_drawList.front().node;
      state.firstDrawnValid = m_textures[static_cast<size_t>(state.firstDrawn)].IsValid();
    }
  }
  m_view = std::make_shared<const StreamingView>(std::move(state));
  m_cache.PublishView(m_view);
}

// The root is fetched every update until it is there, whatever the budget:
// without it nothing at all can be drawn.
void OctreeDriver::FetchRoot() {
  if ((m_resolutionMode != 0 && DepthLimit() != 1) || IsLoadedForFrame(0) ||
      m_cache.IsUnavailable(0)) {
    return;
  }
  const BlockState state = m_cache.GetState(0);
  if (!IsPending(state) && MarkIfNotHeld(0)) return;
  if (state != BlockState::kInRam) m_cache.SetState(0, BlockState::kQueued);
  const Raster raster =
      m_project.GetBlock(m_frame, 0, true, m_cache.MakeStillWanted(0, m_rootBox, true));
  if (raster.Valid()) {
    Upload(0, raster);
  } else {
    MarkMissing(0);
  }
}

void OctreeDriver::TraverseByDistance(int64_t node, const OctreeBox& box, int levelsLeft) {
  // Most nodes of a deep view are leaves or at the depth limit: their
  // view test (frustum, pixel size, cut planes) would decide nothing.
  const bool refine = levelsLeft != 1 && m_tree.HasChildren(node) && m_view->ShouldRefine(box);
  m_drawnNodes[static_cast<size_t>(node)] = !refine;
  bool allReady = true;
  bool allAbsent = true;
  for (int i = 0; i < m_tree.GetK(); ++i) {
    const int64_t child = m_tree.Child(node, i);
    if (!m_tree.Contains(child)) break;
    const bool inRoi =
        !m_roiActive || m_view->IntersectsRoi(OctreeTree::ChildBox(box, i, m_tree.GetK()));
    m_inRoiNodes[static_cast<size_t>(child)] = inRoi;
    if (!inRoi) continue;
    const bool unavailable = m_cache.IsUnavailable(child);
    allReady = allReady && (IsLoadedForFrame(child) || unavailable);
    allAbsent = allAbsent && unavailable;
  }
  if (m_tree.HasChildren(node) && refine && allReady && !allAbsent) {
    for (int i = 0; i < m_tree.GetK(); ++i) {
      const int64_t child = m_tree.Child(node, i);
      if (m_inRoiNodes[static_cast<size_t>(child)]) {
        TraverseByDistance(child, OctreeTree::ChildBox(box, i, m_tree.GetK()), levelsLeft - 1);
      }
    }
  } else if (!m_cache.IsUnavailable(node) && refine && !allReady) {
    RequestChildren(node, box);
  }
  m_cache.Touch(node);
}

void OctreeDriver::RequestChildren(int64_t node, const OctreeBox& box) {
  for (int i = 0; i < m_tree.GetK(); ++i) {
    const int64_t child = m_tree.Child(node, i);
    if (!m_tree.Contains(child)) return;
    // A resident sibling is in use as much as the ones still coming: the
    // node refines only once all are there, so evicting it to make room
    // for them would read it straight back.
    if (IsLoadedForFrame(child)) m_cache.Touch(child);
    if (IsLoadedForFrame(child) || m_cache.IsUnavailable(child)) continue;
    const OctreeBox childBox = OctreeTree::ChildBox(box, i, m_tree.GetK());
    const bool inRoi = !m_roiActive || m_view->IntersectsRoi(childBox);
    m_inRoiNodes[static_cast<size_t>(child)] = inRoi;
    if (inRoi) AddRequest(child, box, childBox);
  }
}

void OctreeDriver::TraverseFixedLevel(int64_t node, const OctreeBox& box) {
  const int level = m_tree.LevelOf(node);
  const bool take = level == m_fixedLevel && m_view->ShouldRefine(box);
  m_drawnNodes[static_cast<size_t>(node)] = take;
  if (take && !m_cache.IsUnavailable(node) && !IsLoadedForFrame(node)) {
    AddRequest(node, box, box);
  }
  if (!take && level < m_fixedLevel) {
    for (int i = 0; i < m_tree.GetK(); ++i) {
      const int64_t child = m_tree.Child(node, i);
      if (!m_tree.Contains(child)) break;
      TraverseFixedLevel(child, OctreeTree::ChildBox(box, i, m_tree.GetK()));
    }
  }
  // A block of the fixed level that the view does not take is not in use:
  // it ranks as recent and may make room for one that is.
  if (take || level < m_fixedLevel) m_cache.Touch(node);
}

void OctreeDriver::AddRequest(int64_t node, const OctreeBox& parentBox, const OctreeBox& box) {
  BlockRequest request;
  request.node = node;
  request.distance = glm::distance(box.Centre(), m_headModel);
  request.tier = m_frustum.Intersects(parentBox) ? BlockTier::kVisible : BlockTier::kPrefetch;
  request.rank = RankOfBox(parentBox, m_tree.LevelOf(node));
  request.parentBox = parentBox;
  request.box = box;
  m_requests.push_back(request);
}

// `refined` is the box of the node whose refinement the block serves (see
// blockstate.h).
BlockRank OctreeDriver::RankOfBox(const OctreeBox& refined, int level) const {
  const BlockTier tier = m_frustum.Intersects(refined) ? BlockTier::kVisible : BlockTier::kPrefetch;
  return MakeBlockRank(tier, DistanceToBox(m_headModel, refined), level);
}

BlockRank OctreeDriver::RankOfNode(int64_t node) {
  const bool ownBox = m_resolutionMode != 0 || node == 0;
  const int64_t refined = ownBox ? node : m_tree.Parent(node);
  if (m_lastRankedBox.update != m_updateCount || m_lastRankedBox.node != refined) {
    const int level = m_tree.LevelOf(refined) + (ownBox ? 0 : 1);
    m_lastRankedBox = {m_updateCount, refined, RankOfBox(m_tree.NodeBox(m_rootBox, refined), level)};
  }
  return m_lastRankedBox.rank;
}

// Asked before a block is first read: a block the project does not hold
// would only cost a read (of zeros, or of a record known lost) and a
// loader slot.
bool OctreeDriver::MarkIfNotHeld(int64_t node) {
  if (m_project.IsBlockDamaged(m_frame, node)) {
    m_cache.SetState(node, BlockState::kDamaged);
  } else if (!IsHeld(node)) {
    m_cache.SetState(node, BlockState::kAbsent);
  } else {
    return false;
  }
  m_cache.AddMissing();
  return true;
}

// A node without a block of its own but with stored blocks below it is
// read as zeros like a stored all-zero parent: the traversal refines only
// below nodes it holds.
bool OctreeDriver::IsHeld(int64_t node) const {
  return m_project.DoesBlockExist(m_frame, node) || m_project.IsEmptyAncestor(m_frame, node);
}

void OctreeDriver::Fetch(const BlockRequest& request) {
  const int64_t node = request.node;
  const BlockState state = m_cache.GetState(node);
  const bool reading = IsReading(state);
  const bool pending = IsPending(state);
  if (!pending && MarkIfNotHeld(node)) return;
  // A block of another time point is replaced in its own texture.
  const bool inPlace = m_textures[static_cast<size_t>(node)].IsValid();
  // A block that could not be made room for waits unread (missing): its
  // read would only be thrown away, or push out a block that outranks it.
  // A new read also needs a loader slot, so the loader queue stays short.
  if ((!reading && !inPlace && !m_cache.CanAdmit(request.rank)) ||
      (!pending && !m_cache.GetLoaderSlots().Fits(m_blockBytes))) {
    m_cache.AddMissing();
    return;
  }
  if (state != BlockState::kInRam) m_cache.SetState(node, BlockState::kQueued);
  const Raster raster = m_project.GetBlock(
      m_frame, node, true, m_cache.MakeStillWanted(node, request.parentBox, false));
  if (!pending && !raster.Valid()) {
    m_cache.GetLoaderSlots().Add(m_blockBytes);
    if (WasEvictedLately(node)) ++m_stats.rereadsOfEvicted;
  }
  if (raster.Valid() && AdmitUpload(request.rank, inPlace)) {
    Upload(node, raster);
    return;
  }
  if (raster.Valid()) m_cache.SetState(node, BlockState::kInRam);
  MarkMissing(node);
}

bool OctreeDriver::AdmitUpload(BlockRank rank, bool inPlace) {
  const uint64_t cap = SettingBytes("maxUploadMBPerUpdate");
  if (static_cast<uint64_t>(m_stats.uploads) * m_blockBytes > cap) return false;
  if (m_resolutionMode == 0 && m_freeVideoKiB * 1024 < 8 * m_blockBytes) return false;
  if (inPlace) return true;
  std::vector<int64_t> evicted;
  const bool fits = m_cache.MakeRoomFor(evicted, rank);
  for (int64_t node : evicted) Evict(node);
  return fits;
}

void OctreeDriver::Upload(int64_t node, const Raster& raster) {
  VolumeTexture& texture = m_textures[static_cast<size_t>(node)];
  if (!texture.IsValid()) {
    m_cache.AddResident(node);
  } else {
    m_cache.SetState(node, BlockState::kResident);
  }
  if (m_evictedAt[static_cast<size_t>(node)] >= 0) ++m_stats.reuploads;
  texture.frame = m_frame;
  m_cache.Touch(node);
  texture.Upload(raster);
  ComputeBlockCellRanges(raster, m_blockCells[static_cast<size_t>(node)]);
  ++m_stats.uploads;
  m_stats.uploadedBytes += m_blockBytes;
  if (m_statisticsListener.blockUploaded) m_statisticsListener.blockUploaded();
}

void OctreeDriver::MarkMissing(int64_t node) {
  m_cache.AddMissing();
  if (m_project.IsBlockDamaged(m_frame, node)) {
    m_cache.SetState(node, BlockState::kDamaged);
  } else if (!IsHeld(node)) {
    m_cache.SetState(node, BlockState::kAbsent);
  }
}

void OctreeDriver::Evict(int64_t node) {
  m_textures[static_cast<size_t>(node)].Reset();
  m_evictedAt[static_cast<size_t>(node)] = m_updateCount;
  ++m_stats.evictions;
}

// A block the previous update gave up and this one reads back from disk
// is churn: the budget went to blocks the view needed less.
bool OctreeDriver::WasEvictedLately(int64_t node) const {
  const int64_t evictedAt = m_evictedAt[static_cast<size_t>(node)];
  return evictedAt >= 0 && m_updateCount - evictedAt <= 1;
}

void OctreeDriver::EvictOverBudget() {
  // The root stays: it is what the frame draws when nothing else fits.
  int64_t node = 0;
  while (m_cache.GetTexture().Exceeded() && m_cache.TakeLowestRankedExcept(0, node)) {
    Evict(node);
  }
  // A capture at full resolution also keeps eight blocks' worth of video
  // memory free for the drawing's own targets.
  while (m_forceHighRes && m_memory != nullptr && m_freeVideoKiB * 1024 < 8 * m_blockBytes &&
         m_cache.TakeLowestRankedExcept(0, node)) {
    Evict(node);
    const auto resident = static_cast<uint64_t>(m_cache.GetResidentCount());
    m_freeVideoKiB = m_memory->GetFreeKiB(resident * m_blockBytes);
  }
}

void OctreeDriver::ClearCache() {
  for (int64_t node : m_cache.TakeAllResident()) m_textures[static_cast<size_t>(node)].Reset();
  std::lock_guard<std::mutex> lock(m_drawListMutex);
  m_drawList.clear();
}

void OctreeDriver::ReduceCacheByIDs(const std::set<int64_t>& keep) {
  for (int64_t node : m_cache.KeepOnly(keep)) m_textures[static_cast<size_t>(node)].Reset();
}

std::vector<int64_t> OctreeDriver::ChildrenNearestFirst(int64_t node, const OctreeBox& box,
                                                        std::vector<OctreeBox>& boxes) const {
  std::vector<int64_t> children;
  boxes.assign(static_cast<size_t>(m_tree.GetK()), OctreeBox());
  for (int i = 0; i < m_tree.GetK(); ++i) {
    const int64_t child = m_tree.Child(node, i);
    if (!m_tree.Contains(child)) break;
    boxes[static_cast<size_t>(i)] = OctreeTree::ChildBox(box, i, m_tree.GetK());
    children.push_back(i);
  }
  std::stable_sort(children.begin(), children.end(), [&](int64_t a, int64_t b) {
    return glm::distance(boxes[static_cast<size_t>(a)].Centre(), m_headModel) <
           glm::distance(boxes[static_cast<size_t>(b)].Centre(), m_headModel);
  });
  return children;
}

void OctreeDriver::CollectDrawList(int64_t node, const OctreeBox& box) {
  // Nothing below a node the shown time point lacks is streamed for it:
  // blocks there are another time point's.
  if (!m_tree.Contains(node) || m_cache.IsUnavailable(node)) return;
  bool allReady = true;
  bool allAbsent = true;
  for (int i = 0; i < m_tree.GetK(); ++i) {
    const int64_t child = m_tree.Child(node, i);
    if (!m_tree.Contains(child)) break;
    if (!m_inRoiNodes[static_cast<size_t>(child)]) continue;
    const bool unavailable = m_cache.IsUnavailable(child);
    allReady = allReady && (m_textures[static_cast<size_t>(child)].IsValid() || unavailable);
    allAbsent = allAbsent && unavailable;
  }
  if (!m_tree.HasChildren(node) || m_drawnNodes[static_cast<size_t>(node)] || !allReady ||
      allAbsent) {
    std::lock_guard<std::mutex> lock(m_drawListMutex);
    m_drawList.push_back(DrawListEntry{box, node});
    return;
  }
  std::vector<OctreeBox> boxes;
  for (int64_t i : ChildrenNearestFirst(node, box, boxes)) {
    const int64_t child = m_tree.Child(node, static_cast<int>(i));
    if (m_inRoiNodes[static_cast<size_t>(child)]) CollectDrawList(child, boxes[static_cast<size_t>(i)]);
  }
}

void OctreeDriver::CollectFixedLevelDrawList(int64_t node, const OctreeBox& box,
                                             std::set<int64_t>& expected) {
  if (!m_tree.Contains(node)) return;
  if (m_tree.LevelOf(node) >= m_fixedLevel) {
    if (!m_drawnNodes[static_cast<size_t>(node)] || m_cache.IsUnavailable(node) ||
        !m_textures[static_cast<size_t>(node)].IsValid()) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_drawListMutex);
      m_drawList.push_back(DrawListEntry{box, node});
    }
    expected.insert(node);
    return;
  }
  std::vector<OctreeBox> boxes;
  for (int64_t i : ChildrenNearestFirst(node, box, boxes)) {
    CollectFixedLevelDrawList(m_tree.Child(node, static_cast<int>(i)),
                              boxes[static_cast<size_t>(i)], expected);
  }
}

std::vector<OctreeDriver::DrawListEntry> OctreeDriver::BuildDrawList() {
  {
    std::lock_guard<std::mutex> lock(m_drawListMutex);
    m_drawList.clear();
  }
  if (IsInitialised()) {
    std::set<int64_t> expected;
    if (m_resolutionMode != 0) {
      CollectFixedLevelDrawList(0, m_rootBox, expected);
    } else {
      CollectDrawList(0, m_rootBox);
    }
  }
  std::lock_guard<std::mutex> lock(m_drawListMutex);
  return m_drawList;
}
