// Octree streaming, off screen on the machine's GL (Mesa's software
// rasteriser under Xvfb on the build machines; the machine is shared, so
// note its load next to the numbers):
// - a 1 GiB 16-bit project (64^3 blocks, the lower half of the finest level
//   written, every coarser level complete) streamed along a scripted camera
//   path until the last view settles (no block missing, or nothing more
//   read or uploaded: what is missing then does not fit), with a cold cache
//   and with a warm one: time to settle, blocks missing then and how many
//   of them outrank a resident block (the budget spent on the wrong
//   blocks), the longest update and the longest frame (update, draw list
//   and GL finish: no frame may wait on a block read), MiB uploaded per
//   frame, the longest loader queue;
// - the update time of a steady view against the resident block count (it
//   must stay under 2 ms with 10,000 resident blocks), also when the view
//   wants more blocks than the budget holds;
// - a moving camera over the project with a RAM budget of half its size and
//   a tight video-memory budget: the budgets hold, evictions and re-uploads
//   (churn) per frame, and reads of blocks evicted just before (none wanted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/fakestreamingproject.h"
#include "foundation/voxels/octreedriver/glvideomemoryquery.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/streaming/viewfrustum.h"
#include "projectfileio/blockwriter.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/standardproject.h"
#include "support/glcontext.h"
#include "support/tempfolder.h"

namespace {

using namespace ProjectIO;

constexpr int kBlock = 64;
constexpr int kHeight = 4;
constexpr uint64_t kBlockBytes = uint64_t{kBlock} * kBlock * kBlock * 2;
constexpr double kMiB = 1024.0 * 1024.0;
const OctreeBox kBox{glm::vec3(-0.5f), glm::vec3(0.5f)};

Raster NoisyBlock(int64_t node) {
  Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
  auto* voxels = reinterpret_cast<uint16_t*>(raster.GetData());
  std::mt19937 random(static_cast<unsigned>(node));
  std::normal_distribution<float> noise(0.0f, 6.0f);
  for (uint64_t i = 0; i < uint64_t{kBlock} * kBlock * kBlock; ++i) {
    voxels[i] = static_cast<uint16_t>(std::clamp(300.0f + noise(random), 0.0f, 65535.0f));
  }
  return raster;
}

// Every node of levels 0 to H - 1 and the lower half (z) of level H:
// 2048 finest blocks of 512 KiB, 1 GiB.
struct StreamingFixture {
  testing_support::TempFolder folder;
  boost::filesystem::path path;

