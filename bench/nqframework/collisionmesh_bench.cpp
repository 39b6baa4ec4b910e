// Collision queries on a closed 1,000,000-triangle mesh: a bumpy sphere of
// radius about 1 tessellated as a 500 x 1000 latitude-longitude grid, the
// shape of a segmented cell surface. Measured: building the tree
// (SetGeometry, including the exchange of the lists), rays from random
// inside points in random directions (each crosses the surface once, the
// inside test of mask and region code), rays from outside aimed at random
// points near the centre (two crossings, the picking case), and sphere and
// box probes around the surface. Items are queries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "nqframework/nqcollision/nqcollisionmesh.h"

namespace {

constexpr int kRings = 500;
constexpr int kSegments = 1000;  // 2 x 500 x 1000 = 1,000,000 triangles

void MakeBumpySphere(std::vector<float>& vertices, std::vector<int32_t>& indices) {
  vertices.clear();
  indices.clear();
  const float pi = 3.14159265f;
  for (int ring = 0; ring <= kRings; ++ring) {
    const float theta = pi * float(ring) / kRings;
    for (int segment = 0; segment < kSegments; ++segment) {
      const float phi = 2.0f * pi * float(segment) / kSegments;
      const float radius = 1.0f + 0.03f * std::sin(7.0f * theta) * std::cos(11.0f * phi);
      vertices.insert(vertices.end(), {radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                                       radius * std::cos(theta)});
    }
  }
  const auto at = [](int ring, int segment) { return ring * kSegments + segment % kSegments; };
  for (int ring = 0; ring < kRings; ++ring) {
    for (int segment = 0; segment < kSegments; ++segment) {
      const int a = at(ring, segment), b = at(ring, segment + 1), c = at(ring + 1, segment), d = at(ring + 1, segment + 1);
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  }
}

NQ::CollisionMesh& SharedMesh() {
  static NQ::CollisionMesh* mesh = [] {
    auto* built = new NQ::CollisionMesh;
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    MakeBumpySphere(vertices, indices);
    built->SetGeometry(vertices, indices);
    return built;
  }();
  return *mesh;
}

glm::vec3 RandomDirection(std::mt19937& random) {
  std::normal_distribution<float> normal;
  return glm::normalize(glm::vec3(normal(random), normal(random), normal(random)));
}

void BM_CollisionTreeBuild(benchmark::State& state) {
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  MakeBumpySphere(vertices, indices);
  for (auto _ : state) {
    std::vector<float> v = vertices;
    std::vector<int32_t> i = indices;
    NQ::CollisionMesh mesh;
    // Only the build counts, not the copies or the release.
    const auto start = std::chrono::steady_clock::now();
    mesh.SetGeometry(v, i);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["triangles"] = double(indices.size() / 3);
}
BENCHMARK(BM_CollisionTreeBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_CollisionRaysFromInside(benchmark::State& state) {
  const NQ::CollisionMesh& mesh = SharedMesh();
  std::mt19937 random(1);
  std::uniform_real_distribution<float> inner(-0.5f, 0.5f);
  int64_t crossings = 0;
  for (auto _ : state) {
    float distance = 0.0f;
    int count = 0;
    mesh.RayIntersectCount(glm::vec3(inner(random), inner(random), inner(random)), RandomDirection(random), distance,
                           count);
    crossings += count;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["crossings per ray"] = double(crossings) / double(state.iterations());
}
BENCHMARK(BM_CollisionRaysFromInside);

void BM_CollisionRaysFromOutside(benchmark::State& state) {
  const NQ::CollisionMesh& mesh = SharedMesh();
  std::mt19937 random(2);
  std::uniform_real_distribution<float> near(-0.3f, 0.3f);
  for (auto _ : state) {
    const glm::vec3 origin = RandomDirection(random) * 3.0f;
    const glm::vec3 target(near(random), near(random), near(random));
    float distance = 0.0f;
    benchmark::DoNotOptimize(mesh.RayIntersect(origin, glm::normalize(target - origin), distance));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollisionRaysFromOutside);

void BM_CollisionSpheresAndBoxes(benchmark::State& state) {
  const NQ::CollisionMesh& mesh = SharedMesh();
  std::mt19937 random(3);
  std::uniform_real_distribution<float> shell(0.9f, 1.1f);
  for (auto _ : state) {
    const glm::vec3 centre = RandomDirection(random) * shell(random);
    benchmark::DoNotOptimize(mesh.SphereTouches(centre, 0.01f));
    benchmark::DoNotOptimize(mesh.BoxIsEmpty(centre - 0.01f, centre + 0.01f));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CollisionSpheresAndBoxes);

}  // namespace
