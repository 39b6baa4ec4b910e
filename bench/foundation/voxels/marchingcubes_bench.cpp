// Mask-to-mesh extraction and simplification against their peers in the
// same run (marchingcubes_compare.py).
//
// Extraction: the walk and the weld of our marching cubes, on one thread
// over the whole volume and on every core over rasters of 128^3 (each
// extended by its one-voxel layer from the forward neighbours, as the mesh
// manager cuts them; the library cuts their walks into slabs when they are
// few for the cores), against vtkDiscreteMarchingCubes and scikit-image's
// marching_cubes (one thread) and vtkDiscreteFlyingEdges3D (every core) on
// the same volume. Volumes: a ball of radius 200 per 512^3, 2000 random
// balls per 512^3 (both scaled by size), a dense mask of smooth noise
// above its 80% quantile (tests/support/densenoise.h: many components, a
// fifth of the volume inside), and 16 labels (a ball cut into the cells
// of 16 random seeds, 16-bit). On every core each extraction runs with
// two welds, in turn: with the components, and with the vertices' normals
// instead (the output VTK's flying edges gives by default). Reported: seconds of each side, the ratios
// peer / ours (above 1: ours is faster), triangles, the growth from
// 256^3 to 512^3, both processes' peak RSS and our page faults in the
// walk and the weld on every core. Each side runs each
// extraction three times in its process and reports the median run.
//
// Simplification: the ball's welded mesh reduced to a third of its
// triangles by ours, by Open3D's simplify_quadric_decimation and VTK's
// vtkQuadricDecimation (in the script) and by meshoptimizer's
// meshopt_simplify (here), with the mean |r - R| of each output; then ours
// alone on balls of 0.25, 1 and 4 M triangles for its growth.
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>
#include <meshoptimizer.h>

#include "benchtemp.h"
#include "peakrss.h"
#include "taskmanager/assemblythreads.h"
#include "foundation/voxels/marchingcubes/extractedmesh.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/meshsimplifier.h"
#include "foundation/voxels/marchingcubes/rasterresultstore.h"
#include "support/densenoise.h"
#include "support/pythonoutput.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int kBenchRasterSize = 128;
constexpr int kLabelCount = 16;
constexpr float kBallRadiusPer512 = 200.0f;

// A cubic volume, x fastest: bytes of 1 inside (one surface) or 16-bit
// labels (kLabelCount surfaces).
struct BenchVolume {
  int size = 0;
  int bytesPerVoxel = 1;
  std::vector<uint8_t> bytes;
  size_t Index(int x, int y, int z) const { return (size_t(z) * size + y) * size + x; }
  bool Labelled() const { return bytesPerVoxel == 2; }
};

BenchVolume EmptyVolume(int size, int bytesPerVoxel) {
  return {size, bytesPerVoxel, std::vector<uint8_t>(size_t(size) * size * size * bytesPerVoxel)};
}

float BallRadius(int size) { return kBallRadiusPer512 * float(size) / 512.0f; }
glm::vec3 VolumeCentre(int size) { return glm::vec3(0.5f * float(size)); }

// The cores this process may run on (a taskset narrows them), so that
// ours and the peers use as many threads as there are cores to run them.
int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return int(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, CPU_COUNT(&set));
}

