/*
 * Finds peaks in a project's region of interest tile by tile, merges them and gives them to the
 * counting point manager as temporary points. Run does this in place or starts background chains
 * in which a main-thread job reads a tile, then a worker task climbs it and starts the next. The
 * mutex guards the next tile index and the per-tile peaks; the tile that finishes last merges them
 * and sends the insertion to the main thread. Queued jobs hold weak pointers, so they do nothing
 * once the counter is gone.
 */
#include "foundation/voxels/autoannotation/autocounting/autocounterdisfield.h"

#include <utility>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/distancefieldfilter.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/separableconvolutionfilter.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/smoothingsourcereader.h"
#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "foundation/voxels/imageprocessing/autocount/tilepeaks.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"

namespace {

// Shares of the progress value: the tiles started, then the climber.
constexpr float kTileProgressShare = 0.2f;
constexpr float kClimberProgressShare = 0.8f;
// Background tiles whose voxels are held at once: one climbing while the
// next is read.
constexpr size_t kTilesInFlight = 2;

AutoCountTiling::Geometry ProjectGeometry(const ProjectIO::Project& file) {
  AutoCountTiling::Geometry geometry;
  geometry.blockSize = file.GetBlockSize();
  geometry.dimensions = file.GetProjectDimensions();
  geometry.voxelSize = file.GetVoxelSize();
  geometry.pyramidHeight = file.GetPyramidHeight();
  geometry.treeK = file.GetTreeK();
  return geometry;
}

// A node without data holds the driver's placeholder; outside the tree
// there is no texture at all.
bool HoldsNodeData(const VolumeTexture* texture) { return texture != nullptr && texture->IsValid(); }

}  // namespace

// Channel, kernel size and region are read here once, so later changes to them do not reach this
// counter; the low-resolution switch is read by Run. Without a task manager there are no helpers.
AutoCounter::AutoCounter(VoxelProject* project, TaskManager* tasks, float threshold, bool async)
    : m_octree(project->GetOctree()),
      m_countingPoints(project->GetCountingPointManager()),
      m_tasks(tasks),
      m_tiling(ProjectGeometry(project->GetProjectFile())),
      m_threshold(threshold),
      m_channel(ConfigManager::GetIntVariable("autoCountChn")),
      m_helpers(tasks != nullptr ? static_cast<int>(tasks->GetWorkerThreadIds().size()) : 0),
      m_async(async),
      m_startTime(GetTimeMicroseconds()) {
  if (const ROIManager* roi = project->GetROIManager()) {
    m_roiMin = roi->GetMin();
    m_roiMax = roi->GetMax();
  }
  m_tiling.ChooseRegion(m_roiMin, m_roiMax);
  const AutoCountTiling::Geometry& geometry = m_tiling.GetGeometry();
  // Turns the configured kernel size into voxels per axis, at least one each: a size of 6 with
  // voxels of (2, 2, 12) gives (3, 3, 0.5), raised to (3, 3, 1).
  m_kernelVoxels = glm::max(ConfigManager::GetFloatVariable("autoCountKernel") / geometry.voxelSize, glm::vec3(1.0f));
  m_convolution = std::make_unique<SeparableConvolutionFilter>(geometry.dimensions, geometry.voxelSize, threshold);
  m_convolution->SetKernelExtent(m_kernelVoxels);
  m_convolution->SetChannel(m_channel);
  m_distance = std::make_unique<DistanceFieldFilter>(geometry.voxelSize, threshold);
  m_climber = std::make_unique<PeakClimber>(geometry.voxelSize, m_kernelVoxels, async ? 1 : 0);
}

AutoCounter::~AutoCounter() = default;

// Starts at the node found for the tile and climbs through its parents until one holds data. With
// lowRes the climb goes on to level 0 even past nodes that hold data. The texture can still be
// null at the end, and Run leaves such a tile out.
AutoCounter::TileWork AutoCounter::PrepareTile(const AutoCountTiling::Tile& tile, bool lowRes) const {
  AutoCountTiling::NodeBox box = m_tiling.FindNodeForBox(tile.worldMin, tile.worldMax);
  const auto textureOf = [this](int64_t id) { return m_octree != nullptr ? m_octree->GetNodeByID(id) : nullptr; };
  VolumeTexture* texture = textureOf(box.id);
  while (box.level > 0 && (lowRes || !HoldsNodeData(texture))) {
    m_tiling.MoveBoxToParent(box);
    texture = textureOf(box.id);
  }
  // Computed after the climb, because the region must be expressed in the node whose texture is
  // used.
  const AutoCountTiling::TextureRegion region = m_tiling.RegionInNode(box);
  return {texture, region, m_tiling.RegionCentre(tile, box, region)};
}

