// Surface extraction through the application's path against the library
// alone, in one process, on the dense mask of tests/support/densenoise.h
// (smooth noise above its 80% quantile, 24 lattice steps a side), N^3
// bytes converted into a project.
//
// A: the mesh manager from the request to the last mesh uploaded into the
// mesh set (block reads from the project, padding, the walks, the weld,
// normals, scaling, the surface mesh and its upload on Mesa's rasteriser),
// as `velquor mesh extract --labels --ids 1` runs it. B: the library's walk
// of the same volume in rasters of 128^3 on every core (cut into slabs of
// cube layers when they are few for the cores) and its weld, as
// velquor_marchingcubes_bench times it. Pairs A B, A B, ...; reported: the
// median of each side and of the pairs' ratios A / B (the goal: at most
// 1.5), the triangles and the cores. Needs a display (Xvfb).
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectcreation.h"
#include "support/densenoise.h"
#include "support/glcontext.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace fs = boost::filesystem;

constexpr int kLatticeSteps = 24;
constexpr int kPieceSize = 128;
constexpr int kPairs = 3;

// The mask as a reader for the conversion.
class MaskReader : public IReader {
 public:
  MaskReader(const std::vector<uint8_t>& mask, int size) : m_mask(mask), m_size(size) {}
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int) override {
    Raster block = Raster::ConstructEmpty(Raster::R8, size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        std::memcpy(block.GetScanLinePtr(y, z), &m_mask[Index(offset.x, offset.y + y, offset.z + z)], size_t(size.x));
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(m_size); }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  size_t Index(int x, int y, int z) const { return (size_t(z) * m_size + size_t(y)) * m_size + size_t(x); }
  const std::vector<uint8_t>& m_mask;
  int m_size;
};

fs::path ProjectFile(const fs::path& folder) { return folder / "dense" / "dense.vqg"; }

void Convert(const std::vector<uint8_t>& mask, int size, const fs::path& folder) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, "dense", false);
  {
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::make_shared<MaskReader>(mask, size)));
    driver.SetOutput(created);
    driver.Start();
  }
  created.Close();
}

double SecondsOf(const std::function<void()>& run) {
  const auto started = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// A: the application's extraction of id 1; the triangles of its mesh.
double ApplicationSeconds(const fs::path& folder, uint64_t& triangles) {
  ProjectIO::Project project = ProjectIO::OpenProject(ProjectFile(folder));
  MeshManager manager;
  manager.InjectDB(ProjectIO::DBAccessor::Open(ProjectFile(folder)), folder / "dense" / "dense_meshes", false);
  auto set = std::make_shared<MeshSet>(nullptr, false, &manager);
  manager.SetSegmentationMode(true);
  manager.SetExtractionLevel(project.GetPyramidHeight());
  const double seconds = SecondsOf([&] {
    manager.CreateMesh(project, nullptr, {1}, 0, false, set);
    manager.RunUntilIdle(600.0);
  });
  triangles = 0;
  for (const auto& mesh : set->GetMeshes()) triangles += uint64_t(mesh->GetIndexCount() / 3);
  return seconds;
}

struct Piece {
  Raster raster;
  glm::ivec3 origin;
};

// The rasters of 128^3 with their upper layer from the forward neighbours.
std::vector<Piece> CutPieces(const std::vector<uint8_t>& mask, int size) {
  std::vector<Piece> pieces;
  for (int z = 0; z < size; z += kPieceSize)
    for (int y = 0; y < size; y += kPieceSize)
      for (int x = 0; x < size; x += kPieceSize) {
        const glm::ivec3 origin(x, y, z);
        const glm::ivec3 extent = glm::min(glm::ivec3(kPieceSize + 1), glm::ivec3(size) - origin);
        Piece piece{Raster::ConstructEmpty(Raster::R8, extent), origin};
        for (int j = 0; j < extent.z; ++j)
          for (int i = 0; i < extent.y; ++i)
            std::memcpy(piece.raster.GetScanLinePtr(i, j), &mask[(size_t(z + j) * size + size_t(y + i)) * size + x],
                        size_t(extent.x));
        pieces.push_back(std::move(piece));
      }
  return pieces;
}

// B: the library's walk of every cube of the pieces and its weld, on every
// core.
double LibrarySeconds(const std::vector<Piece>& pieces, int size, int threads) {
  RasterResultStore store;
  store.Reset(false);
  std::vector<RasterWalk> walks;
  for (const Piece& piece : pieces) {
    const glm::ivec3 extent = piece.raster.GetSize();
    walks.push_back({&piece.raster, ExtractionRegion{0, 0, 0, extent.x - 1, extent.y - 1, extent.z - 1}, piece.origin});
  }
  std::shared_ptr<ExtractedMesh> mesh;
  const double seconds = SecondsOf([&] {
    MarchingCubes::ExtractSurfaces(walks, glm::ivec3(size), store, 0, size_t(threads));
    mesh = MarchingCubes::MergeRasterResults(store, 0, 1, size_t(threads));
  });
  return seconds;
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return int(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, CPU_COUNT(&set));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ExtractionApplicationVsLibrary(benchmark::State& state) {
  const int size = int(state.range(0));
  const int cores = AvailableCores();
  // The process's pool, which the weld and the mesh steps share, a worker a
  // core but one: the calling thread takes parts too.
  TaskManager::GetInstance().Start(std::max(1, cores - 1));
  testing_support::HiddenGLContext context;
  if (!context.Valid()) return state.SkipWithError("no GL context (run under Xvfb)");
  const std::vector<uint8_t> mask = testing_support::DenseNoiseMask(size, kLatticeSteps);
  const fs::path folder = fs::temp_directory_path() / fs::unique_path("velquor-extraction-bench-%%%%%%");
  fs::create_directories(folder);
  Convert(mask, size, folder);
  const std::vector<Piece> pieces = CutPieces(mask, size);
  std::vector<double> application, library, ratios;
  uint64_t triangles = 0;
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      application.push_back(ApplicationSeconds(folder, triangles));
      library.push_back(LibrarySeconds(pieces, size, cores));
      ratios.push_back(application.back() / library.back());
    }
  }
  fs::remove_all(folder);
  state.counters["application_s"] = Median(application);
  state.counters["library_s"] = Median(library);
  state.counters["ratio_application_over_library"] = Median(ratios);
  state.counters["triangles"] = double(triangles);
  state.counters["cores"] = cores;
}
BENCHMARK(BM_ExtractionApplicationVsLibrary)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
