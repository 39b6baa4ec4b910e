// Mesh file import beside Assimp. A textured OBJ of N triangles (a wavy
// grid in four bands, each band its own material with its own PNG) and the
// GLB that `gltfpack -noq -te` makes of it: from file to stored geometry
// record (MeshManager::ImportMeshFilesSync) against Assimp's ReadFile with
// Triangulate | JoinIdenticalVertices on the same files. Every run is a
// child process, so that its peak resident size (wait4's ru_maxrss) is its
// own; BM_EmptyChild gives the part every child inherits. Also the time
// LZ4-HC level 9 takes over the stored record's bytes (its share of the
// import), and the export of the stored mesh to OBJ beside `assimp export`
// of the same file (which reads the file as well).
#include <lz4.h>
#include <lz4hc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "foundation/meshmanager/meshmanager.h"
#include "nqframework/nqrecords/meshdatarecord.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

constexpr int kImportBenchMaterials = 4;
constexpr const char* kImportBenchObj = "mesh.obj";

struct ChildRun {
  double seconds = 0.0;
  double peakMB = 0.0;
  bool ok = false;
};

// Runs `work` in a forked child; its wall time, peak RSS and whether it
// returned true. The parent starts no threads, so the child inherits none.
template <typename Work>
ChildRun RunInChild(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ChildRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void ReportChild(benchmark::State& state, const ChildRun& run) {
  if (!run.ok) state.SkipWithError("the child failed");
  state.SetIterationTime(run.seconds);
  state.counters["peak_MB"] = run.peakMB;
}

// The OBJ, its MTL and PNGs, and the GLB of one size, made once per run.
struct ImportFixture {
  testing_support::TempFolder folder;
  boost::filesystem::path obj;
  boost::filesystem::path glb;
};

void WriteImportBenchObj(const boost::filesystem::path& path, int64_t triangles) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(triangles) / 2.0)) + 1;
  std::ofstream out(path.string());
  out << "mtllib mesh.mtl\n";
  char line[192];  // two faces of six numbers of up to ten digits
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float z = std::sin(x * 0.05f) * std::cos(y * 0.07f) * 4.0f;
      std::snprintf(line, sizeof line, "v %d %d %.4f\nvt %.5f %.5f\n", x, y, z, x / float(side), y / float(side));
      out << line;
    }
  }
  const int band = (side - 1 + kImportBenchMaterials - 1) / kImportBenchMaterials;
  for (int y = 0; y + 1 < side; ++y) {
    if (y % band == 0) out << "usemtl m" << y / band << "\n";
    for (int x = 0; x + 1 < side; ++x) {
      const int a = y * side + x + 1;
      const int b = a + 1;
      const int c = a + side;
      const int d = c + 1;
      std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, b, b, d, d,
                    c, c);
      out << line;
    }
  }
}

const ImportFixture& FixtureFor(int64_t triangles) {
  static std::map<int64_t, std::unique_ptr<ImportFixture>> fixtures;
  std::unique_ptr<ImportFixture>& fixture = fixtures[triangles];
  if (fixture) return *fixture;
  fixture = std::make_unique<ImportFixture>();
  fixture->obj = fixture->folder / kImportBenchObj;
  fixture->glb = fixture->folder / "mesh.glb";
  WriteImportBenchObj(fixture->obj, triangles);
  std::string mtl;
  const char* colours[kImportBenchMaterials] = {"red-blue", "green-yellow", "white-black", "orange-purple"};
  for (int m = 0; m < kImportBenchMaterials; ++m) {
    const std::string png = "t" + std::to_string(m) + ".png";
    mtl += "newmtl m" + std::to_string(m) + "\nKd 1 1 1\nmap_Kd " + png + "\n";
    testing_support::CommandOutput("/usr/bin/convert -size 512x512 gradient:" + std::string(colours[m]) + " " +
                                   (fixture->folder / png).string());
  }
  fixture->folder.WriteFile("mesh.mtl", mtl);
  testing_support::CommandOutput("/usr/bin/gltfpack -noq -te -i " + fixture->obj.string() + " -o " +
                                 fixture->glb.string() + " > /dev/null 2>&1");
  return *fixture;
}

// A fresh project in `folder` with `file` imported; true when stored.
bool ImportIntoFreshProject(const boost::filesystem::path& folder, const boost::filesystem::path& file) {
  boost::filesystem::create_directories(folder);
  MeshManager manager;
  manager.InjectDB(ProjectIO::DBAccessor::Create(folder / "p.vqg"), folder / "p_meshes", false);
  return manager.ImportMeshFilesSync({file}) &&
         manager.GetDB().GetExperimentValue("meshMeta::" + file.filename().string(), glm::ivec2(0)).y > 0;
}