void AutoCounter::Run() {
  // A counter runs only once, so the state that queued jobs share is not reset beneath them.
  if (m_hasRun) return;
  m_hasRun = true;
  const bool lowRes = ConfigManager::GetBoolVariable("autoCountUseLowRes");
  std::vector<TileWork> works;
  for (const AutoCountTiling::Tile& tile : m_tiling.SplitIntoTiles(m_roiMin, m_roiMax)) {
    TileWork work = PrepareTile(tile, lowRes);
    if (work.texture != nullptr) works.push_back(work);
  }
  // With no tile to climb, nothing would move the progress value, so the flag makes GetProgress
  // report 1 at once.
  if (works.empty()) {
    m_ranWithoutTiles = true;
    MarkPointsForDrawing();
    return;
  }
  // Settled before the two ways of running part, because ReadTile consults it in both; a path
  // already set is kept.
  if (!m_path) m_path = AutoCountPath::ForCurrentContext();
  // Without workers, or a shared owner through which the jobs find the
  // counter again, the background path cannot run.
  if (m_async && m_tasks != nullptr && !weak_from_this().expired()) {
    QueueTiles(std::move(works));
    return;
  }
  std::vector<glm::vec3> peaks;
  for (const TileWork& work : works) {
    const std::vector<glm::vec3> tilePeaks = ClimbTile(work, ReadTile(work));
    peaks.insert(peaks.end(), tilePeaks.begin(), tilePeaks.end());
  }
  // A cell that a tile's face cuts has a peak in each tile it reaches: the
  // peaks of all tiles are merged once, as on the background path.
  peaks = m_climber->CollectPeaks(peaks);
  if (m_countingPoints != nullptr) m_countingPoints->InsertTempPoints(peaks, {m_roiMin, m_roiMax});
  MarkPointsForDrawing();
}

// With 4 tiles queued, 2 started and the climber at 0.5, this gives 0.5 * 0.2 + 0.8 * 0.5 = 0.5. A
// tile counts as started when its climb begins, not when it is read. The test for queued tiles
// avoids a division by zero.
float AutoCounter::GetProgress() const {
  if (m_ranWithoutTiles) return 1.0f;
  const int32_t queued = m_tilesQueued;
  const float started = queued > 0 ? static_cast<float>(m_tilesStarted) / static_cast<float>(queued) : 0.0f;
  return started * kTileProgressShare + kClimberProgressShare * m_climber->GetProgress();
}

// Fills either the filtered field or the source voxels, depending on the path. ClimbTile chooses
// its method by whether the field is set.
AutoCounter::TileVoxels AutoCounter::ReadTile(const TileWork& work) {
  if (m_path == AutoCountPath::Kind::kGpuFilters) return {{}, FilterTile(work)};
  const glm::ivec3 kernel = TileSmoothing::KernelSize(m_kernelVoxels, work.region.scale);
  return {SmoothingSourceReader::Read(*work.texture, m_channel, work.region.origin, work.region.size, kernel), nullptr};
}

std::shared_ptr<Raster> AutoCounter::FilterTile(const TileWork& work) {
  if (glm::any(glm::greaterThan(work.region.size, glm::ivec3(DistanceFieldFilter::kMaxRegionSide)))) return nullptr;
  // The filters are members reused for each tile, so region and inputs are set anew every time.
  // The convolution must run first: its texture and raster are the distance filter's inputs, and
  // the textures are released only after both have run. The raster returned is the one the
  // convolution produced and the distance filter was handed.
  m_convolution->SetRegion(work.region.origin, work.region.size, work.region.scale);
  m_convolution->SetInputTexture(work.texture);
  auto texture = std::make_shared<VolumeTexture>();
  texture->Create();
  m_convolution->SetOutputTexture(texture);
  std::shared_ptr<Raster> field = m_convolution->Apply();
  m_distance->SetTexture(texture);
  m_distance->SetRaster(field);
  m_distance->Apply();
  m_convolution->ReleaseTextures();
  m_distance->ReleaseInputs();
  return field;
}

// Runs in worker tasks on the background path, where two tiles may climb at once, so it assigns no
// member of the counter. It uses the tile's region and centre but not its texture.
std::vector<glm::vec3> AutoCounter::ClimbTile(const TileWork& work, const TileVoxels& voxels) const {
  if (voxels.field != nullptr)
    return m_climber->ClimbRaster(*voxels.field, work.centre, work.region.scale, m_tasks, m_helpers);
  const TilePeaks tile(m_tiling.GetGeometry().voxelSize, m_kernelVoxels, m_threshold, *m_climber);
  return tile.Find(voxels.source, work.region.origin, work.region.size, work.region.scale, work.centre, m_tasks,
                   m_helpers);
}

