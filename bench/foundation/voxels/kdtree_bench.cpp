// The point kd-tree against Debian's nanoflann (KDTreeSingleIndexAdaptor,
// L2): build over 0.25 M, 1 M and 4 M uniform points, and radius queries
// on (i) 200,000 climber ends around 20,000 centres at radius 10 (the
// merge of automatic counting) and (ii) 1 M uniform points with about 20
// neighbours per query. nanoflann runs with leaf size 1 (one point per
// node, the shape of ours) and 10 (its usual setting).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <nanoflann.hpp>

#include "foundation/voxels/imageprocessing/autocount/kdtree.h"

namespace {

using BenchPoints = std::vector<KdTree::Point>;

struct BenchCloud {
  const BenchPoints* points;
  size_t kdtree_get_point_count() const { return points->size(); }
  double kdtree_get_pt(size_t index, size_t dimension) const { return (*points)[index][dimension]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using BenchPeer = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, BenchCloud>, BenchCloud, 3>;

// Uniform in a cube whose side keeps the density at 0.1 points per unit
// cube, so that radius 3.6 holds about 20 points whatever the count.
BenchPoints UniformBenchPoints(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  const double side = std::cbrt(static_cast<double>(count) / 0.1);
  std::uniform_real_distribution<double> along(0.0, side);
  BenchPoints points(count);
  for (KdTree::Point& p : points) p = {along(random), along(random), along(random)};
  return points;
}

// Ten integer-voxel ends within 2 voxels of each of 20,000 centres.
BenchPoints ClimberEndPoints() {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> along(0.0, 1000.0);
  std::uniform_int_distribution<int> jitter(-2, 2);
  BenchPoints points;
  for (int c = 0; c < 20000; ++c) {
    const double x = std::floor(along(random)), y = std::floor(along(random)), z = std::floor(along(random) / 4.0);
    for (int e = 0; e < 10; ++e) points.push_back({x + jitter(random), y + jitter(random), z + jitter(random)});
  }
  return points;
}

constexpr double kBenchUniformRadius = 3.6;
constexpr double kBenchClimberRadius = 10.0;

void BM_KdTreeBuild(benchmark::State& state) {
  const BenchPoints points = UniformBenchPoints(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    const KdTree tree = KdTree::Build(points);
    benchmark::DoNotOptimize(tree.GetRoot());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_KdTreeBuild)->Arg(250000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_NanoflannBuild(benchmark::State& state) {
  const BenchPoints points = UniformBenchPoints(static_cast<size_t>(state.range(0)), 1);
  const BenchCloud cloud{&points};
  for (auto _ : state) {
    BenchPeer peer(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(static_cast<size_t>(state.range(1))));
    peer.buildIndex();
    benchmark::DoNotOptimize(peer.m_size);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NanoflannBuild)->ArgsProduct({{250000, 1000000, 4000000}, {1, 10}})->Unit(benchmark::kMillisecond);

// Queries of workload `state.range(0)`: 0 climber ends, 1 uniform points.
BenchPoints BenchWorkload(int64_t kind) { return kind == 0 ? ClimberEndPoints() : UniformBenchPoints(1000000, 2); }
BenchPoints BenchQueries(int64_t kind, const BenchPoints& points) {
  if (kind == 0) return points;
  return UniformBenchPoints(100000, 9);
}
double BenchRadius(int64_t kind) { return kind == 0 ? kBenchClimberRadius : kBenchUniformRadius; }

void BM_KdTreeRadiusQueries(benchmark::State& state) {
  const BenchPoints points = BenchWorkload(state.range(0));
  const BenchPoints queries = BenchQueries(state.range(0), points);
  const KdTree tree = KdTree::Build(points);
  const double radius = BenchRadius(state.range(0));
  // One output vector for all queries, as nanoflann's below.
  std::vector<uint64_t> found;
  size_t hits = 0;
  for (auto _ : state) {
    for (const KdTree::Point& query : queries) {
      tree.RadiusSearchIndices(query, radius, found);
      hits += found.size();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
  state.counters["neighbours"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * queries.size());
}
BENCHMARK(BM_KdTreeRadiusQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NanoflannRadiusQueries(benchmark::State& state) {
  const BenchPoints points = BenchWorkload(state.range(0));
  const BenchPoints queries = BenchQueries(state.range(0), points);
  const BenchCloud cloud{&points};
  BenchPeer peer(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(static_cast<size_t>(state.range(1))));
  peer.buildIndex();
  const double radius = BenchRadius(state.range(0));
  std::vector<std::pair<uint32_t, double>> found;
  size_t hits = 0;
  for (auto _ : state)
    for (const KdTree::Point& query : queries)
      hits += peer.radiusSearch(query.data(), radius * radius, found, nanoflann::SearchParams(32, 0.0f, false));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
  state.counters["neighbours"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * queries.size());
}
BENCHMARK(BM_NanoflannRadiusQueries)->ArgsProduct({{0, 1}, {1, 10}})->Unit(benchmark::kMillisecond);

}  // namespace
