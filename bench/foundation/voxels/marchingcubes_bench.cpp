// Mask-to-mesh extraction against VTK in the same run: the walk and the
// weld of our marching cubes, on one thread over the whole volume and on
// every core over rasters of 128^3 (each extended by its one-voxel layer
// from the forward neighbours, as the mesh manager cuts them), against
// vtkDiscreteMarchingCubes (one thread) and vtkDiscreteFlyingEdges3D (every
// core) on the same volume (marchingcubes_compare.py). Volumes: a ball of
// radius 0.39 N in N^3, and random balls (2000 per 512^3, scaled by
// volume). Reported: seconds of each side, the ratios peer / ours (above 1:
// ours is faster), triangle counts and the process's peak RSS.
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include "foundation/voxels/marchingcubes/extractedmesh.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/rasterresultstore.h"
#include "support/pythonoutput.h"

namespace {

constexpr int kBenchRasterSize = 128;

struct BenchVolume {
  int size = 0;
  std::vector<uint8_t> voxels;  // x fastest, 1 inside
  uint8_t At(int x, int y, int z) const { return voxels[(size_t(z) * size + y) * size + x]; }
};

BenchVolume MakeBall(int size) {
  BenchVolume volume{size, std::vector<uint8_t>(size_t(size) * size * size)};
  const float radius = 0.39f * float(size);
  const glm::vec3 centre(0.5f * float(size));
  for (int z = 0; z < size; ++z)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        volume.voxels[(size_t(z) * size + y) * size + x] = glm::length(glm::vec3(x, y, z) - centre) <= radius;
  return volume;
}

// Balls of radius 2 to 8 that keep clear of the faces.
BenchVolume MakeBlobs(int size) {
  BenchVolume volume{size, std::vector<uint8_t>(size_t(size) * size * size)};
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
          if (glm::length(glm::vec3(x, y, z) - c) <= r) volume.voxels[(size_t(z) * size + y) * size + x] = 1;
  }
  return volume;
}

// The raster of [origin, origin + extent) of the volume, in R8.
Raster CutRaster(const BenchVolume& volume, const glm::ivec3& origin, const glm::ivec3& extent) {
  Raster raster = Raster::ConstructEmpty(Raster::R8, extent);
  for (int z = 0; z < extent.z; ++z)
    for (int y = 0; y < extent.y; ++y)
      std::memcpy(raster.GetScanLinePtr(y, z), &volume.voxels[(size_t(origin.z + z) * volume.size + origin.y + y) *
                                                                  volume.size + origin.x],
                  size_t(extent.x));
  return raster;
}

struct CutPiece {
  Raster raster;
  glm::ivec3 origin;
};

// Rasters of 128^3 with the upper layer of their forward neighbours.
std::vector<CutPiece> CutPieces(const BenchVolume& volume) {
  std::vector<CutPiece> pieces;
  for (int z = 0; z < volume.size; z += kBenchRasterSize)
    for (int y = 0; y < volume.size; y += kBenchRasterSize)
      for (int x = 0; x < volume.size; x += kBenchRasterSize) {
        const glm::ivec3 origin(x, y, z);
        const glm::ivec3 extent = glm::min(glm::ivec3(kBenchRasterSize + 1), glm::ivec3(volume.size) - origin);
        pieces.push_back({CutRaster(volume, origin, extent), origin});
      }
  return pieces;
}

// Walks the pieces on `threads` threads, then welds slot 0; seconds.
double ExtractAndWeld(const std::vector<CutPiece>& pieces, int size, int threads, uint64_t& triangles) {
  RasterResultStore store;
  store.Reset(false);
  const auto started = std::chrono::steady_clock::now();
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < pieces.size(); i = next++) {
        const glm::ivec3 extent = pieces[i].raster.GetSize();
        MarchingCubes::ExtractSurface(pieces[i].raster,
                                      ExtractionRegion{0, 0, 0, extent.x - 1, extent.y - 1, extent.z - 1},
                                      pieces[i].origin, glm::ivec3(size), store, 0);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const std::shared_ptr<ExtractedMesh> mesh = MarchingCubes::MergeRasterResults(store, 0, 1);
  triangles = mesh != nullptr ? mesh->triangleCount : 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The peers' seconds and triangles by name, from one run of the script.
std::map<std::string, std::pair<double, uint64_t>> PeerSeconds(const BenchVolume& volume, int threads) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/velquor-marchingcubes-bench.raw";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.voxels.data()), std::streamsize(volume.voxels.size()));
  const std::string n = std::to_string(volume.size);
  std::map<std::string, std::pair<double, uint64_t>> peers;
  for (const std::string& line : testing_support::CommandOutputLines(
           std::string("/usr/bin/python3 ") + VELQUOR_MARCHING_CUBES_COMPARE + " " + path + " " + n + " " + n + " " +
           n + " " + std::to_string(threads))) {
    char name[64];
    double seconds = 0.0;
    unsigned long long triangles = 0;
    if (std::sscanf(line.c_str(), "%63s %lf %llu", name, &seconds, &triangles) == 3) peers[name] = {seconds, triangles};
  }
  std::remove(path.c_str());
  return peers;
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void RunSideBySide(benchmark::State& state, const BenchVolume& volume) {
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const std::vector<CutPiece> pieces = CutPieces(volume);
  std::vector<CutPiece> whole;
  whole.push_back({CutRaster(volume, glm::ivec3(0), glm::ivec3(volume.size)), glm::ivec3(0)});
  uint64_t triangles = 0;
  double oneThread = 0.0;
  double allCores = 0.0;
  for (auto _ : state) {
    oneThread = ExtractAndWeld(whole, volume.size, 1, triangles);
    allCores = ExtractAndWeld(pieces, volume.size, cores, triangles);
  }
  const auto peers = PeerSeconds(volume, cores);
  state.counters["ours_1thread_s"] = oneThread;
  state.counters["ours_allcores_s"] = allCores;
  state.counters["triangles"] = double(triangles);
  state.counters["threads"] = cores;
  if (const auto found = peers.find("vtkDiscreteMarchingCubes"); found != peers.end()) {
    state.counters["vtk_dmc_s"] = found->second.first;
    state.counters["ratio_dmc_1thread"] = found->second.first / oneThread;
    state.counters["vtk_dmc_triangles"] = double(found->second.second);
  }
  if (const auto found = peers.find("vtkDiscreteFlyingEdges3D"); found != peers.end()) {
    state.counters["vtk_fe_s"] = found->second.first;
    state.counters["ratio_fe_allcores"] = found->second.first / allCores;
  }
  if (peers.empty()) state.SkipWithError("marchingcubes_compare.py printed nothing (python3-vtk9 missing?)");
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}

void BM_MarchingCubesBall(benchmark::State& state) { RunSideBySide(state, MakeBall(int(state.range(0)))); }
BENCHMARK(BM_MarchingCubesBall)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MarchingCubesBlobs(benchmark::State& state) { RunSideBySide(state, MakeBlobs(int(state.range(0)))); }
BENCHMARK(BM_MarchingCubesBlobs)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
