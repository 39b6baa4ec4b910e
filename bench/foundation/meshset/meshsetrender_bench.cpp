// The mesh set's frame against VTK in the same run: spheres of 50,000
// triangles each in a grid filling a 1280 x 720 view (a vertical field of
// view of 45 degrees, from the origin along +y, z up), drawn by the mesh set's
// DrawHighlighted, Update, Render and DrawHighlighted as the application
// calls them each frame, and by VTK (meshsetrender_compare.py) with one
// actor per mesh, the same triangles, normals, view and size. Optionally
// further meshes behind the viewer, which the frustum test leaves out.
// Reported: the mean wall time of five frames (glFinish included) and the CPU
// time of the process per frame, of both sides, VTK's over ours (at least
// 1: ours is no slower), and the time of the mesh set's calls alone (with
// nothing in view: the box tests and the sorting).
//
// Needs a GL context (Xvfb and Mesa's llvmpipe) and the data archive's
// programs. Release build only (see bench/CMakeLists.txt); never run by CI.
#include <epoxy/gl.h>
#include <lz4.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include "benchtemp.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/pythonoutput.h"

namespace {

constexpr int kMeshBenchWidth = 1280;
constexpr int kMeshBenchHeight = 720;
constexpr float kMeshBenchFieldOfView = 45.0f;  // vertical, whole angle, degrees
constexpr float kMeshBenchNear = 0.1f;
constexpr float kMeshBenchFar = 100.0f;
// A sphere of kMeshBenchRings x kMeshBenchSegments quads: 50,000 triangles.
constexpr int kMeshBenchRings = 100;
constexpr int kMeshBenchSegments = 250;
constexpr float kMeshBenchRadius = 0.6f;
// The visible grid: 20 columns by 10 rows, 1.4 apart, 20 ahead.
constexpr int kMeshBenchColumns = 20;
constexpr float kMeshBenchSpacing = 1.4f;
constexpr float kMeshBenchDistance = 20.0f;
constexpr int kMeshBenchFrames = 5;

// Stride-4 vertices (position, packed normal) and 16-bit triangles.
struct SphereGeometry {
  std::vector<float> words;
  std::vector<uint16_t> indices;
};

SphereGeometry MakeSphereGeometry() {
  SphereGeometry sphere;
  for (int ring = 0; ring <= kMeshBenchRings; ++ring) {
    const float polar = 3.14159265f * float(ring) / float(kMeshBenchRings);
    for (int segment = 0; segment <= kMeshBenchSegments; ++segment) {
      const float azimuth = 6.2831853f * float(segment) / float(kMeshBenchSegments);
      const glm::vec3 normal(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                             std::cos(polar));
      const glm::vec3 p = normal * kMeshBenchRadius;
      sphere.words.insert(sphere.words.end(), {p.x, p.y, p.z, 0.0f});
      const int8_t packed[4] = {int8_t(normal.x * 127), int8_t(normal.y * 127), int8_t(normal.z * 127), 0};
      std::memcpy(&sphere.words.back(), packed, 4);
    }
  }
  const int row = kMeshBenchSegments + 1;
  for (int ring = 0; ring < kMeshBenchRings; ++ring)
    for (int segment = 0; segment < kMeshBenchSegments; ++segment) {
      const auto a = uint16_t(ring * row + segment), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
      // Counter-clockwise seen from outside.
      sphere.indices.insert(sphere.indices.end(), {a, c, b, b, c, d});
    }
  return sphere;
}

std::vector<char> CompressMeshBenchBlock(const void* bytes, int size) {
  std::vector<char> block(size_t(LZ4_compressBound(size)));
  block.resize(size_t(LZ4_compress_default(static_cast<const char*>(bytes), block.data(), size, int(block.size()))));
  return block;
}

// The sphere moved to `centre`, as a project stores a mesh.
MeshDataRecord SphereRecord(const SphereGeometry& sphere, const glm::vec3& centre) {
  std::vector<float> words = sphere.words;
  for (size_t v = 0; v < words.size(); v += 4)
    for (int axis = 0; axis < 3; ++axis) words[v + axis] += centre[axis];
  MeshDataRecord record;
  record.vertexByteCount = int32_t(words.size() * 4);
  record.vertexData = CompressMeshBenchBlock(words.data(), record.vertexByteCount);
  record.vertexStride = 4;
  record.indexByteCount = int32_t(sphere.indices.size() * 2);
  record.indexData = CompressMeshBenchBlock(sphere.indices.data(), record.indexByteCount);
  record.indexSize = 2;
  record.bounds = {centre - kMeshBenchRadius, centre + kMeshBenchRadius};
  return record;
}

// The first `count` cells of the grid ahead, row by row from the top left.
std::vector<glm::vec3> VisibleCentres(int count) {
  std::vector<glm::vec3> centres;
  const int rows = (count + kMeshBenchColumns - 1) / kMeshBenchColumns;
  for (int i = 0; i < count; ++i) {
    const float column = float(i % kMeshBenchColumns) - 0.5f * float(kMeshBenchColumns - 1);
    const float row = 0.5f * float(rows - 1) - float(i / kMeshBenchColumns);
    centres.emplace_back(column * kMeshBenchSpacing, kMeshBenchDistance, row * kMeshBenchSpacing);
  }
  return centres;
}

// Behind the viewer, in a block of 10 x 10 x 10.
std::vector<glm::vec3> HiddenCentres(int count) {
  std::vector<glm::vec3> centres;
  for (int i = 0; i < count; ++i)
    centres.emplace_back(float(i % 10 - 5) * 2.0f, -5.0f - float(i / 100) * 2.0f, float(i / 10 % 10 - 5) * 2.0f);
  return centres;
}

double ProcessCpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
}

