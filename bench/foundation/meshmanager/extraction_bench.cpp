// Surface extraction through the application's path against the library
// alone on the dense mask of tests/support/densenoise.h (smooth noise above
// its 80% quantile, 24 lattice steps a side), N^3 bytes converted into a
// project once per run.
//
// A: the mesh manager from the request to the last mesh uploaded into the
// mesh set (block reads from the project, padding, the walks, the weld,
// normals, scaling, the surface mesh and its upload on Mesa's rasteriser),
// as `velquor mesh extract --labels --ids 1` runs it. B: the library's walk
// of the same volume in rasters of 128^3 on every core (cut into slabs of
// cube layers when they are few for the cores) and its weld with the
// vertices' normals: the output A draws, and the library's output that
// velquor_marchingcubes_bench holds against flying edges' (which gives
// normals too). After B's clock, the same walk is welded once more without
// normals, the cheapest weld there is: B's plain weld, reported with its
// own ratio.
//
// Four modes, pairs A B, A B, ... in each; reported: the median of each
// side and of the pairs' ratios A / B (the goal: at most 1.5) and A / B's
// plain weld, of each side's minor page faults and time in the kernel
// (see Measured), the triangles and the cores. In one process: both sides in the bench's
// process, so each meets the memory and threads the other has just left.
// Fresh processes: the bench runs itself once a side (`--side=application|
// library --size=N --folder=F`, which prints the side's time), as a
// `velquor mesh extract` command is a process of its own. Fresh processes
// after a pause: the same, each child started kPauseSeconds after the one
// before ended, as a command typed after another is; a machine that hands
// freed memory back to its host (a virtual machine reporting free pages)
// has done so by then, so neither side starts on the pages the other has
// just freed, which otherwise favours whichever side follows the one that
// freed more. Warm processes:
// each side runs kWarmRuns times in a process of its own (`--runs=K`), A
// with one project and mesh manager kept open, as a project the ROI tool
// extracts from again and again keeps them, B with one pool; a side's time
// is the median of its runs after the first kWarmingRuns, when both have
// memory of their own to reuse. Needs a display (Xvfb).
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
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
constexpr int kFreshPairs = 7;
constexpr int kPausedPairs = 5;
constexpr int kPauseSeconds = 3;
constexpr int kWarmPairs = 3;
constexpr int kWarmRuns = 9;
constexpr size_t kWarmingRuns = 3;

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

// A side's time, the pages the kernel gave it meanwhile (minor faults:
// fresh memory, zeroed on first touch; a huge page counts once) and the
// process's time in the kernel (mostly that zeroing), on all threads.
struct Measured {
  double seconds = 0;
  long faults = 0;
  double systemSeconds = 0;
  // B only: the walk's seconds with the plain weld's.
  double plainWeldSeconds = 0;
};

Measured Usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {0, usage.ru_minflt, double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_stime.tv_usec), 0};
}

Measured Measure(const std::function<void()>& run) {
  const Measured before = Usage();
  const auto started = std::chrono::steady_clock::now();
  run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const Measured after = Usage();
  return {seconds, after.faults - before.faults, after.systemSeconds - before.systemSeconds, 0};
}

// A: the application's extractions of id 1 from one opened project with
// its mesh manager, each into a mesh set of its own.
class ApplicationSide {
 public:
  explicit ApplicationSide(const fs::path& folder) : m_project(ProjectIO::OpenProject(ProjectFile(folder))) {
    m_manager.InjectDB(ProjectIO::DBAccessor::Open(ProjectFile(folder)), folder / "dense" / "dense_meshes", false);
    m_manager.SetSegmentationMode(true);
    m_manager.SetExtractionLevel(m_project.GetPyramidHeight());
  }

  // One extraction; the triangles of its mesh.
  Measured Run(uint64_t& triangles) {
    auto set = std::make_shared<MeshSet>(nullptr, false, &m_manager);
    const Measured measured = Measure([&] {
      m_manager.CreateMesh(m_project, nullptr, {1}, 0, false, set);
      m_manager.RunUntilIdle(600.0);
    });
    triangles = 0;
    for (const auto& mesh : set->GetMeshes()) triangles += uint64_t(mesh->GetIndexCount() / 3);
    return measured;
  }

 private:
  ProjectIO::Project m_project;
  MeshManager m_manager;
};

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

