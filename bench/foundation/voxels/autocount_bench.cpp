// Automatic counting against SciPy and scikit-image in the same run: a
// volume of noisy balls (the counting tests' synthetic volume, 800 balls in
// 512 x 512 x 256, 200 in one 256^3 tile) counted tile by tile the way the
// counter drives its work, on both of its paths:
// - background: a render-thread job per tile reads the tile's voxels back
//   from its texture and hands them to a worker task (smoothing, distance
//   field and climb, the other workers joining in), two tiles at a time;
//   the last climb merges the peaks of every tile once;
// - synchronous: every tile read and counted on the calling thread, the
//   workers joining in, merged once.
// The peer (autocount_compare.py) thresholds, smooths, takes
// scipy.ndimage.distance_transform_edt and skimage.feature.peak_local_max
// of the same array. A second peer (velquor_autocount_itk_peer) runs ITK's
// multi-threaded DiscreteGaussianImageFilter and
// SignedMaurerDistanceMapImageFilter on the same file; its smoothing and
// distance map with the first peer's peak_local_max make the second ratio.
// Reported: the wall time of each path and of its parts, the peers', the
// ratios peer / ours (at least 1: ours is as fast), the counts, how many
// of them lie within 3 voxels of a ball's centre and the F1 score at that
// reach, whether both paths found the very same points, and the ITK
// field's largest value (about the balls' radius, a check that it
// measured them).
//
// Needs a GL context (Xvfb and Mesa's llvmpipe): the tiles' voxels live in
// textures, as a node's do when a count starts. It measures the CPU passes,
// the path the counter takes on a software rasteriser (AutoCountPath), and
// refuses a context whose renderer would take the compute passes. Release build only (see
// bench/CMakeLists.txt); never run by CI.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchtemp.h"
#include "foundation/voxels/autoannotation/autocounting/autocounttiling.h"
#include "foundation/voxels/imageprocessing/autocount/ballvolume.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/autocountpath.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/smoothingsourcereader.h"
#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "foundation/voxels/imageprocessing/autocount/tiledistancefield.h"
#include "foundation/voxels/imageprocessing/autocount/tilepeaks.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "misc/systemqueries.h"
#include "support/glcontext.h"
#include "support/pythonoutput.h"
#include "taskmanager/taskmanager.h"

namespace {

// The counting tests' balls and settings: radius 6, 16 voxels apart,
// threshold 0.3, a kernel of 5 voxels.
constexpr float kCountBenchRadius = 6.0f;
constexpr float kCountBenchThreshold = 0.3f;
constexpr float kCountBenchKernel = 5.0f;
// 800 balls in 512 x 512 x 256 voxels.
constexpr double kCountBenchBallsPerVoxel = 800.0 / (512.0 * 512.0 * 256.0);
// Tiles of at most this side, as the counter cuts a region of blocks this size.
constexpr int kCountBenchTileSide = AutoCountTiling::kMaxTileSide;
// Matched when within this many voxels of a ball's centre.
constexpr double kCountBenchReach = 3.0;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

testing_support::BallVolume MakeCountBenchBalls(const glm::ivec3& size) {
  testing_support::BallLayout layout;
  layout.count = int(kCountBenchBallsPerVoxel * double(size.x) * size.y * size.z + 0.5);
  layout.radius = kCountBenchRadius;
  layout.propose = [size](std::mt19937& random) {
    std::uniform_real_distribution<float> along(0.0f, 1.0f);
    return glm::vec3(9.0f) + glm::vec3(along(random), along(random), along(random)) * (glm::vec3(size) - 18.0f);
  };
  return testing_support::MakeBallVolume(size, layout);
}

// One tile as the passes see it: its voxels resident in a texture (as a
// node's are when the count starts) and its centre in the volume's world
// space (centred on the origin, one unit a voxel).
struct CountBenchTile {
  std::unique_ptr<VolumeTexture> texture;
  glm::ivec3 size{0};
  glm::vec3 centre{0.0f};
};

std::vector<CountBenchTile> UploadTiles(const Raster& volume) {
  const glm::ivec3 size = volume.GetSize();
  AutoCountTiling::Geometry geometry;
  geometry.blockSize = glm::ivec3(kCountBenchTileSide);
  geometry.dimensions = glm::vec3(size);
  const AutoCountTiling tiling(geometry);
  std::vector<CountBenchTile> tiles;
  for (const AutoCountTiling::Tile& tile : tiling.SplitIntoTiles(-glm::vec3(size) * 0.5f, glm::vec3(size) * 0.5f)) {
    const glm::ivec3 extent = tile.end - tile.start;
    Raster voxels = Raster::ConstructEmpty(Raster::R8, extent);
    for (int z = 0; z < extent.z; ++z)
      for (int y = 0; y < extent.y; ++y)
        std::copy_n(volume.GetScanLinePtr(tile.start.y + y, tile.start.z + z) + tile.start.x, extent.x,
                    voxels.GetScanLinePtr(y, z));
    CountBenchTile uploaded{std::make_unique<VolumeTexture>(), extent, tile.Centre()};
    uploaded.texture->Upload(std::move(voxels));
    tiles.push_back(std::move(uploaded));
  }
  return tiles;
}

// The counter's per-tile work for one count.
class CountBenchWork {
 public:
  CountBenchWork()
      : m_climber(glm::vec3(1.0f), glm::vec3(kCountBenchKernel), 1),
        m_tile(glm::vec3(1.0f), glm::vec3(kCountBenchKernel), kCountBenchThreshold, m_climber) {
    m_climber.SetKernelSize(int32_t(kCountBenchKernel));
  }