testing_support::HiddenGLContext& MeshBenchContext() {
  static auto* context = new testing_support::HiddenGLContext;
  return *context;
}

struct MeshBenchFrames {
  double wallMs = 0.0;
  double cpuMs = 0.0;
  // The mesh set's calls alone, without the clear and the glFinish: with
  // nothing in view, the box tests and the sorting.
  double callsMs = 0.0;
};

// The application's frame, kMeshBenchFrames times, after one untimed frame.
MeshBenchFrames TimeMeshSetFrames(MeshSet& set, const NQ::Camera& camera, NQ::FBO& target) {
  double callsMs = 0.0;
  const auto frame = [&] {
    auto called = std::chrono::steady_clock::now();
    set.DrawHighlighted(camera);
    set.Update(nullptr, camera.GetPosition(), 0.0f);
    callsMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called).count();
    target.Bind();
    glViewport(0, 0, kMeshBenchWidth, kMeshBenchHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    called = std::chrono::steady_clock::now();
    set.Render(camera);
    set.DrawHighlighted(camera);
    callsMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called).count();
    target.Unbind();
    glFinish();
  };
  frame();
  callsMs = 0.0;
  const double cpuStarted = ProcessCpuMilliseconds();
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kMeshBenchFrames; ++i) frame();
  MeshBenchFrames frames;
  frames.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() /
                  kMeshBenchFrames;
  frames.cpuMs = (ProcessCpuMilliseconds() - cpuStarted) / kMeshBenchFrames;
  frames.callsMs = callsMs / kMeshBenchFrames;
  return frames;
}

