#pragma once
// AutoCounter: counts cell-like blobs in the ROI of a voxel project (the
// whole volume when no ROI is set) and hands their centres to the project's
// counting point manager as temporary points. The region splits into tiles
// (AutoCountTiling); each tile of the texture of one octree node is
// smoothed and thresholded, turned into a distance field and climbed to
// the field's peaks on the CPU (PeakClimber::ClimbRaster); the peaks of
// all tiles are merged once into one point per object.
//
// Where the smoothing and the field run follows the GL context's renderer
// (AutoCountPath), chosen at Run: on a graphics card the compute passes
// (SeparableConvolutionFilter, DistanceFieldFilter) make the field in the
// node's texture and read it back; on a software rasteriser the tile's
// voxels are read back and the CPU passes (TileSmoothing,
// TileDistanceField) make it on the workers. Both give the same field, and
// both ways of running below count alike: the same input gives the same
// points on either path.
//
// Two ways of running, chosen at construction:
// - synchronous: Run does every tile on the calling thread (which holds the
//   GL context), the pool's workers joining each tile's CPU passes, inserts
//   the merged points and marks them for drawing before it returns;
// - background: Run fixes the tile count and starts two tiles: a
//   render-thread job reads a tile's voxels (or runs the compute passes)
//   and hands them to a worker task (the CPU passes and the climb, other
//   workers joining in), whose end starts the next tile, so at most two
//   tiles' voxels are held at once.
//   The last climb merges the peaks of all tiles once; the insertion and
//   the marking for drawing then run as one more render-thread job.
//
// Ownership: the project holds the counter in a shared pointer (the
// factory in iautocounter.cpp makes it so); jobs and tasks keep only a weak
// one, so a counter dropped mid-run (VoxelProject::ResetAutoCounter) leaves
// its remaining jobs and tasks doing nothing and inserting nothing. A
// counter not held by a shared pointer, or given no task manager, runs only
// the synchronous path. The filters drop their textures at the end of each
// tile, so the counter holds no GL object between tiles and a worker task
// may hold its last reference. The octree driver, counting point manager
// and task manager are the project's and outlive the counter's jobs (the
// project's task manager goes first and drops what is still queued).
//
// Thread: construction and Run on the render thread (or a host thread
// holding the GL context); GetProgress from any thread. Locks: m_mutex
// guards m_tilePeaks, m_nextTile and the completion test; the filters are
// used only by render-thread work, one tile after another.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/autoannotation/autocounting/autocounttiling.h"
#include "foundation/voxels/autoannotation/autocounting/iautocounter.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/autocountpath.h"
#include "foundation/voxels/imageprocessing/autocount/tilesmoothing.h"
#include "foundation/voxels/raster/raster.h"

class CountingPointManager;
class DistanceFieldFilter;
class OctreeDriver;
class PeakClimber;
class SeparableConvolutionFilter;
class VolumeTexture;

class AutoCounter : public IAutoCounter, public std::enable_shared_from_this<AutoCounter> {
 public:
  // One tile as the passes see it: the node texture it reads (the
  // driver's, never null), the voxels of that texture, and the world
  // centre of those voxels (padded to fours, so not the tile's own centre),
  // about which the climbs place their peaks.
  struct TileWork {
    VolumeTexture* texture = nullptr;
    AutoCountTiling::TextureRegion region;
    glm::vec3 centre{0.0f};
  };
  // What a worker climbs for a tile: the distance field the compute passes
  // made, or (field empty) the voxels the CPU passes read.
  struct TileVoxels {
    TileSmoothing::Source source;
    std::shared_ptr<Raster> field;
  };

  // Reads the project's geometry, ROI box and the settings
  // "autoCountKernel" (world units) and "autoCountChn" once.
  AutoCounter(VoxelProject* project, TaskManager* tasks, float threshold, bool async);
  ~AutoCounter() override;
  AutoCounter(const AutoCounter&) = delete;
  AutoCounter& operator=(const AutoCounter&) = delete;