  // Render thread: the voxels the tile's smoothing reads.
  TileSmoothing::Source Read(const CountBenchTile& tile) const {
    return SmoothingSourceReader::Read(*tile.texture, 0, glm::ivec3(0), tile.size, m_tile.KernelSize(glm::vec3(1.0f)));
  }
  std::vector<glm::vec3> Find(const CountBenchTile& tile, const TileSmoothing::Source& source, TaskManager& tasks,
                              int helpers) const {
    return m_tile.Find(source, glm::ivec3(0), tile.size, glm::vec3(1.0f), tile.centre, &tasks, helpers);
  }
  PeakClimber& Climber() { return m_climber; }

 private:
  PeakClimber m_climber;
  TilePeaks m_tile;
};

struct CountBenchResult {
  double wholeSeconds = 0.0;
  double readSeconds = 0.0;   // the render-thread read-backs, summed
  double tileSeconds = 0.0;   // the tiles' smoothing, field and climb, summed
  double mergeSeconds = 0.0;
  std::vector<glm::vec3> points;  // voxel coordinates
};

std::vector<glm::vec3> InCountBenchVoxels(std::vector<glm::vec3> world, const glm::ivec3& size) {
  // A peak sits at its voxel's centre, half a voxel on.
  for (glm::vec3& p : world) p += glm::vec3(size) * 0.5f - 0.5f;
  return world;
}

int CountBenchHelpers(const TaskManager& tasks) { return int(tasks.GetWorkerThreadIds().size()); }

// The background path: reads as render-thread jobs, tiles as worker tasks
// (two at a time, each starting the next when done), one merge by the
// last; the main thread runs the jobs.
CountBenchResult CountInBackground(std::span<const CountBenchTile> tiles, const glm::ivec3& size,
                                   TaskManager& tasks) {
  CountBenchWork work;
  CountBenchResult result;
  std::mutex mutex;
  std::vector<std::vector<glm::vec3>> peaks(tiles.size());
  std::atomic<size_t> next{0}, climbed{0};
  std::atomic<bool> merged{false};
  std::atomic<int64_t> tileNanoseconds{0};
  const int helpers = CountBenchHelpers(tasks);
  const auto started = std::chrono::steady_clock::now();
  std::function<void()> startNext = [&] {
    const size_t index = next++;
    if (index >= tiles.size()) return;
    tasks.RunOnMainThread([&, index] {
      const auto readStarted = std::chrono::steady_clock::now();
      TileSmoothing::Source source = work.Read(tiles[index]);
      result.readSeconds += SecondsSince(readStarted);
      tasks.AddTask([&, index, source = std::move(source)] {
        const auto tileStarted = std::chrono::steady_clock::now();
        std::vector<glm::vec3> found = work.Find(tiles[index], source, tasks, helpers);
        tileNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - tileStarted).count();
        {
          std::lock_guard<std::mutex> lock(mutex);
          peaks[index] = std::move(found);
          if (++climbed == tiles.size()) {
            const auto mergeStarted = std::chrono::steady_clock::now();
            std::vector<glm::vec3> ends;
            for (const std::vector<glm::vec3>& tilePeaks : peaks)
              ends.insert(ends.end(), tilePeaks.begin(), tilePeaks.end());
            result.points = work.Climber().CollectPeaks(ends);
            result.mergeSeconds = SecondsSince(mergeStarted);
            merged = true;
          }
        }
        startNext();
      });
    });
  };
  startNext();
  startNext();
  while (!merged) {
    tasks.Update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.wholeSeconds = SecondsSince(started);
  result.tileSeconds = double(tileNanoseconds) * 1e-9;
  result.points = InCountBenchVoxels(std::move(result.points), size);
  return result;
}

// The synchronous path: every tile read and counted in turn on the calling
// thread, the workers joining in, merged once.
CountBenchResult CountSynchronously(std::span<const CountBenchTile> tiles, const glm::ivec3& size,
                                    TaskManager& tasks) {
  CountBenchWork work;
  CountBenchResult result;
  const int helpers = CountBenchHelpers(tasks);
  std::vector<glm::vec3> ends;
  const auto started = std::chrono::steady_clock::now();
  for (const CountBenchTile& tile : tiles) {
    const auto readStarted = std::chrono::steady_clock::now();
    const TileSmoothing::Source source = work.Read(tile);
    result.readSeconds += SecondsSince(readStarted);
    const auto tileStarted = std::chrono::steady_clock::now();
    const std::vector<glm::vec3> found = work.Find(tile, source, tasks, helpers);
    result.tileSeconds += SecondsSince(tileStarted);
    ends.insert(ends.end(), found.begin(), found.end());
  }
  const auto mergeStarted = std::chrono::steady_clock::now();
  result.points = work.Climber().CollectPeaks(ends);
  result.mergeSeconds = SecondsSince(mergeStarted);
  result.wholeSeconds = SecondsSince(started);
  result.points = InCountBenchVoxels(std::move(result.points), size);
  return result;
}

// The parts of one tile's work on the calling thread and the workers, in
// seconds summed over the tiles: smoothing, distance field, climb.
struct CountBenchParts {
  double smooth = 0.0, field = 0.0, climb = 0.0;
};

CountBenchParts TimeCountBenchParts(std::span<const CountBenchTile> tiles, TaskManager& tasks) {
  CountBenchWork work;
  CountBenchParts parts;
  const int helpers = CountBenchHelpers(tasks);
  const TileSmoothing smoothing(TileSmoothing::KernelSize(glm::vec3(kCountBenchKernel), glm::vec3(1.0f)),
                                kCountBenchThreshold);
  const TileDistanceField distance(glm::vec3(1.0f), kCountBenchThreshold);
  for (const CountBenchTile& tile : tiles) {
    const TileSmoothing::Source source = work.Read(tile);
    auto started = std::chrono::steady_clock::now();
    Raster field = smoothing.Apply(source, glm::ivec3(0), tile.size, &tasks, helpers);
    parts.smooth += SecondsSince(started);
    started = std::chrono::steady_clock::now();
    distance.Apply(field, &tasks, helpers);
    parts.field += SecondsSince(started);
    started = std::chrono::steady_clock::now();
    work.Climber().ClimbRaster(field, tile.centre, glm::vec3(1.0f), &tasks, helpers);
    parts.climb += SecondsSince(started);
  }
  return parts;
}

// A peer's figures by name ("smooth", "edt", "peaks", "whole" seconds and
// the ITK peer's "inside_max") and its centres, from one run on the volume.
struct CountBenchPeer {
  double smooth = 0.0, edt = 0.0, peaks = 0.0, whole = 0.0, insideMax = 0.0;
  std::vector<glm::vec3> centres;
};

CountBenchPeer ParseCountBenchPeer(const std::vector<std::string>& lines) {
  CountBenchPeer peer;
  for (const std::string& line : lines) {
    char name[32];
    double value = 0.0;
    glm::vec3 centre(0.0f);
    if (std::sscanf(line.c_str(), "centre %f %f %f", &centre.x, &centre.y, &centre.z) == 3) {
      peer.centres.push_back(centre);
    } else if (std::sscanf(line.c_str(), "%31s %lf", name, &value) == 2) {
      const std::string part = name;
      (part == "smooth"       ? peer.smooth
       : part == "edt"        ? peer.edt
       : part == "peaks"      ? peer.peaks
       : part == "inside_max" ? peer.insideMax
                              : peer.whole) = value;
    }
  }
  return peer;
}

// The SciPy peer's figures, then the ITK peer's, on one copy of the volume.
std::pair<CountBenchPeer, CountBenchPeer> RunCountBenchPeers(const Raster& volume) {
  const std::string path = BenchTempPath("velquor-autocount-bench", "raw");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.GetData()), std::streamsize(volume.GetLength()));
  const glm::ivec3 size = volume.GetSize();
  char arguments[160];
  std::snprintf(arguments, sizeof(arguments), " %s %d %d %d %g %d", path.c_str(), size.x, size.y, size.z,
                kCountBenchThreshold, int(kCountBenchKernel));
  const CountBenchPeer scipy = ParseCountBenchPeer(
      testing_support::CommandOutputLines(std::string("/usr/bin/python3 ") + VELQUOR_AUTOCOUNT_COMPARE + arguments));
  const CountBenchPeer itk =
      ParseCountBenchPeer(testing_support::CommandOutputLines(std::string(VELQUOR_AUTOCOUNT_ITK_PEER) + arguments));
  std::remove(path.c_str());
  return {scipy, itk};
}