  StreamingFixture() : path(folder / "streaming.vqg") {
    Format::FileHeader header;
    header.blockSize = glm::ivec3(kBlock);
    header.frames = 1;
    header.pyramidHeight = kHeight;
    header.channels = 1;
    header.dataType = UINT16;
    BlockWriter writer;
    writer.Create(path, header);
    std::vector<int64_t> nodes;
    const auto finest = static_cast<int64_t>(PyramidNumbering::LevelStart(8, kHeight));
    const auto count = static_cast<int64_t>(PyramidNumbering::NodesPerFrame(8, kHeight));
    for (int64_t node = 0; node < count; ++node) {
      const bool lowerHalf = PyramidNumbering::FullResolutionOffset(8, glm::ivec3(kBlock), kHeight, node).z <
                             (kBlock << kHeight) / 2;
      if (node < finest || lowerHalf) nodes.push_back(node);
    }
    std::vector<std::thread> threads;
    const int workers = static_cast<int>(std::max(2u, std::thread::hardware_concurrency() / 2));
    for (int t = 0; t < workers; ++t) {
      threads.emplace_back([&, t] {
        for (size_t i = t; i < nodes.size(); i += workers) writer.AppendBlock(0, nodes[i], NoisyBlock(nodes[i]));
      });
    }
    for (auto& thread : threads) thread.join();
    writer.Finish();
  }
};

StreamingFixture& Shared() {
  static StreamingFixture* fixture = new StreamingFixture;
  return *fixture;
}

testing_support::HiddenGLContext& Context() {
  static auto* context = new testing_support::HiddenGLContext;
  return *context;
}

OctreeViewInput ViewFrom(const glm::vec3& head) {
  OctreeViewInput view;
  view.headPosition = head;
  view.headTransform = glm::inverse(glm::lookAt(head, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
  view.projection = glm::perspective(1.5707964f, 16.0f / 9.0f, 0.007f, 100.0f);
  view.boundingBox = kBox;
  return view;
}

// An orbit closing in on the volume.
glm::vec3 PathPoint(int frame, int frames) {
  const float t = static_cast<float>(frame) / static_cast<float>(frames);
  return glm::vec3(std::cos(6.2831853f * t), std::sin(6.2831853f * t), 0.2f) * (1.6f - 0.9f * t);
}

struct Run {
  double seconds = 0.0;
  double longestUpdateMs = 0.0;
  double longestFrameMs = 0.0;
  double longestFrameWithoutUploadsMs = 0.0;  // what a wait on a read would show in
  std::vector<double> frameMs;  // every frame's, for the percentile (the machine is shared)
  uint64_t uploadedBytes = 0;
  int missingAtEnd = 0;
  int64_t missingOutranking = 0;
  double peakUploadMiB = 0.0;
  int64_t longestQueue = 0;
  int64_t frames = 0;
  int64_t evictions = 0;
  int64_t reuploads = 0;
  int64_t rereadsOfEvicted = 0;
  uint64_t peakResidentBytes = 0;
  uint64_t gpuBudget = 0;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The frame's streaming half: the update, the draw list the drawing walks,
// and the GPU finishing the uploads.
void Frame(OctreeDriver& driver, const glm::vec3& head, Run& run) {
  const auto start = std::chrono::steady_clock::now();
  driver.Update(ViewFrom(head));
  run.longestUpdateMs = std::max(run.longestUpdateMs, MillisecondsSince(start));
  driver.BuildDrawList();
  glFinish();
  const double frameMs = MillisecondsSince(start);
  run.longestFrameMs = std::max(run.longestFrameMs, frameMs);
  run.frameMs.push_back(frameMs);
  const OctreeStreamingStats& stats = driver.GetStats();
  if (stats.uploads == 0) run.longestFrameWithoutUploadsMs = std::max(run.longestFrameWithoutUploadsMs, frameMs);
  run.uploadedBytes += stats.uploadedBytes;
  run.peakUploadMiB = std::max(run.peakUploadMiB, static_cast<double>(stats.uploadedBytes) / kMiB);
  run.longestQueue = std::max(run.longestQueue, stats.requestsInFlight);
  run.peakResidentBytes =
      std::max(run.peakResidentBytes, static_cast<uint64_t>(stats.residentBlocks) * kBlockBytes);
  run.gpuBudget = stats.gpuBudgetBytes;
  run.evictions += stats.evictions;
  run.reuploads = stats.reuploads;
  run.rereadsOfEvicted = stats.rereadsOfEvicted;
  ++run.frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

// Nothing missing, or nothing read or uploaded any more: the blocks still
// missing wait for room.
bool Settled(const OctreeDriver& driver) {
  const OctreeStreamingStats& stats = driver.GetStats();
  return stats.missingBlocks == 0 || (stats.requestsInFlight == 0 && stats.uploads == 0);
}

// How a block ranks for the budget, best first: whether the box it refines
// (its parent's) meets the view, the head's distance to that box, its level.
std::tuple<bool, float, int> Rank(const OctreeTree& tree, const ViewFrustum& frustum, const glm::vec3& head,
                                  int64_t node) {
  const OctreeBox box = tree.NodeBox(kBox, node == 0 ? 0 : tree.Parent(node));
  const float distance = glm::length(glm::max(glm::max(box.min - head, head - box.max), glm::vec3(0.0f)));
  return {!frustum.Intersects(box), distance, tree.LevelOf(node)};
}

// Missing blocks of the settled view that rank above some resident block.
int64_t MissingOutrankingResident(const OctreeDriver& driver, const glm::vec3& head) {
  const OctreeViewInput view = ViewFrom(head);
  const ViewFrustum frustum = ViewFrustum::FromMatrix(view.projection * glm::inverse(view.headTransform));
  const OctreeTree& tree = driver.GetTree();
  std::tuple<bool, float, int> lowestResident{false, 0.0f, 0};
  for (int64_t node = 1; node < tree.GetNodeCount(); ++node) {
    if (driver.GetNodeByID(node)->IsValid()) {
      lowestResident = std::max(lowestResident, Rank(tree, frustum, head, node));
    }
  }
  int64_t outranking = 0;
  for (const OctreeDriver::BlockRequest& request : driver.GetRequests()) {
    const bool stillMissing = !driver.GetNodeByID(request.node)->IsValid();
    if (stillMissing && Rank(tree, frustum, head, request.node) < lowestResident) ++outranking;
  }
  return outranking;
}

Run StreamPath(StandardProject* impl, int frames, bool settle) {
  GLVideoMemoryQuery memory;
  OctreeDriver driver;
  driver.Init(Project(std::shared_ptr<IProjectImpl>(impl, [](IProjectImpl*) {})), kBox, &memory);
  driver.SetPixelsPerRadian(1222.0f);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) Frame(driver, PathPoint(frame, frames), run);
  while (settle && !Settled(driver) && run.frames < frames + 5000) {
    Frame(driver, PathPoint(frames, frames), run);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.missingAtEnd = driver.GetCountOfMissingBlock();
  run.missingOutranking = MissingOutrankingResident(driver, PathPoint(frames, frames));
  return run;
}

double Percentile99(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t index = values.size() * 99 / 100;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
  return values[index];
}

void Report(benchmark::State& state, const Run& run) {
  state.counters["seconds"] = run.seconds;
  state.counters["frames"] = static_cast<double>(run.frames);
  state.counters["longest_update_ms"] = run.longestUpdateMs;
  state.counters["longest_frame_ms"] = run.longestFrameMs;
  state.counters["longest_frame_without_uploads_ms"] = run.longestFrameWithoutUploadsMs;
  state.counters["p99_frame_ms"] = Percentile99(run.frameMs);
  state.counters["mean_upload_MiB"] = static_cast<double>(run.uploadedBytes) / kMiB / run.frames;
  state.counters["missing_at_end"] = run.missingAtEnd;
  state.counters["missing_outranking_resident"] = static_cast<double>(run.missingOutranking);
  state.counters["peak_upload_MiB"] = run.peakUploadMiB;
  state.counters["longest_queue"] = static_cast<double>(run.longestQueue);
  state.counters["evictions_per_frame"] = static_cast<double>(run.evictions) / run.frames;
  state.counters["reuploads"] = static_cast<double>(run.reuploads);
  state.counters["rereads_of_evicted"] = static_cast<double>(run.rereadsOfEvicted);
  state.counters["peak_resident_MiB"] = static_cast<double>(run.peakResidentBytes) / kMiB;
  state.counters["gpu_budget_MiB"] = static_cast<double>(run.gpuBudget) / kMiB;
}

// False (the benchmark skipped) without a GL context.
bool Prepare(benchmark::State& state, int gpuMegabytes) {
  if (!Context().Valid()) {
    state.SkipWithError("no GL context");
    return false;
  }
  ConfigManager::SetIntVariable("maxLevel", 0);
  ConfigManager::SetFloatVariable("blockStop", 1.0f);
  ConfigManager::SetIntVariable("maxUploadMBPerUpdate", 128);
  ConfigManager::SetIntVariable("streamingLoaderSlots", 64);
  ConfigManager::SetIntVariable("gpuMemoryBudgetMB", gpuMegabytes);
  ConfigManager::SetBoolVariable("interpolateVoxels", true);
  return true;
}

// Cold (arg 0): a fresh project per run. Warm (arg 1): its cache filled by
// a first run. The second argument is the video memory in MiB: the last
// view wants more than 1024 (80 % of it) holds, all of it fits in 2048.
void BM_StreamPathUntilComplete(benchmark::State& state) {
  StreamingFixture& fixture = Shared();
  if (!Prepare(state, static_cast<int>(state.range(1)))) return;
  Run run;
  for (auto _ : state) {
    StandardProject project;
    project.Open(fixture.path, DBAccessor());
    project.SetCacheSize(uint64_t{2} << 30);
    if (state.range(0) == 1) StreamPath(&project, 120, true);
    run = StreamPath(&project, 120, true);
  }
  Report(state, run);
}
BENCHMARK(BM_StreamPathUntilComplete)
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Args({0, 2048})
    ->Args({1, 2048})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// A steady view: only the traversal once every block of the view that fits
// is resident. Arguments: the depth limit ("maxLevel"), the width of the
// ROI, a slab across x, in 32nds of the volume (0: none), which give about
// 4,700, 10,700 and 37,400 resident blocks, and the video memory in MiB:
// 1 holds about 13,000 of the 64-byte blocks, so the view of 37,400 keeps
// ranking the blocks it cannot have against the resident ones every update.
void BM_SteadyUpdate(benchmark::State& state) {
  if (!Prepare(state, static_cast<int>(state.range(2)))) return;
  ConfigManager::SetIntVariable("maxLevel", static_cast<int>(state.range(0)));
  testing_support::FakeStreamingProject* fake =
      new testing_support::FakeStreamingProject(testing_support::FakeStreamingProject::Layout(8, 5, 4));
  std::shared_ptr<IProjectImpl> impl(fake);
  const auto nodes = static_cast<int64_t>(PyramidNumbering::NodesPerFrame(8, 5));
  for (int64_t node = 0; node < nodes; ++node) fake->Cache(node);
  GLVideoMemoryQuery memory;
  OctreeDriver driver;
  driver.Init(Project(impl), kBox, &memory);
  driver.SetPixelsPerRadian(1e9f);
  const OctreeViewInput view = ViewFrom(glm::vec3(0.0f, -2.0f, 0.0f));
  const float roiWidth = static_cast<float>(state.range(1)) / 32.0f;
  auto update = [&] {
    if (roiWidth > 0.0f) driver.SetRoi(kBox.min, glm::vec3(kBox.min.x + roiWidth, kBox.max.y, kBox.max.z));
    driver.Update(view);
  };
  ConfigManager::SetIntVariable("maxUploadMBPerUpdate", 100000);
  for (int i = 0; i < 20 && (i == 0 || driver.GetCountOfMissingBlock() > 0); ++i) update();
  for (auto _ : state) update();
  state.counters["resident"] = static_cast<double>(driver.GetResidentBlockCount());
  state.counters["missing"] = static_cast<double>(driver.GetCountOfMissingBlock());
}
BENCHMARK(BM_SteadyUpdate)
    ->Args({5, 0, 1024})
    ->Args({6, 9, 1024})
    ->Args({6, 0, 1024})
    ->Args({6, 0, 1})
    ->Unit(benchmark::kMillisecond);

// RAM budget half the project, video memory 256 MiB: a camera orbiting
// twice keeps both budgets; churn is evictions and re-uploads per frame.
void BM_MovingCameraUnderTightBudgets(benchmark::State& state) {
  StreamingFixture& fixture = Shared();
  if (!Prepare(state, 256)) return;
  Run run;
  for (auto _ : state) {
    StandardProject project;
    project.Open(fixture.path, DBAccessor());
    project.SetCacheSize(uint64_t{640} << 20);
    run = StreamPath(&project, 480, false);
    state.counters["ram_limit_kept"] = project.GetCacheSize() <= project.GetMaxCacheSize() ? 1 : 0;
  }
  Report(state, run);
}
BENCHMARK(BM_MovingCameraUnderTightBudgets)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