bool AssimpRead(const boost::filesystem::path& file) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(file.string(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  return scene != nullptr && scene->mNumMeshes > 0;
}

void BM_EmptyChild(benchmark::State& state) {
  FixtureFor(state.range(0));
  for (auto _ : state) ReportChild(state, RunInChild([] { return true; }));
}

// The OBJ or the GLB into a fresh project per round.
void ImportBench(benchmark::State& state, bool glb) {
  const ImportFixture& fixture = FixtureFor(state.range(0));
  const boost::filesystem::path& file = glb ? fixture.glb : fixture.obj;
  int round = 0;
  for (auto _ : state) {
    const boost::filesystem::path project = fixture.folder / (file.extension().string() + std::to_string(round++));
    ReportChild(state, RunInChild([&] { return ImportIntoFreshProject(project, file); }));
  }
  state.counters["file_MB"] = static_cast<double>(boost::filesystem::file_size(file)) / 1e6;
}

void AssimpBench(benchmark::State& state, bool glb) {
  const ImportFixture& fixture = FixtureFor(state.range(0));
  const boost::filesystem::path& file = glb ? fixture.glb : fixture.obj;
  for (auto _ : state) ReportChild(state, RunInChild([&] { return AssimpRead(file); }));
}

void BM_ImportObjToStoredRecord(benchmark::State& state) { ImportBench(state, false); }
void BM_AssimpReadObj(benchmark::State& state) { AssimpBench(state, false); }
void BM_ImportGlbToStoredRecord(benchmark::State& state) { ImportBench(state, true); }
void BM_AssimpReadGlb(benchmark::State& state) { AssimpBench(state, true); }

// The project the export and LZ4 benchmarks read: the OBJ imported once.
const boost::filesystem::path& StoredProjectFor(int64_t triangles) {
  static std::map<int64_t, boost::filesystem::path> projects;
  boost::filesystem::path& project = projects[triangles];
  if (!project.empty()) return project;
  const ImportFixture& fixture = FixtureFor(triangles);
  project = fixture.folder / "stored";
  RunInChild([&] { return ImportIntoFreshProject(project, fixture.obj); });
  return project;
}

std::vector<char> Decompressed(const std::vector<char>& block, int32_t size) {
  std::vector<char> raw(static_cast<size_t>(size));
  LZ4_decompress_safe(block.data(), raw.data(), static_cast<int>(block.size()), size);
  return raw;
}

double CompressHc9(const std::vector<char>& raw) {
  std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(raw.size()))));
  return LZ4_compress_HC(raw.data(), packed.data(), static_cast<int>(raw.size()), static_cast<int>(packed.size()), 9);
}

// LZ4-HC level 9 over the stored mesh's vertex and index bytes on one
// thread: what the store spent on them before it compressed them in chunks
// on several threads.
void BM_Lz4Hc9OfTheStoredRecord(benchmark::State& state) {
  const boost::filesystem::path& project = StoredProjectFor(state.range(0));
  MeshDataRecord record;
  if (!MeshRecordStore(ProjectIO::DBAccessor::Open(project / "p.vqg"), project / "p_meshes")
           .ReadGeometry(kImportBenchObj, record)) {
    state.SkipWithError("no stored record");
    return;
  }
  const std::vector<char> vertices = Decompressed(record.vertexData, record.vertexByteCount);
  const std::vector<char> indices = Decompressed(record.indexData, record.indexByteCount);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CompressHc9(vertices) + CompressHc9(indices));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["raw_MB"] = (vertices.size() + indices.size()) / 1e6;
}

void BM_ExportStoredMeshToObj(benchmark::State& state) {
  const boost::filesystem::path& project = StoredProjectFor(state.range(0));
  for (auto _ : state) {
    ReportChild(state, RunInChild([&] {
                  MeshManager manager;
                  manager.InjectDB(ProjectIO::DBAccessor::Open(project / "p.vqg"), project / "p_meshes", false);
                  return manager.ExportMeshOBJsSync({kImportBenchObj}, {project / "out" / "mesh.obj"});
                }));
  }
}

void BM_AssimpExportObj(benchmark::State& state) {
  const ImportFixture& fixture = FixtureFor(state.range(0));
  const std::string out = (fixture.folder / "assimp-out.obj").string();
  const std::string in = fixture.obj.string();
  for (auto _ : state) {
    ReportChild(state, RunInChild([&] {
                  const int quiet = ::open("/dev/null", O_WRONLY);
                  ::dup2(quiet, STDOUT_FILENO);
                  ::execl("/usr/bin/assimp", "assimp", "export", in.c_str(), out.c_str(), nullptr);
                  return false;
                }));
  }
}

#define VELQUOR_MESH_IMPORT_BENCH(name)                                                                  \
  BENCHMARK(name)->Arg(500000)->Arg(1000000)->Arg(2000000)->Iterations(2)->UseManualTime()->Unit( \
      benchmark::kMillisecond)

VELQUOR_MESH_IMPORT_BENCH(BM_EmptyChild);
VELQUOR_MESH_IMPORT_BENCH(BM_ImportObjToStoredRecord);
VELQUOR_MESH_IMPORT_BENCH(BM_AssimpReadObj);
VELQUOR_MESH_IMPORT_BENCH(BM_ImportGlbToStoredRecord);
VELQUOR_MESH_IMPORT_BENCH(BM_AssimpReadGlb);
VELQUOR_MESH_IMPORT_BENCH(BM_Lz4Hc9OfTheStoredRecord);
VELQUOR_MESH_IMPORT_BENCH(BM_ExportStoredMeshToObj);
VELQUOR_MESH_IMPORT_BENCH(BM_AssimpExportObj);

}  // namespace