  // One run per counter; a second call does nothing. Reads
  // "autoCountUseLowRes", and the renderer unless a path was forced.
  void Run() override;
  // Runs `path` whatever the renderer (tests run both on any machine).
  // Before Run.
  void ForcePath(AutoCountPath::Kind path) { m_path = path; }
  // Background: started tiles / queued tiles x 0.2 + 0.8 x the climber's
  // progress; synchronous: 0.8 x the climber's progress. 1 after a run
  // without tiles.
  float GetProgress() const override;

  // The texture and voxels a tile is read from: the finest node holding
  // the tile, or with `lowRes` the root; a node without data (the driver's
  // placeholder) gives way to its parent, up to the root.
  TileWork PrepareTile(const AutoCountTiling::Tile& tile, bool lowRes) const;
  const AutoCountTiling& GetTiling() const { return m_tiling; }
  glm::vec3 GetKernelVoxels() const { return m_kernelVoxels; }
  glm::vec3 GetRegionMin() const { return m_roiMin; }
  glm::vec3 GetRegionMax() const { return m_roiMax; }

 private:
  // What the worker of `work` climbs, on the path Run chose. Render
  // thread.
  TileVoxels ReadTile(const TileWork& work);
  // The distance field of `work` by the compute passes; empty for a region
  // wider than those passes take, which the CPU passes refuse alike.
  std::shared_ptr<Raster> FilterTile(const TileWork& work);
  // The tile's unmerged peaks: the CPU passes where the field is still to
  // make, and the climb, the pool's workers joining in. Any thread.
  std::vector<glm::vec3> ClimbTile(const TileWork& work, const TileVoxels& voxels) const;
  void QueueTiles(std::vector<TileWork> works);
  // Posts the render-thread job of the next tile not yet started, if any.
  void StartNextTile();
  // The render-thread job of background tile `tile` (of m_works).
  static void ReadTileInBackground(const std::weak_ptr<AutoCounter>& counter, size_t tile);
  // The worker task of background tile `tile`.
  static void ClimbTileInBackground(const std::weak_ptr<AutoCounter>& counter, size_t tile,
                                    const TileVoxels& voxels);
  // REQUIRES: m_mutex held. The merge of all peaks once the last tile is in.
  void MergeAllTiles();
  // Render thread: the merged points become the temporary points.
  void InsertAndShow(const std::vector<glm::vec3>& points);
  void MarkPointsForDrawing();

  std::unique_ptr<SeparableConvolutionFilter> m_convolution;
  std::unique_ptr<DistanceFieldFilter> m_distance;
  std::unique_ptr<PeakClimber> m_climber;
  OctreeDriver* m_octree = nullptr;
  CountingPointManager* m_countingPoints = nullptr;
  TaskManager* m_tasks = nullptr;

  std::mutex m_mutex;
  // Guarded by m_mutex: the unmerged peaks of each background tile, and
  // the first tile not yet started.
  std::vector<std::vector<glm::vec3>> m_tilePeaks;
  size_t m_nextTile = 0;
  // The background path's tiles; fixed before the first job is posted.
  std::vector<TileWork> m_works;

  // Fixed before the first tile's job is posted.
  std::atomic<int32_t> m_tilesQueued{1};
  // Raised under m_mutex; read without it for progress only.
  std::atomic<int32_t> m_tilesFinished{0};
  std::atomic<int32_t> m_tilesStarted{0};
  std::atomic<bool> m_ranWithoutTiles{false};
  bool m_hasRun = false;

  glm::vec3 m_roiMin{0.0f};
  glm::vec3 m_roiMax{0.0f};
  AutoCountTiling m_tiling;
  glm::vec3 m_kernelVoxels{1.0f};
  float m_threshold = 0.0f;
  int32_t m_channel = 0;
  // Pool workers that join a tile's passes.
  int m_helpers = 0;
  bool m_async = false;
  // Forced, or fixed by Run before the first tile.
  std::optional<AutoCountPath::Kind> m_path;
  int64_t m_startTime = 0;
};
