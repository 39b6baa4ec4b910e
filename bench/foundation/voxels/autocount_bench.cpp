// Automatic counting against SciPy and scikit-image in the same run: a
// volume of noisy balls (the counting tests' synthetic volume, 800 balls in
// 512 x 512 x 256, 100 in one 256^3 tile) counted tile by tile the way the
// counter drives its passes, on both of its paths:
// - background: one render-thread job per tile on a task manager (the
//   smoothing and the distance field on the GPU), each handing its field to
//   a worker task (the climb on the CPU); the last climb merges the peaks
//   of every tile once;
// - synchronous: every tile on the calling thread, climbing on the GPU and
//   merging per tile.
// The peer (autocount_compare.py) thresholds, smooths, takes
// scipy.ndimage.distance_transform_edt and skimage.feature.peak_local_max
// of the same array. A second peer (velquor_autocount_itk_peer) runs ITK's
// multi-threaded DiscreteGaussianImageFilter and
// SignedMaurerDistanceMapImageFilter on the same file; its smoothing and
// distance map with the first peer's peak_local_max make the second ratio.
// Reported: the wall time of each path and of its parts, the peers', the
// ratios peer / ours (at least 1: ours is as fast), the counts, how many
// of them lie within 3 voxels of a ball's centre and the F1 score at that
// reach, and the ITK field's
// largest value (about the balls' radius, a check that it measured them).
//
// Needs a GL context (Xvfb and Mesa's llvmpipe) and the data archive's
// compute programs. Release build only (see bench/CMakeLists.txt); never
// run by CI.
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

#include "configsettings/configmanager.h"
#include "foundation/voxels/autoannotation/autocounting/autocounttiling.h"
#include "foundation/voxels/imageprocessing/autocount/ballvolume.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/distancefieldfilter.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/separableconvolutionfilter.h"
#include "foundation/voxels/imageprocessing/autocount/peakclimber.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/dataarchive.h"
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

// The counter's filters for one count.
class CountBenchPasses {
 public:
  explicit CountBenchPasses(const glm::ivec3& volumeSize)
      : m_convolution(glm::vec3(volumeSize), glm::vec3(1.0f), kCountBenchThreshold),
        m_distance(glm::vec3(1.0f), kCountBenchThreshold),
        m_climber(glm::vec3(1.0f), glm::vec3(kCountBenchKernel), 1) {
    m_convolution.SetKernelExtent(glm::vec3(kCountBenchKernel));
    m_convolution.SetChannel(0);
    m_climber.SetKernelSize(int32_t(kCountBenchKernel));
  }

  // Smoothing and distance field of one tile into `output` and the raster returned.
  std::shared_ptr<Raster> Filter(const CountBenchTile& tile, const std::shared_ptr<VolumeTexture>& output) {
    m_convolution.SetRegion(glm::ivec3(0), tile.size, glm::vec3(1.0f));
    m_convolution.SetInputTexture(tile.texture.get());
    output->Create();
    m_convolution.SetOutputTexture(output);
    const auto started = std::chrono::steady_clock::now();
    std::shared_ptr<Raster> field = m_convolution.Apply();
    m_smoothingSeconds += SecondsSince(started);
    m_distance.SetTexture(output);
    m_distance.SetRaster(field);
    m_distance.Apply();
    return field;
  }
  // The smoothing's share of the Filter calls so far.
  double SmoothingSeconds() const { return m_smoothingSeconds; }
  void ReleaseTextures() {
    m_convolution.ReleaseTextures();
    m_distance.ReleaseInputs();
  }
  PeakClimber& Climber() { return m_climber; }

 private:
  SeparableConvolutionFilter m_convolution;
  DistanceFieldFilter m_distance;
  PeakClimber m_climber;
  double m_smoothingSeconds = 0.0;
};

struct CountBenchResult {
  double wholeSeconds = 0.0;
  double gpuSeconds = 0.0;     // the render-thread passes, summed
  double smoothingSeconds = 0.0;  // of which the smoothing
  double climbSeconds = 0.0;   // the climbs, summed over the workers
  double mergeSeconds = 0.0;
  std::vector<glm::vec3> points;  // voxel coordinates
};

std::vector<glm::vec3> InCountBenchVoxels(std::vector<glm::vec3> world, const glm::ivec3& size, float shift) {
  for (glm::vec3& p : world) p += glm::vec3(size) * 0.5f + shift;
  return world;
}