// VTK's frame over the same visible spheres: "frame MS CPU_MS" from the script.
MeshBenchFrames TimeVtkFrames(const SphereGeometry& sphere, const std::vector<glm::vec3>& centres) {
  const std::string words = BenchTempPath("velquor-meshset-bench-sphere", "raw");
  const std::string indices = BenchTempPath("velquor-meshset-bench-indices", "raw");
  const std::string places = BenchTempPath("velquor-meshset-bench-centres", "raw");
  std::ofstream(words, std::ios::binary)
      .write(reinterpret_cast<const char*>(sphere.words.data()), std::streamsize(sphere.words.size() * 4));
  std::ofstream(indices, std::ios::binary)
      .write(reinterpret_cast<const char*>(sphere.indices.data()), std::streamsize(sphere.indices.size() * 2));
  std::ofstream(places, std::ios::binary)
      .write(reinterpret_cast<const char*>(centres.data()), std::streamsize(centres.size() * sizeof(glm::vec3)));
  MeshBenchFrames frames;
  for (const std::string& line : testing_support::CommandOutputLines(
           std::string("/usr/bin/python3 ") + VELQUOR_MESHSET_RENDER_COMPARE + " " + words + " " + indices + " " +
           places + " " + std::to_string(kMeshBenchFrames)))
    std::sscanf(line.c_str(), "frame %lf %lf", &frames.wallMs, &frames.cpuMs);
  for (const std::string& path : {words, indices, places}) std::remove(path.c_str());
  return frames;
}

// Arguments: visible meshes, meshes behind the viewer.
void BM_MeshSetRender(benchmark::State& state) {
  if (!MeshBenchContext().Valid()) return state.SkipWithError("no GL context (run under Xvfb)");
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  if (archive == nullptr) return state.SkipWithError("the data archive does not open");
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::Shader::ResetCurrentProgram();
  const int visible = int(state.range(0));
  const int hidden = int(state.range(1));
  const SphereGeometry sphere = MakeSphereGeometry();
  const std::vector<glm::vec3> visibleCentres = VisibleCentres(visible);
  std::vector<glm::vec3> centres = visibleCentres;
  for (const glm::vec3& c : HiddenCentres(hidden)) centres.push_back(c);

  MeshManager manager;
  MeshSet set(nullptr, false, &manager);
  const bool keepGoing = false;
  for (size_t i = 0; i < centres.size(); ++i) {
    const std::string name = "sphere" + std::to_string(i);
    manager.SetStoredMeshColor(name, glm::vec3(80 + i % 7 * 25, 200 - i % 5 * 30, 120 + i % 3 * 40));
    auto mesh = std::make_shared<SurfaceMesh>(SphereRecord(sphere, centres[i]), name, keepGoing);
    mesh->Upload(true);
    set.AddMesh(mesh);
  }
  NQ::Camera camera;
  camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
  camera.SetPosition(glm::vec3(0.0f));
  camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  camera.SetPerspective(kMeshBenchFieldOfView, float(kMeshBenchWidth) / float(kMeshBenchHeight));
  camera.SetClipPlanes(kMeshBenchNear, kMeshBenchFar);
  camera.UpdateViewMatrix();
  camera.UpdateProjectionMatrix();
  NQ::FBO target;
  if (target.Init(kMeshBenchWidth, kMeshBenchHeight, true, false, true, false) != 0)
    return state.SkipWithError("no 1280 x 720 target");

  MeshBenchFrames ours;
  for (auto _ : state) ours = TimeMeshSetFrames(set, camera, target);
  state.counters["meshes_visible"] = visible;
  state.counters["meshes_behind"] = hidden;
  state.counters["triangles_visible"] = double(visible) * double(sphere.indices.size() / 3);
  state.counters["ours_frame_ms"] = ours.wallMs;
  state.counters["ours_cpu_ms"] = ours.cpuMs;
  state.counters["ours_calls_ms"] = ours.callsMs;
  if (visible == 0) return;
  const MeshBenchFrames vtk = TimeVtkFrames(sphere, visibleCentres);
  if (vtk.wallMs <= 0.0) return state.SkipWithError("meshsetrender_compare.py printed nothing (python3-vtk9?)");
  state.counters["vtk_frame_ms"] = vtk.wallMs;
  state.counters["vtk_cpu_ms"] = vtk.cpuMs;
  state.counters["ratio_vtk_ours"] = vtk.wallMs / ours.wallMs;
}
// 200 visible meshes, the same with 1000 behind the viewer, those 1000
// alone (their box tests), and 100 visible for the growth.
BENCHMARK(BM_MeshSetRender)
    ->Args({200, 0})
    ->Args({200, 1000})
    ->Args({0, 1000})
    ->Args({0, 0})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