testing_support::HiddenGLContext& CountBenchContext() {
  static auto* context = new testing_support::HiddenGLContext;
  return *context;
}

void ReportMatches(benchmark::State& state, const std::string& prefix, const std::vector<glm::vec3>& found,
                   const std::vector<glm::vec3>& truth) {
  state.counters[prefix + "_count"] = double(found.size());
  state.counters[prefix + "_near_ball"] = double(testing_support::CountPointsNear(found, truth, kCountBenchReach));
  state.counters[prefix + "_f1"] = testing_support::CountF1(found, truth, kCountBenchReach);
}

void BM_AutoCount(benchmark::State& state) {
  if (!CountBenchContext().Valid()) return state.SkipWithError("no GL context (run under Xvfb)");
  if (AutoCountPath::ForCurrentContext() != AutoCountPath::Kind::kCpuPasses)
    return state.SkipWithError("the renderer takes the compute passes; run under a software rasteriser "
                               "(LIBGL_ALWAYS_SOFTWARE=1) to measure the CPU passes");
  const glm::ivec3 size(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  const testing_support::BallVolume volume = MakeCountBenchBalls(size);
  const std::vector<CountBenchTile> tiles = UploadTiles(volume.raster);
  TaskManager tasks;
  // As the engine's pools: one worker per usable processor but one, the
  // calling thread taking the last.
  tasks.Start(TaskManager::DefaultWorkerCount(GetUsableProcessorCount()));
  // A first count of one tile on each path warms the allocator and the
  // driver's read-back; its figures are not kept.
  CountInBackground(std::span(tiles).first(1), size, tasks);
  CountSynchronously(std::span(tiles).first(1), size, tasks);
  CountBenchResult background, synchronous;
  CountBenchParts parts;
  for (auto _ : state) {
    background = CountInBackground(tiles, size, tasks);
    synchronous = CountSynchronously(tiles, size, tasks);
    parts = TimeCountBenchParts(tiles, tasks);
  }
  tasks.Stop();
  const auto [peer, itk] = RunCountBenchPeers(volume.raster);
  if (peer.centres.empty()) return state.SkipWithError("autocount_compare.py printed nothing (python3-skimage?)");
  if (itk.insideMax <= 0.0) return state.SkipWithError("velquor_autocount_itk_peer printed no distance field");
  const std::pair<const char*, double> figures[] = {
      {"tiles", double(tiles.size())},
      {"balls", double(volume.centres.size())},
      {"bg_whole_s", background.wholeSeconds},
      {"bg_read_s", background.readSeconds},
      {"bg_tiles_s", background.tileSeconds},
      {"bg_merge_s", background.mergeSeconds},
      {"bg_ns_per_voxel", background.wholeSeconds * 1e9 / (double(size.x) * size.y * size.z)},
      {"sync_whole_s", synchronous.wholeSeconds},
      {"sync_read_s", synchronous.readSeconds},
      {"sync_tiles_s", synchronous.tileSeconds},
      {"sync_merge_s", synchronous.mergeSeconds},
      {"paths_equal", background.points == synchronous.points ? 1.0 : 0.0},
      {"part_smooth_s", parts.smooth},
      {"part_field_s", parts.field},
      {"part_climb_s", parts.climb},
      {"peer_smooth_s", peer.smooth},
      {"peer_edt_s", peer.edt},
      {"peer_peaks_s", peer.peaks},
      {"peer_whole_s", peer.whole},
      {"ratio_peer_bg", peer.whole / background.wholeSeconds},
      {"ratio_peer_sync", peer.whole / synchronous.wholeSeconds},
      {"itk_smooth_s", itk.smooth},
      {"itk_edt_s", itk.edt},
      {"itk_inside_max", itk.insideMax},
      {"ratio_itk_bg", (itk.smooth + itk.edt + peer.peaks) / background.wholeSeconds},
  };
  for (const auto& [name, value] : figures) state.counters[name] = value;
  ReportMatches(state, "bg", background.points, volume.centres);
  ReportMatches(state, "sync", synchronous.points, volume.centres);
  ReportMatches(state, "peer", peer.centres, volume.centres);
}
// One 256^3 tile, then the whole 512 x 512 x 256 volume (four tiles).
BENCHMARK(BM_AutoCount)
    ->Args({256, 256, 256})
    ->Args({512, 512, 256})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