// The background path: GPU passes as render-thread jobs, climbs as worker
// tasks, one merge by the last climb; the main thread runs the jobs.
CountBenchResult CountInBackground(std::span<const CountBenchTile> tiles, const glm::ivec3& size,
                                   TaskManager& tasks) {
  CountBenchPasses passes(size);
  CountBenchResult result;
  std::mutex mutex;
  std::vector<glm::vec3> ends;
  std::atomic<size_t> climbed{0};
  std::atomic<bool> merged{false};
  std::atomic<int64_t> climbNanoseconds{0};
  const auto started = std::chrono::steady_clock::now();
  for (const CountBenchTile& tile : tiles) {
    tasks.RunOnMainThread([&, tilePointer = &tile] {
      const auto gpuStarted = std::chrono::steady_clock::now();
      const std::shared_ptr<Raster> field = passes.Filter(*tilePointer, std::make_shared<VolumeTexture>());
      passes.ReleaseTextures();
      result.gpuSeconds += SecondsSince(gpuStarted);
      tasks.AddTask([&, raster = *field, centre = tilePointer->centre] {
        const auto climbStarted = std::chrono::steady_clock::now();
        const std::vector<glm::vec3> peaks = passes.Climber().ClimbRaster(raster, centre, glm::vec3(1.0f));
        climbNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - climbStarted).count();
        std::lock_guard<std::mutex> lock(mutex);
        ends.insert(ends.end(), peaks.begin(), peaks.end());
        if (++climbed != tiles.size()) return;
        const auto mergeStarted = std::chrono::steady_clock::now();
        result.points = passes.Climber().CollectPeaks(ends);
        result.mergeSeconds = SecondsSince(mergeStarted);
        merged = true;
      });
    });
  }
  while (!merged) {
    tasks.Update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.wholeSeconds = SecondsSince(started);
  result.smoothingSeconds = passes.SmoothingSeconds();
  result.climbSeconds = double(climbNanoseconds) * 1e-9;
  // The CPU positions sit half a voxel further on every axis.
  result.points = InCountBenchVoxels(std::move(result.points), size, -0.5f);
  return result;
}

// The synchronous path: every tile filtered and climbed on the GPU in turn,
// merged per tile.
CountBenchResult CountSynchronously(std::span<const CountBenchTile> tiles, const glm::ivec3& size) {
  CountBenchPasses passes(size);
  PeakClimber climber(glm::vec3(1.0f), glm::vec3(kCountBenchKernel), 0);
  climber.SetKernelSize(int32_t(kCountBenchKernel));
  CountBenchResult result;
  const auto started = std::chrono::steady_clock::now();
  for (const CountBenchTile& tile : tiles) {
    const auto gpuStarted = std::chrono::steady_clock::now();
    auto output = std::make_shared<VolumeTexture>();
    const std::shared_ptr<Raster> field = passes.Filter(tile, output);
    result.gpuSeconds += SecondsSince(gpuStarted);
    const auto climbStarted = std::chrono::steady_clock::now();
    climber.SetInput(output, field, tile.centre, glm::vec3(1.0f));
    const std::vector<glm::vec3> peaks = climber.RunClimberPass();
    result.climbSeconds += SecondsSince(climbStarted);
    result.points.insert(result.points.end(), peaks.begin(), peaks.end());
  }
  result.wholeSeconds = SecondsSince(started);
  result.smoothingSeconds = passes.SmoothingSeconds();
  result.points = InCountBenchVoxels(std::move(result.points), size, 0.0f);
  return result;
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
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/velquor-autocount-bench.raw";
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
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  if (archive == nullptr) return state.SkipWithError("the data archive does not open");
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  ConfigManager::SetIntVariable("autoCountChn", 0);
  const glm::ivec3 size(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  const testing_support::BallVolume volume = MakeCountBenchBalls(size);
  const std::vector<CountBenchTile> tiles = UploadTiles(volume.raster);
  TaskManager tasks;
  tasks.Start(TaskManager::DefaultWorkerCount(std::thread::hardware_concurrency()));
  // A first count of one tile on each path compiles the programs; its
  // figures are not kept.
  CountInBackground(std::span(tiles).first(1), size, tasks);
  CountSynchronously(std::span(tiles).first(1), size);
  CountBenchResult background, synchronous;
  for (auto _ : state) {
    background = CountInBackground(tiles, size, tasks);
    synchronous = CountSynchronously(tiles, size);
  }
  tasks.Stop();
  const auto [peer, itk] = RunCountBenchPeers(volume.raster);
  if (peer.centres.empty()) return state.SkipWithError("autocount_compare.py printed nothing (python3-skimage?)");
  if (itk.insideMax <= 0.0) return state.SkipWithError("velquor_autocount_itk_peer printed no distance field");
  const std::pair<const char*, double> figures[] = {
      {"tiles", double(tiles.size())},
      {"balls", double(volume.centres.size())},
      {"bg_whole_s", background.wholeSeconds},
      {"bg_gpu_s", background.gpuSeconds},
      {"bg_smooth_s", background.smoothingSeconds},
      {"bg_climb_s", background.climbSeconds},
      {"bg_merge_s", background.mergeSeconds},
      {"bg_ns_per_voxel", background.wholeSeconds * 1e9 / (double(size.x) * size.y * size.z)},
      {"sync_whole_s", synchronous.wholeSeconds},
      {"sync_gpu_s", synchronous.gpuSeconds},
      {"sync_smooth_s", synchronous.smoothingSeconds},
      {"sync_climb_s", synchronous.climbSeconds},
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