void AutoCounter::QueueTiles(std::vector<TileWork> works) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tilePeaks.assign(works.size(), {});
    m_nextTile = 0;
  }
  m_tilesFinished = 0;
  m_tilesStarted = 0;
  // The count is final before the first job exists, so no worker can see
  // every queued tile finished while more are still to come.
  m_tilesQueued = static_cast<int32_t>(works.size());
  // In place before the first job starts and unchanged afterwards, which lets jobs read their tile
  // without the lock.
  m_works = std::move(works);
  // Starts at most two chains, each of which fetches its own successor. Of five tiles, 0 and 1
  // start here and 2 follows when either is climbed; with a single tile the second call returns at
  // once.
  for (size_t tile = 0; tile < kTilesInFlight; ++tile) StartNextTile();
}

void AutoCounter::StartNextTile() {
  size_t tile = 0;
  {
    // Worker tasks call this too, so the index is claimed under the lock and no two chains get the
    // same tile.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nextTile >= m_works.size()) return;
    tile = m_nextTile++;
  }
  const std::weak_ptr<AutoCounter> self = weak_from_this();
  // The caller may be a worker, but the read has to happen on the main thread.
  m_tasks->RunOnMainThread([self, tile] { ReadTileInBackground(self, tile); });
}

void AutoCounter::ReadTileInBackground(const std::weak_ptr<AutoCounter>& counter, size_t tile) {
  const std::shared_ptr<AutoCounter> self = counter.lock();
  if (self == nullptr) return;
  // ReadTile runs while the task is being built, hence still on this thread; the worker receives
  // voxels that are already read.
  self->m_tasks->AddTask([counter, tile, voxels = self->ReadTile(self->m_works[tile])] {
    ClimbTileInBackground(counter, tile, voxels);
  });
}

void AutoCounter::ClimbTileInBackground(const std::weak_ptr<AutoCounter>& counter, size_t tile,
                                        const TileVoxels& voxels) {
  const std::shared_ptr<AutoCounter> self = counter.lock();
  if (self == nullptr) return;
  ++self->m_tilesStarted;
  std::vector<glm::vec3> peaks = self->ClimbTile(self->m_works[tile], voxels);
  {
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_tilePeaks[tile] = std::move(peaks);
    // Storing and counting under one lock means that the last tile sees the peaks of all the
    // others and that the merge happens once. MergeAllTiles therefore runs with the mutex held and
    // must not lock it again.
    if (++self->m_tilesFinished == self->m_tilesQueued) self->MergeAllTiles();
  }
  // Called after the lock's scope has ended, because StartNextTile takes the same mutex, which is
  // not recursive.
  self->StartNextTile();
}

void AutoCounter::MergeAllTiles() {
  // In tile order, as the synchronous path gathers them: the merge then
  // sees the same list whichever tile finished first.
  std::vector<glm::vec3> peaks;
  for (const std::vector<glm::vec3>& tilePeaks : m_tilePeaks)
    peaks.insert(peaks.end(), tilePeaks.begin(), tilePeaks.end());
  Log(0, "%d points before filtering", static_cast<int>(peaks.size()));
  std::vector<glm::vec3> merged = m_climber->CollectPeaks(peaks);
  Log(0, "%d points after filtering", static_cast<int>(merged.size()));
  // The counting point manager belongs to the render thread.
  const std::weak_ptr<AutoCounter> counter = weak_from_this();
  m_tasks->RunOnMainThread([counter, merged = std::move(merged)] {
    if (const std::shared_ptr<AutoCounter> self = counter.lock()) self->InsertAndShow(merged);
  });
}

// The background path's counterpart to the end of Run. The logged time counts from the counter's
// construction, not from Run; 2500000 microseconds print as 2.50 s.
void AutoCounter::InsertAndShow(const std::vector<glm::vec3>& points) {
  if (m_countingPoints != nullptr) m_countingPoints->InsertTempPoints(points, {m_roiMin, m_roiMax});
  MarkPointsForDrawing();
  Log(0, "---------------------- time = %.2f s", static_cast<double>(GetTimeMicroseconds() - m_startTime) * 1e-6);
}

void AutoCounter::MarkPointsForDrawing() {
  if (m_countingPoints == nullptr) return;
  m_countingPoints->SetDrawTempPoints(true);
  m_countingPoints->SetDrawLastTempPoints(true);
}