// Calls `inside(x, y, z)` for every voxel and sets the ones it returns a
// nonzero value for, on every core.
void FillVolume(BenchVolume& volume, const std::function<uint16_t(int, int, int)>& value) {
  const int cores = AvailableCores();
  std::atomic<int> nextSlice{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < cores; ++t) {
    workers.emplace_back([&] {
      for (int z = nextSlice++; z < volume.size; z = nextSlice++)
        for (int y = 0; y < volume.size; ++y)
          for (int x = 0; x < volume.size; ++x) {
            const uint16_t v = value(x, y, z);
            std::memcpy(&volume.bytes[volume.Index(x, y, z) * volume.bytesPerVoxel], &v, size_t(volume.bytesPerVoxel));
          }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

BenchVolume MakeBall(int size) {
  BenchVolume volume = EmptyVolume(size, 1);
  const float radius = BallRadius(size);
  const glm::vec3 centre = VolumeCentre(size);
  FillVolume(volume, [&](int x, int y, int z) {
    return uint16_t(glm::length(glm::vec3(x, y, z) - centre) <= radius);
  });
  return volume;
}

// Balls of radius 2 to 8 that keep clear of the faces.
BenchVolume MakeBlobs(int size) {
  BenchVolume volume = EmptyVolume(size, 1);
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> centre(10.0f, float(size) - 10.0f);
  std::uniform_real_distribution<float> radius(2.0f, 8.0f);
  const int count = std::max(1, int(2000.0 * std::pow(size / 512.0, 3)));
  for (int i = 0; i < count; ++i) {
    const glm::vec3 c(centre(random), centre(random), centre(random));
    const float r = radius(random);
    const glm::ivec3 low = glm::max(glm::ivec3(c - r), glm::ivec3(0));
    const glm::ivec3 high = glm::min(glm::ivec3(c + r) + 1, glm::ivec3(size - 1));
    for (int z = low.z; z <= high.z; ++z)
      for (int y = low.y; y <= high.y; ++y)
        for (int x = low.x; x <= high.x; ++x)
          if (glm::length(glm::vec3(x, y, z) - c) <= r) volume.bytes[volume.Index(x, y, z)] = 1;
  }
  return volume;
}

// The ball of MakeBall cut into the cells of kLabelCount random seeds: each
// voxel inside takes the label (1 to 16) of its nearest seed, so labels
// meet along shared faces as in an atlas.
BenchVolume MakeLabels(int size) {
  BenchVolume volume = EmptyVolume(size, 2);
  std::mt19937 random(4096);
  const float radius = BallRadius(size);
  const glm::vec3 centre = VolumeCentre(size);
  std::uniform_real_distribution<float> offset(-radius, radius);
  std::vector<glm::vec3> seeds;
  while (int(seeds.size()) < kLabelCount) {
    const glm::vec3 seed = centre + glm::vec3(offset(random), offset(random), offset(random));
    if (glm::length(seed - centre) <= radius) seeds.push_back(seed);
  }
  FillVolume(volume, [&](int x, int y, int z) {
    const glm::vec3 p(x, y, z);
    if (glm::length(p - centre) > radius) return uint16_t(0);
    int nearest = 0;
    for (int s = 1; s < kLabelCount; ++s)
      if (glm::length(p - seeds[s]) < glm::length(p - seeds[nearest])) nearest = s;
    return uint16_t(nearest + 1);
  });
  return volume;
}

// The raster of [origin, origin + extent) of the volume, in R8 or R16.
Raster CutRaster(const BenchVolume& volume, const glm::ivec3& origin, const glm::ivec3& extent) {
  Raster raster = Raster::ConstructEmpty(volume.Labelled() ? Raster::R16 : Raster::R8, extent);
  for (int z = 0; z < extent.z; ++z)
    for (int y = 0; y < extent.y; ++y)
      std::memcpy(raster.GetScanLinePtr(y, z),
                  &volume.bytes[volume.Index(origin.x, origin.y + y, origin.z + z) * volume.bytesPerVoxel],
                  size_t(extent.x) * volume.bytesPerVoxel);
  return raster;
}

struct CutPiece {
  Raster raster;
  glm::ivec3 origin;
};

// The origins of the rasters of 128^3 that cover a volume of `size`^3.
std::vector<glm::ivec3> PieceOrigins(int size) {
  std::vector<glm::ivec3> origins;
  for (int z = 0; z < size; z += kBenchRasterSize)
    for (int y = 0; y < size; y += kBenchRasterSize)
      for (int x = 0; x < size; x += kBenchRasterSize) origins.emplace_back(x, y, z);
  return origins;
}

// The extent of the raster at `origin`, with the upper layer of its forward
// neighbours.
glm::ivec3 PieceExtent(const glm::ivec3& origin, int size) {
  return glm::min(glm::ivec3(kBenchRasterSize + 1), glm::ivec3(size) - origin);
}

std::vector<CutPiece> CutPieces(const BenchVolume& volume) {
  std::vector<CutPiece> pieces;
  for (const glm::ivec3& origin : PieceOrigins(volume.size))
    pieces.push_back({CutRaster(volume, origin, PieceExtent(origin, volume.size)), origin});
  return pieces;
}

std::vector<uint16_t> AllLabels() {
  std::vector<uint16_t> labels;
  for (int label = 1; label <= kLabelCount; ++label) labels.push_back(uint16_t(label));
  return labels;
}

// The process's task pool, which the assembly spreads its steps over, with
// a worker a core but one: the thread waiting for a step takes parts too,
// so ours runs as many threads as the peers are given.
void SizeTaskPoolToCores() {
  static std::once_flag sized;
  std::call_once(sized, [] { TaskManager::GetInstance().Start(std::max(1, AvailableCores() - 1)); });
}

// Runs `job(i)` for i in [0, count) on `threads` threads, the calling one
// and workers of the task pool, as the mesh manager runs rasters on its pool.
void RunOnThreads(size_t count, int threads, const std::function<void(size_t)>& job) {
  SizeTaskPoolToCores();
  AssemblyThreads::Run(count, size_t(threads), job);
}

// Every cube of the piece's raster.
RasterWalk PieceWalk(const CutPiece& piece) {
  const glm::ivec3 extent = piece.raster.GetSize();
  return {&piece.raster, ExtractionRegion{0, 0, 0, extent.x - 1, extent.y - 1, extent.z - 1}, piece.origin};
}

// Walks the pieces on `threads` threads as the library spreads a run's
// rasters (each cut into slabs of cube layers when they are few for the
// threads).
void WalkPieces(const std::vector<CutPiece>& pieces, bool labelled, int size, int threads, RasterResultStore& store) {
  SizeTaskPoolToCores();
  std::vector<RasterWalk> walks;
  for (const CutPiece& piece : pieces) walks.push_back(PieceWalk(piece));
  if (labelled) {
    MarchingCubes::ExtractSurfacesPerLabel(walks, AllLabels(), glm::ivec3(size), store, false, size_t(threads));
  } else {
    MarchingCubes::ExtractSurfaces(walks, glm::ivec3(size), store, 0, size_t(threads));
  }
}

struct ExtractionSeconds {
  double walk = 0.0;
  double weld = 0.0;
  // The process's page faults during each (first touches of memory).
  double walkFaults = 0.0;
  double weldFaults = 0.0;
  double Total() const { return walk + weld; }
};

double PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_minflt + usage.ru_majflt);
}

// Extractions a side runs in its process, their outputs released between
// runs; the run of median total is reported, so a first run meeting fresh
// memory counts as one among them, as the script does with the peers.
constexpr int kExtractionRuns = 3;

// What each weld makes besides the mesh: its components, or the vertices'
// normals (as VTK's flying edges gives them by default, and as the mesh
// manager welds a surface to draw).
enum class WeldWith { kComponents, kNormals };

// Walks the pieces on `threads` threads, then welds every surface with
// `with` (the labels on the same threads, each weld on up to as many).
// The meshes outlive the clock, as the peers' outputs do theirs: releasing
// them is not part of the extraction.
ExtractionSeconds ExtractAndWeld(const std::vector<CutPiece>& pieces, bool labelled, int size, int threads,
                                 WeldWith with, uint64_t& triangles) {
  RasterResultStore store;
  store.Reset(labelled);
  const double faultsBefore = PageFaults();
  const auto started = std::chrono::steady_clock::now();
  WalkPieces(pieces, labelled, size, threads, store);
  const auto walked = std::chrono::steady_clock::now();
  const double faultsWalked = PageFaults();
  const int surfaces = labelled ? kLabelCount : 1;
  std::vector<std::shared_ptr<ExtractedMesh>> meshes(static_cast<size_t>(surfaces));
  RunOnThreads(size_t(surfaces), threads, [&](size_t s) {
    const uint16_t label = uint16_t(s + 1);
    meshes[s] = with == WeldWith::kComponents
                    ? MarchingCubes::MergeRasterResults(store, 1, label, size_t(threads))
                    : MarchingCubes::MergeRasterResultsWithNormals(store, 0, label, size_t(threads));
  });
  const auto welded = std::chrono::steady_clock::now();
  const double faultsWelded = PageFaults();
  triangles = 0;
  for (const auto& mesh : meshes) triangles += mesh->triangleCount;
  return {std::chrono::duration<double>(walked - started).count(),
          std::chrono::duration<double>(welded - walked).count(), faultsWalked - faultsBefore,
          faultsWelded - faultsWalked};
}

// The run of median total of each weld of `withs`, their runs taken in
// turn, so that none of them meets the process's first, freshest memory
// more often than the others.
std::vector<ExtractionSeconds> MedianExtractions(const std::vector<CutPiece>& pieces, bool labelled, int size,
                                                 int threads, const std::vector<WeldWith>& withs,
                                                 uint64_t& triangles) {
  std::vector<std::vector<ExtractionSeconds>> runs(withs.size());
  for (int run = 0; run < kExtractionRuns; ++run) {
    for (size_t w = 0; w < withs.size(); ++w) {
      runs[w].push_back(ExtractAndWeld(pieces, labelled, size, threads, withs[w], triangles));
    }
  }
  std::vector<ExtractionSeconds> medians;
  for (auto& kind : runs) {
    std::sort(kind.begin(), kind.end(),
              [](const ExtractionSeconds& a, const ExtractionSeconds& b) { return a.Total() < b.Total(); });
    medians.push_back(kind[kind.size() / 2]);
  }
  return medians;
}

// One "NAME SECONDS VALUE" line of the script.
struct PeerLine {
  double seconds = 0.0;
  double value = 0.0;
};

std::map<std::string, PeerLine> RunScript(const std::string& arguments) {
  std::map<std::string, PeerLine> peers;
  for (const std::string& line : testing_support::CommandOutputLines(std::string("/usr/bin/python3 ") +
                                                                     VELQUOR_MARCHING_CUBES_COMPARE + " " + arguments)) {
    char name[64];
    PeerLine parsed;
    if (std::sscanf(line.c_str(), "%63s %lf %lf", name, &parsed.seconds, &parsed.value) == 3) peers[name] = parsed;
  }
  return peers;
}

std::map<std::string, PeerLine> PeerExtraction(const BenchVolume& volume, int threads) {
  const std::string path = BenchTempPath("velquor-marchingcubes-bench", "raw");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.bytes.data()), std::streamsize(volume.bytes.size()));
  const auto peers = RunScript("extract " + path + " " + std::to_string(volume.size) + " " +
                               std::to_string(volume.bytesPerVoxel) + " " +
                               std::to_string(volume.Labelled() ? kLabelCount : 1) + " " + std::to_string(threads));
  std::remove(path.c_str());
  return peers;
}

