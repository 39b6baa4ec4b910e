#pragma once
// AutoCounter: counts cell-like blobs in the ROI of a voxel project (the
// whole volume when no ROI is set) and hands their centres to the project's
// counting point manager as temporary points. The region splits into tiles
// (AutoCountTiling); each tile is read from the texture of one octree node,
// smoothed and thresholded, turned into a distance field on the GPU, and
// climbers walk to the field's peaks, which are merged into one point per
// object.
//
// Two paths, chosen at construction:
// - synchronous: Run does every tile on the calling thread (which holds the
//   GL context), climbing on the GPU and merging per tile, inserting tile by
//   tile, and marks the points for drawing before it returns;
// - background: Run fixes the tile count, then posts one render-thread job
//   per tile to the task manager it was given (the GPU passes), each of
//   which hands its distance field to a worker task (the climb on the CPU).
//   The last climb merges the peaks of all tiles once; the insertion and
//   the marking for drawing then run as one more render-thread job.
//
// Ownership: the project holds the counter in a shared pointer (the
// factory in iautocounter.cpp makes it so); jobs and tasks keep only a weak
// one, so a counter dropped mid-run (VoxelProject::ResetAutoCounter) leaves
// its remaining jobs and tasks doing nothing and inserting nothing. A
// counter not held by a shared pointer, or given no task manager, runs only
// the synchronous path. A worker task may hold the last reference; on the
// background path the filters have dropped their textures by then, so the
// counter goes without touching GL. The octree driver, counting point
// manager and task manager are the project's and outlive the counter's jobs
// (the project's task manager goes first and drops what is still queued).
//
// Thread: construction and Run on the render thread (or a host thread
// holding the GL context); GetProgress from any thread. Locks: m_mutex
// guards m_points and the completion test; the filters are touched only by
// render-thread jobs, one after another.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/autoannotation/autocounting/autocounttiling.h"
#include "foundation/voxels/autoannotation/autocounting/iautocounter.h"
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

  // Reads the project's geometry, ROI box and the settings
  // "autoCountKernel" (world units) and "autoCountChn" once.
  AutoCounter(VoxelProject* project, TaskManager* tasks, float threshold, bool async);
  ~AutoCounter() override;
  AutoCounter(const AutoCounter&) = delete;
  AutoCounter& operator=(const AutoCounter&) = delete;

  // One run per counter; a second call does nothing. Reads
  // "autoCountUseLowRes".
  void Run() override;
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
  // Smoothing and distance field of one tile into `texture` (created
  // here) and the returned raster. Render thread.
  std::shared_ptr<Raster> FilterTile(const TileWork& work, const std::shared_ptr<VolumeTexture>& texture);
  // The tile's peaks, climbed and merged on the GPU. Render thread.
  std::vector<glm::vec3> ClimbTileNow(const TileWork& work);
  void QueueTiles(const std::vector<TileWork>& works);
  // The render-thread job of one background tile.
  static void FilterTileInBackground(const std::weak_ptr<AutoCounter>& counter, const TileWork& work);
  // The worker task of one background tile.
  static void ClimbTileInBackground(const std::weak_ptr<AutoCounter>& counter, const Raster& field,
                                    const glm::vec3& centre, const glm::vec3& scale);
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
  std::vector<glm::vec3> m_points;  // guarded by m_mutex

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
  bool m_async = false;
  int64_t m_startTime = 0;
};