// B: the library's walk of every cube of the pieces and its weld with
// normals, on every core; then the plain weld of the same walk.
Measured LibraryRun(const std::vector<Piece>& pieces, int size, int threads) {
  RasterResultStore store;
  store.Reset(false);
  std::vector<RasterWalk> walks;
  for (const Piece& piece : pieces) {
    const glm::ivec3 extent = piece.raster.GetSize();
    walks.push_back({&piece.raster, ExtractionRegion{0, 0, 0, extent.x - 1, extent.y - 1, extent.z - 1}, piece.origin});
  }
  std::shared_ptr<ExtractedMesh> mesh;
  const Measured walked =
      Measure([&] { MarchingCubes::ExtractSurfaces(walks, glm::ivec3(size), store, 0, size_t(threads)); });
  const Measured welded =
      Measure([&] { mesh = MarchingCubes::MergeRasterResultsWithNormals(store, 0, 1, size_t(threads)); });
  std::shared_ptr<ExtractedMesh> plain;
  const Measured plainWeld = Measure([&] { plain = MarchingCubes::MergeRasterResults(store, 0, 1, size_t(threads)); });
  return {walked.seconds + welded.seconds, walked.faults + welded.faults,
          walked.systemSeconds + welded.systemSeconds, walked.seconds + plainWeld.seconds};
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

// The project and the raw mask of one run, removed with it.
class Volume {
 public:
  explicit Volume(int size)
      : m_size(size),
        m_mask(testing_support::DenseNoiseMask(size, kLatticeSteps)),
        m_folder(fs::temp_directory_path() / fs::unique_path("velquor-extraction-bench-%%%%%%")) {
    fs::create_directories(m_folder);
    Convert(m_mask, size, m_folder);
  }
  ~Volume() { fs::remove_all(m_folder); }
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  int Size() const { return m_size; }
  const std::vector<uint8_t>& Mask() const { return m_mask; }
  const fs::path& Folder() const { return m_folder; }

 private:
  int m_size;
  std::vector<uint8_t> m_mask;
  fs::path m_folder;
};

fs::path RawMaskFile(const fs::path& folder) { return folder / "mask.raw"; }

void WriteRawMask(const Volume& volume) {
  std::ofstream out(RawMaskFile(volume.Folder()).string(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(volume.Mask().data()), std::streamsize(volume.Mask().size()));
}

std::vector<uint8_t> ReadRawMask(const fs::path& folder, int size) {
  std::vector<uint8_t> mask(size_t(size) * size * size);
  std::ifstream in(RawMaskFile(folder).string(), std::ios::binary);
  in.read(reinterpret_cast<char*>(mask.data()), std::streamsize(mask.size()));
  if (!in) mask.clear();
  return mask;
}

// The process's pool, which the weld and the mesh steps share, a worker a
// core but one: the calling thread takes parts too.
void StartPool(int cores) { TaskManager::GetInstance().Start(std::max(1, cores - 1)); }

struct Sides {
  std::vector<double> application, library, ratios, plainRatios, applicationFaults, libraryFaults,
      applicationSystem, librarySystem, libraryPlain;
  uint64_t triangles = 0;

  void Add(const Measured& a, const Measured& b) {
    application.push_back(a.seconds);
    library.push_back(b.seconds);
    ratios.push_back(a.seconds / b.seconds);
    plainRatios.push_back(a.seconds / b.plainWeldSeconds);
    libraryPlain.push_back(b.plainWeldSeconds);
    applicationFaults.push_back(double(a.faults));
    libraryFaults.push_back(double(b.faults));
    applicationSystem.push_back(a.systemSeconds);
    librarySystem.push_back(b.systemSeconds);
  }
  void Report(benchmark::State& state, int cores) const {
    state.counters["application_s"] = Median(application);
    state.counters["library_s"] = Median(library);
    state.counters["ratio_application_over_library"] = Median(ratios);
    state.counters["library_plain_weld_s"] = Median(libraryPlain);
    state.counters["ratio_application_over_library_plain_weld"] = Median(plainRatios);
    state.counters["application_faults"] = Median(applicationFaults);
    state.counters["library_faults"] = Median(libraryFaults);
    state.counters["application_system_s"] = Median(applicationSystem);
    state.counters["library_system_s"] = Median(librarySystem);
    state.counters["triangles"] = double(triangles);
    state.counters["cores"] = cores;
  }
};

void BM_ExtractionApplicationVsLibrary(benchmark::State& state) {
  const int cores = AvailableCores();
  StartPool(cores);
  testing_support::HiddenGLContext context;
  if (!context.Valid()) return state.SkipWithError("no GL context (run under Xvfb)");
  const Volume volume(int(state.range(0)));
  const std::vector<Piece> pieces = CutPieces(volume.Mask(), volume.Size());
  Sides sides;
  for (auto _ : state)
    for (int pair = 0; pair < kPairs; ++pair) {
      const Measured application = ApplicationSide(volume.Folder()).Run(sides.triangles);
      sides.Add(application, LibraryRun(pieces, volume.Size(), cores));
    }
  sides.Report(state, cores);
}
BENCHMARK(BM_ExtractionApplicationVsLibrary)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

constexpr char kSideLine[] = "side_seconds";

struct SideRun {
  Measured measured;
  uint64_t triangles = 0;
};

// One side run `runs` times in a child of this binary: each run's time,
// faults and triangles from the lines the child prints; empty when the
// child failed or printed fewer.
std::vector<SideRun> RunSideInChild(const std::string& side, const Volume& volume, int runs) {
  const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe --side=" + side +
                              " --size=" + std::to_string(volume.Size()) + " --runs=" + std::to_string(runs) +
                              " '--folder=" + volume.Folder().string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return {};
  std::vector<SideRun> done;
  char line[256];
  while (std::fgets(line, sizeof(line), child) != nullptr) {
    SideRun run;
    unsigned long long triangles = 0;
    if (std::sscanf(line, (std::string(kSideLine) + " %lf %ld %lf %llu %lf").c_str(), &run.measured.seconds,
                    &run.measured.faults, &run.measured.systemSeconds, &triangles,
                    &run.measured.plainWeldSeconds) == 5) {
      run.triangles = triangles;
      done.push_back(run);
    }
  }
  if (::pclose(child) != 0 || done.size() != size_t(runs)) return {};
  return done;
}

// The median time, faults, kernel time and plain weld of the runs after
// the first `warming`.
Measured MedianAfter(const std::vector<SideRun>& runs, size_t warming) {
  std::vector<double> seconds, faults, system, plain;
  for (size_t i = warming; i < runs.size(); ++i) {
    seconds.push_back(runs[i].measured.seconds);
    faults.push_back(double(runs[i].measured.faults));
    system.push_back(runs[i].measured.systemSeconds);
    plain.push_back(runs[i].measured.plainWeldSeconds);
  }
  return {Median(seconds), long(Median(faults)), Median(system), Median(plain)};
}

// `pairs` pairs of children, A then B, each running its side `runs` times
// and started `pauseSeconds` after the one before; a side's figure in a
// pair is the median of its runs after `warming`.
void RunPairsInChildren(benchmark::State& state, int pairs, int runs, size_t warming, int pauseSeconds = 0) {
  const Volume volume(int(state.range(0)));
  WriteRawMask(volume);
  Sides sides;
  for (auto _ : state)
    for (int pair = 0; pair < pairs; ++pair) {
      std::this_thread::sleep_for(std::chrono::seconds(pauseSeconds));
      const std::vector<SideRun> application = RunSideInChild("application", volume, runs);
      std::this_thread::sleep_for(std::chrono::seconds(pauseSeconds));
      const std::vector<SideRun> library = RunSideInChild("library", volume, runs);
      if (application.empty() || library.empty()) return state.SkipWithError("a side's process failed (see its output)");
      sides.triangles = application.back().triangles;
      sides.Add(MedianAfter(application, warming), MedianAfter(library, warming));
    }
  sides.Report(state, AvailableCores());
}

void BM_ExtractionInFreshProcesses(benchmark::State& state) { RunPairsInChildren(state, kFreshPairs, 1, 0); }
BENCHMARK(BM_ExtractionInFreshProcesses)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ExtractionInFreshProcessesAfterPause(benchmark::State& state) {
  RunPairsInChildren(state, kPausedPairs, 1, 0, kPauseSeconds);
}
BENCHMARK(BM_ExtractionInFreshProcessesAfterPause)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_ExtractionInWarmProcesses(benchmark::State& state) {
  RunPairsInChildren(state, kWarmPairs, kWarmRuns, kWarmingRuns);
}
BENCHMARK(BM_ExtractionInWarmProcesses)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

struct SideRequest {
  std::string side;
  int size = 0;
  int runs = 1;
  fs::path folder;
};

// The child's arguments, when this process is one side of a pair.
std::optional<SideRequest> ParseSideRequest(int argc, char** argv) {
  SideRequest request;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--side=", 0) == 0) request.side = argument.substr(7);
    else if (argument.rfind("--size=", 0) == 0) request.size = std::atoi(argument.c_str() + 7);
    else if (argument.rfind("--runs=", 0) == 0) request.runs = std::atoi(argument.c_str() + 7);
    else if (argument.rfind("--folder=", 0) == 0) request.folder = argument.substr(9);
  }
  if (request.side.empty()) return std::nullopt;
  return request;
}

void PrintSideLine(const Measured& measured, uint64_t triangles) {
  std::printf("%s %.6f %ld %.6f %llu %.6f\n", kSideLine, measured.seconds, measured.faults, measured.systemSeconds,
              static_cast<unsigned long long>(triangles), measured.plainWeldSeconds);
}

// Runs one side as often as asked, printing each run's time; non-zero when
// it could not.
int RunSide(const SideRequest& request) {
  const int cores = AvailableCores();
  StartPool(cores);
  if (request.runs < 1) return std::fprintf(stderr, "--runs is 1 or more\n"), 1;
  if (request.side == "application") {
    testing_support::HiddenGLContext context;
    if (!context.Valid()) return std::fprintf(stderr, "no GL context (run under Xvfb)\n"), 1;
    ApplicationSide application(request.folder);
    for (int run = 0; run < request.runs; ++run) {
      uint64_t triangles = 0;
      const Measured measured = application.Run(triangles);
      PrintSideLine(measured, triangles);
    }
  } else if (request.side == "library") {
    const std::vector<uint8_t> mask = ReadRawMask(request.folder, request.size);
    if (request.size <= 0 || mask.empty()) return std::fprintf(stderr, "no mask of that size in the folder\n"), 1;
    const std::vector<Piece> pieces = CutPieces(mask, request.size);
    for (int run = 0; run < request.runs; ++run) PrintSideLine(LibraryRun(pieces, request.size, cores), 0);
  } else {
    return std::fprintf(stderr, "--side is application or library\n"), 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<SideRequest> request = ParseSideRequest(argc, argv)) return RunSide(*request);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