// Sets `name` (seconds), `ratioName` (peer / ours) and, when asked, the
// peer's triangles, for a peer the script printed.
void ReportPeer(benchmark::State& state, const std::map<std::string, PeerLine>& peers, const std::string& peer,
                const std::string& name, const std::string& ratioName, double ours) {
  const auto found = peers.find(peer);
  if (found == peers.end()) return;
  state.counters[name + "_s"] = found->second.seconds;
  state.counters[name + "_triangles"] = found->second.value;
  state.counters[ratioName] = found->second.seconds / ours;
}

// The one-thread and all-core seconds at 256^3, by volume, for the growth.
std::map<std::string, std::pair<double, double>>& SecondsAt256() {
  static std::map<std::string, std::pair<double, double>> seconds;
  return seconds;
}

void RunSideBySide(benchmark::State& state, const std::string& name, const BenchVolume& volume) {
  const int cores = AvailableCores();
  const std::vector<CutPiece> pieces = CutPieces(volume);
  std::vector<CutPiece> whole;
  whole.push_back({CutRaster(volume, glm::ivec3(0), glm::ivec3(volume.size)), glm::ivec3(0)});
  uint64_t triangles = 0;
  ExtractionSeconds one;
  ExtractionSeconds all;
  ExtractionSeconds allWithNormals;
  for (auto _ : state) {
    one = MedianExtractions(whole, volume.Labelled(), volume.size, 1, {WeldWith::kComponents}, triangles)[0];
    const std::vector<ExtractionSeconds> both = MedianExtractions(
        pieces, volume.Labelled(), volume.size, cores, {WeldWith::kComponents, WeldWith::kNormals}, triangles);
    all = both[0];
    allWithNormals = both[1];
  }
  whole.clear();
  const double oneThread = one.Total();
  const double allCores = all.Total();
  state.counters["ours_1thread_walk_s"] = one.walk;
  state.counters["ours_1thread_weld_s"] = one.weld;
  state.counters["ours_allcores_walk_s"] = all.walk;
  state.counters["ours_allcores_weld_s"] = all.weld;
  state.counters["ours_allcores_walk_faults"] = all.walkFaults;
  state.counters["ours_allcores_weld_faults"] = all.weldFaults;
  state.counters["ours_allcores_normals_s"] = allWithNormals.Total();
  state.counters["ours_allcores_normals_weld_s"] = allWithNormals.weld;
  const auto peers = PeerExtraction(volume, cores);
  state.counters["ours_1thread_s"] = oneThread;
  state.counters["ours_allcores_s"] = allCores;
  state.counters["triangles"] = double(triangles);
  state.counters["threads"] = cores;
  ReportPeer(state, peers, "vtkDiscreteMarchingCubes", "vtk_dmc", "ratio_dmc_1thread", oneThread);
  ReportPeer(state, peers, "skimage_marching_cubes", "skimage", "ratio_skimage_1thread", oneThread);
  ReportPeer(state, peers, "vtkDiscreteFlyingEdges3D", "vtk_fe", "ratio_fe_allcores", allCores);
  if (const auto fe = peers.find("vtkDiscreteFlyingEdges3D"); fe != peers.end()) {
    state.counters["ratio_fe_allcores_normals"] = fe->second.seconds / allWithNormals.Total();
  }
  if (peers.empty()) state.SkipWithError("marchingcubes_compare.py printed nothing (python3-vtk9 missing?)");
  if (const auto rss = peers.find("peak_rss_MB"); rss != peers.end()) state.counters["peer_peak_rss_MB"] = rss->second.value;
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
  if (volume.size == 256) SecondsAt256()[name] = {oneThread, allCores};
  if (const auto at256 = SecondsAt256().find(name); volume.size == 512 && at256 != SecondsAt256().end()) {
    state.counters["growth_1thread_256_512"] = oneThread / at256->second.first;
    state.counters["growth_allcores_256_512"] = allCores / at256->second.second;
  }
}

