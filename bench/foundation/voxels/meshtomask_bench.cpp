// Mesh-to-mask filling against VTK in the same run: MeshMaskRasteriser
// paints the voxels of a 16-bit mask whose centres an icosphere of 81,920
// triangles encloses (one ray per row, filled between its crossings),
// against vtkPolyDataToImageStencil painting the same grid through
// vtkImageStencil (meshtomask_compare.py). The sphere has radius 0.4 N
// about a centre a little off the grid, in N^3 for N = 256 and 512.
// Reported: seconds of each side, the ratio VTK / ours (at least 1: ours
// is as fast), both counts of voxels inside and the peak RSS.
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "benchtemp.h"
#include "foundation/roimanager/meshmaskrasteriser.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "support/pythonoutput.h"

namespace {

constexpr int kSubdivisions = 6;  // 20 x 4^6 = 81,920 triangles
constexpr uint16_t kFillId = 7;

struct Icosphere {
  std::vector<float> vertices;
  std::vector<int32_t> indices;
};

// The icosahedron's faces split in four `kSubdivisions` times, every vertex
// pushed out onto the sphere; midpoints are shared through a map.
Icosphere MakeIcosphere(const glm::vec3& centre, float radius) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  std::vector<glm::vec3> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                   {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (glm::vec3& p : points) p = glm::normalize(p);
  std::vector<std::array<int32_t, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                               {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                               {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                               {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (int level = 0; level < kSubdivisions; ++level) {
    std::map<std::pair<int32_t, int32_t>, int32_t> midpoints;
    auto midpoint = [&](int32_t a, int32_t b) {
      const auto key = std::minmax(a, b);
      const auto found = midpoints.find(key);
      if (found != midpoints.end()) return found->second;
      points.push_back(glm::normalize(points[size_t(a)] + points[size_t(b)]));
      return midpoints[key] = int32_t(points.size() - 1);
    };
    std::vector<std::array<int32_t, 3>> split;
    for (const auto& f : faces) {
      const int32_t ab = midpoint(f[0], f[1]);
      const int32_t bc = midpoint(f[1], f[2]);
      const int32_t ca = midpoint(f[2], f[0]);
      split.push_back({f[0], ab, ca});
      split.push_back({f[1], bc, ab});
      split.push_back({f[2], ca, bc});
      split.push_back({ab, bc, ca});
    }
    faces = std::move(split);
  }
  Icosphere sphere;
  for (const glm::vec3& p : points) {
    const glm::vec3 q = centre + radius * p;
    sphere.vertices.insert(sphere.vertices.end(), {q.x, q.y, q.z});
  }
  for (const auto& f : faces) sphere.indices.insert(sphere.indices.end(), f.begin(), f.end());
  return sphere;
}

// VTK's seconds and inside count, from one run of the script.
std::pair<double, uint64_t> PeerRun(const Icosphere& sphere, int n) {
  const std::string vertices = BenchTempPath("velquor-meshtomask-vertices", "f32");
  const std::string indices = BenchTempPath("velquor-meshtomask-indices", "i32");
  std::ofstream(vertices, std::ios::binary)
      .write(reinterpret_cast<const char*>(sphere.vertices.data()), std::streamsize(sphere.vertices.size() * 4));
  std::ofstream(indices, std::ios::binary)
      .write(reinterpret_cast<const char*>(sphere.indices.data()), std::streamsize(sphere.indices.size() * 4));
  std::pair<double, uint64_t> result{0.0, 0};
  for (const std::string& line : testing_support::CommandOutputLines(
           std::string("/usr/bin/python3 ") + VELQUOR_MESH_TO_MASK_COMPARE + " " + vertices + " " + indices + " " +
           std::to_string(n))) {
    double seconds = 0.0;
    unsigned long long inside = 0;
    if (std::sscanf(line.c_str(), "vtkPolyDataToImageStencil %lf %llu", &seconds, &inside) == 2) {
      result = {seconds, inside};
    }
  }
  std::remove(vertices.c_str());
  std::remove(indices.c_str());
  return result;
}

uint64_t InsideCount(const Raster& mask) {
  const auto* voxels = reinterpret_cast<const uint16_t*>(mask.GetData());
  const uint64_t count = mask.GetLength() / 2;
  uint64_t inside = 0;
  for (uint64_t i = 0; i < count; ++i) inside += voxels[i] != 0;
  return inside;
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_MeshToMask(benchmark::State& state) {
  const int n = int(state.range(0));
  Icosphere sphere = MakeIcosphere(glm::vec3(0.5f * float(n)) + glm::vec3(0.137f, -0.211f, 0.073f), 0.4f * float(n));
  const uint64_t triangles = sphere.indices.size() / 3;
  const std::pair<double, uint64_t> peer = PeerRun(sphere, n);
  NQ::CollisionMesh mesh;
  std::vector<float> vertices = sphere.vertices;
  std::vector<int32_t> indices = sphere.indices;
  mesh.SetGeometry(vertices, indices);
  const std::atomic<bool> running{false};
  double seconds = 0.0;
  uint64_t inside = 0;
  for (auto _ : state) {
    Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(n));
    const auto started = std::chrono::steady_clock::now();
    MeshMaskRasteriser::Fill(mask, mesh, glm::mat4(1.0f), kFillId, running);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    inside = InsideCount(mask);
  }
  state.counters["ours_s"] = seconds;
  state.counters["triangles"] = double(triangles);
  state.counters["inside"] = double(inside);
  if (peer.first > 0.0) {
    state.counters["vtk_s"] = peer.first;
    state.counters["vtk_inside"] = double(peer.second);
    state.counters["ratio_vtk_over_ours"] = peer.first / seconds;
  } else {
    state.SkipWithError("meshtomask_compare.py printed nothing (python3-vtk9 missing?)");
  }
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_MeshToMask)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
