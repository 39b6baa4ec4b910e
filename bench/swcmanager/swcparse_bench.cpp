// Skeleton reading, loading and drawing at the sizes of long traced axons:
// ReadSWCFromFile of generated SWC files of 250k, 500k and 1M samples (the
// largest about 60 MB), and numpy.loadtxt (python3-numpy) on the same 1M
// file in the same run; InjectDB of 200k vertex and 200k edge records; and
// one drawing task of a 100k-vertex skeleton, which must stay under 11 ms
// so that a frame's skeleton is not skipped behind it. The files are
// written once into $TMPDIR/velquor-swc-bench and kept for later runs.
#include <chrono>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projectfileio/metadatafixture.h"
#include "projects/baseproject.h"
#include "projects/usercoordinateframetransformation.h"
#include "swcmanager/swcgenerator.h"
#include "swcmanager/swcmanager.h"
#include "swcmanager/swcparser.h"

namespace {

namespace fs = boost::filesystem;

fs::path SWCBenchFolder() {
  const char* temp = std::getenv("TMPDIR");
  return fs::path(temp ? temp : "/tmp") / "velquor-swc-bench";
}

// A branching tree: every sample hangs off the previous one, every
// hundredth off a sample far back, with full-precision coordinates.
SWCP::Graph BenchTree(int64_t samples) {
  SWCP::Graph graph;
  graph.meta = {" generated for the benchmark"};
  for (int64_t id = 1; id <= samples; ++id) {
    const double t = static_cast<double>(id);
    graph.vertices.emplace_back(id, 3, t * 0.731, std::sin(t) * 123.456789, std::cos(t) * 98.7654321, 1.25f);
    const int64_t parent = id == 1 ? -1 : (id % 100 == 0 ? id / 2 : id - 1);
    if (parent > 0) graph.edges.emplace_back(parent, id);
  }
  return graph;
}

std::string BenchSWCFile(int64_t samples) {
  const fs::path path = SWCBenchFolder() / ("tree" + std::to_string(samples) + ".swc");
  boost::system::error_code error;
  if (!fs::exists(path, error)) {
    fs::create_directories(SWCBenchFolder(), error);
    SWCP::Generator().WriteToFile(path.string().c_str(), BenchTree(samples));
  }
  return path.string();
}

void BM_ReadSWCFromFile(benchmark::State& state) {
  const std::string path = BenchSWCFile(state.range(0));
  for (auto _ : state) {
    SWCP::Parser parser;
    SWCP::Graph graph;
    if (!parser.ReadSWCFromFile(path.c_str(), graph)) state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(graph.vertices.data());
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_ReadSWCFromFile)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_NumpyLoadtxt(benchmark::State& state) {
  const std::string path = BenchSWCFile(state.range(0));
  const std::string command =
      "/usr/bin/python3 -c 'import sys, time, numpy; s = time.perf_counter(); "
      "numpy.loadtxt(sys.argv[1], comments=\"#\"); print(time.perf_counter() - s)' " + path;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1.0;
    if (pipe != nullptr) {
      if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
      pclose(pipe);
    }
    if (seconds <= 0.0) state.SkipWithError("numpy.loadtxt did not run");
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_NumpyLoadtxt)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InjectDB(benchmark::State& state) {
  testing_support::MetadataFixture fixture;
  ProjectIO::DBAccessor db = fixture.Create();
  const int64_t count = state.range(0);
  for (int64_t id = 0; id < count; ++id) {
    db.PutExperimentRecord("swcVertices::" + std::to_string(id), SWCP::Vertex(id, 3, id, 0.0, 0.0, 1.0f));
    if (id > 0)
      db.PutExperimentRecord("edge::" + std::to_string(id - 1) + "-" + std::to_string(id), SWCP::Edge(id - 1, id));
  }
  for (auto _ : state) {
    SWCManager manager;
    manager.InjectDB(db);
    benchmark::DoNotOptimize(manager.GetComponentCount());
  }
}
BENCHMARK(BM_InjectDB)->Arg(200000)->Unit(benchmark::kMillisecond);

// A project without a Core: the drawing reads only its scale.
class SWCBenchProject : public BaseProject {
 public:
  SWCBenchProject() : BaseProject(nullptr, false) { m_pTransformation = new UserCoordinateFrameTransformation(); }
  ~SWCBenchProject() override {
    LockGeometry();
    delete m_pTransformation;
  }
  Type GetType() const override { return kVoxelProject; }
  void OnNonUIRender(int, bool, NQ::Camera*) override {}
};

void BM_DrawSkeleton(benchmark::State& state) {
  ConfigManager::SetBoolVariable("demoMode", true);
  ConfigManager::SetBoolVariable("componentColoring", true);
  ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
  SWCManager manager;
  const int64_t count = state.range(0);
  for (int64_t i = 0; i < count; ++i) manager.InsertPoint(glm::vec3(static_cast<float>(i), 0.0f, 0.0f), 1.0f, 3);
  for (int64_t i = 1; i < count; ++i) manager.InsertEdge(i, i - 1);
  SWCBenchProject project;
  GeometryRenderer renderer(10);
  for (auto _ : state) {
    renderer.Clear(false);
    manager.Update(renderer, project);
  }
}
BENCHMARK(BM_DrawSkeleton)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