void BM_MarchingCubesBall(benchmark::State& state) { RunSideBySide(state, "ball", MakeBall(int(state.range(0)))); }
BENCHMARK(BM_MarchingCubesBall)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MarchingCubesBlobs(benchmark::State& state) {
  RunSideBySide(state, "blobs", MakeBlobs(int(state.range(0))));
}
BENCHMARK(BM_MarchingCubesBlobs)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The dense mask of densenoise.h, 24 lattice steps a side: one surface of
// many components, a fifth of the volume inside.
constexpr int kDenseLatticeSteps = 24;
BenchVolume MakeDense(int size) { return {size, 1, testing_support::DenseNoiseMask(size, kDenseLatticeSteps)}; }

void BM_MarchingCubesDense(benchmark::State& state) { RunSideBySide(state, "dense", MakeDense(int(state.range(0)))); }
BENCHMARK(BM_MarchingCubesDense)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MarchingCubesLabels(benchmark::State& state) {
  RunSideBySide(state, "labels", MakeLabels(int(state.range(0))));
}
BENCHMARK(BM_MarchingCubesLabels)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The welded mesh of a ball of `radius` voxels, its rasters made from the
// ball itself on every core, so that no whole volume is held.
std::shared_ptr<ExtractedMesh> BallMesh(float radius) {
  const int size = int(std::ceil(2.0f * radius)) + 8;
  const glm::vec3 centre = VolumeCentre(size);
  const std::vector<glm::ivec3> origins = PieceOrigins(size);
  RasterResultStore store;
  store.Reset(false);
  RunOnThreads(origins.size(), AvailableCores(), [&](size_t i) {
    const glm::ivec3 extent = PieceExtent(origins[i], size);
    CutPiece piece{Raster::ConstructEmpty(Raster::R8, extent), origins[i]};
    for (int z = 0; z < extent.z; ++z)
      for (int y = 0; y < extent.y; ++y) {
        uint8_t* row = piece.raster.GetScanLinePtr(y, z);
        for (int x = 0; x < extent.x; ++x)
          row[x] = glm::length(glm::vec3(origins[i] + glm::ivec3(x, y, z)) - centre) <= radius;
      }
    MarchingCubes::ExtractSurface(piece.raster, PieceWalk(piece).region, piece.origin, glm::ivec3(size), store, 0);
  });
  return MarchingCubes::MergeRasterResults(store, 0, 1);
}

// Mesh positions are voxel centres plus a half: the ball's centre in them.
glm::vec3 BallCentreInMesh(float radius) { return VolumeCentre(int(std::ceil(2.0f * radius)) + 8) + glm::vec3(0.5f); }

double MeanRadialDeviation(const MeshVertex* vertices, const std::vector<bool>& used, const glm::vec3& centre,
                           float radius) {
  double sum = 0.0;
  size_t count = 0;
  for (size_t v = 0; v < used.size(); ++v) {
    if (!used[v]) continue;
    sum += std::fabs(glm::length(glm::vec3(vertices[v].x, vertices[v].y, vertices[v].z) - centre) - radius);
    ++count;
  }
  return count > 0 ? sum / double(count) : 0.0;
}

// meshoptimizer to `target` triangles: seconds, triangles and the mean
// deviation of the vertices it kept (it moves none).
void RunMeshoptimizer(benchmark::State& state, const ExtractedMesh& mesh, uint64_t target, const glm::vec3& centre,
                      float radius, double ours) {
  std::vector<unsigned int> indices(3 * mesh.triangleCount);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = unsigned(mesh.indices[i]);
  std::vector<unsigned int> simplified(indices.size());
  const auto started = std::chrono::steady_clock::now();
  // A target error of 1 (the whole mesh's extent) lets it reach the count.
  const size_t kept = meshopt_simplify(simplified.data(), indices.data(), indices.size(), &mesh.vertices[0].x,
                                       mesh.vertexCount, sizeof(MeshVertex), 3 * target, 1.0f, 0, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<bool> used(mesh.vertexCount, false);
  for (size_t i = 0; i < kept; ++i) used[simplified[i]] = true;
  state.counters["meshopt_s"] = seconds;
  state.counters["meshopt_triangles"] = double(kept / 3);
  state.counters["ratio_meshopt"] = seconds / ours;
  state.counters["meshopt_mean_dev"] = MeanRadialDeviation(mesh.vertices.data(), used, centre, radius);
}

std::map<std::string, PeerLine> PeerSimplification(const ExtractedMesh& mesh, uint64_t target,
                                                   const glm::vec3& centre, float radius) {
  const std::string vertices = BenchTempPath("velquor-simplify-vertices", "f32");
  const std::string indices = BenchTempPath("velquor-simplify-indices", "i32");
  {
    std::vector<float> positions;
    positions.reserve(3 * mesh.vertexCount);
    for (const MeshVertex& v : mesh.vertices) positions.insert(positions.end(), {v.x, v.y, v.z});
    std::vector<int32_t> corners(mesh.indices.get(), mesh.indices.get() + 3 * mesh.triangleCount);
    std::ofstream(vertices, std::ios::binary)
        .write(reinterpret_cast<const char*>(positions.data()), std::streamsize(positions.size() * 4));
    std::ofstream(indices, std::ios::binary)
        .write(reinterpret_cast<const char*>(corners.data()), std::streamsize(corners.size() * 4));
  }
  char centreAndRadius[128];
  std::snprintf(centreAndRadius, sizeof(centreAndRadius), "%.6f %.6f %.6f %.6f", centre.x, centre.y, centre.z, radius);
  const auto peers = RunScript("simplify " + vertices + " " + indices + " " + std::to_string(target) + " " +
                               centreAndRadius);
  std::remove(vertices.c_str());
  std::remove(indices.c_str());
  return peers;
}

// Ours on a copy of `mesh` to `target` triangles; seconds.
double SimplifyOurs(const ExtractedMesh& mesh, uint64_t target, std::shared_ptr<ExtractedMesh>& result) {
  result = ExtractedMesh::Create(mesh.vertexCount, mesh.triangleCount);
  result->vertices = mesh.vertices;
  std::copy(mesh.indices.get(), mesh.indices.get() + 3 * mesh.triangleCount, result->indices.get());
  const auto started = std::chrono::steady_clock::now();
  MeshSimplifier::SimplifyExtractedMesh(*result, int32_t(target), 7.0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_SimplifyBall(benchmark::State& state) {
  const float radius = float(state.range(0));
  const std::shared_ptr<ExtractedMesh> mesh = BallMesh(radius);
  const uint64_t target = mesh->triangleCount / 3;
  const glm::vec3 centre = BallCentreInMesh(radius);
  std::shared_ptr<ExtractedMesh> simplified;
  double seconds = 0.0;
  for (auto _ : state) seconds = SimplifyOurs(*mesh, target, simplified);
  state.counters["input_triangles"] = double(mesh->triangleCount);
  state.counters["ours_s"] = seconds;
  state.counters["ours_triangles"] = double(simplified->triangleCount);
  state.counters["ours_mean_dev"] = MeanRadialDeviation(simplified->vertices.data(),
                                                        std::vector<bool>(simplified->vertexCount, true), centre, radius);
  RunMeshoptimizer(state, *mesh, target, centre, radius, seconds);
  const auto peers = PeerSimplification(*mesh, target, centre, radius);
  ReportPeer(state, peers, "open3d_simplify_quadric_decimation", "open3d", "ratio_open3d", seconds);
  ReportPeer(state, peers, "vtkQuadricDecimation", "vtk_qd", "ratio_vtk_qd", seconds);
  if (const auto deviation = peers.find("open3d_mean_dev"); deviation != peers.end())
    state.counters["open3d_mean_dev"] = deviation->second.value;
  if (peers.empty()) state.SkipWithError("marchingcubes_compare.py printed nothing (python3-open3d missing?)");
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_SimplifyBall)->Arg(200)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Ours alone on balls of about 0.25, 1 and 4 M triangles: seconds per
// million input triangles should stay flat.
void BM_SimplifyGrowth(benchmark::State& state) {
  const std::shared_ptr<ExtractedMesh> mesh = BallMesh(float(state.range(0)));
  std::shared_ptr<ExtractedMesh> simplified;
  double seconds = 0.0;
  for (auto _ : state) seconds = SimplifyOurs(*mesh, mesh->triangleCount / 3, simplified);
  state.counters["input_triangles"] = double(mesh->triangleCount);
  state.counters["ours_s"] = seconds;
  state.counters["s_per_Mtriangles"] = seconds / (double(mesh->triangleCount) * 1e-6);
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_SimplifyGrowth)->Arg(80)->Arg(160)->Arg(320)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
