// Storing a large surface mesh: SurfaceMesh::SaveToDB of a stride-7 mesh
// beside Debian's `lz4 -9` on the same raw vertex and index bytes (the
// record should add only framing), and decoding the record back with its
// collision tree.
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// Each vertex is seven 4-byte words: three for position, one holding the packed normal, one the
// packed colour, and two for texture coordinates. Byte sizes below are therefore vertex count
// times stride times 4.
constexpr int kStoreBenchStride = 7;

// A wavy grid of about `triangles` triangles, stride 7, 32-bit indices.
std::shared_ptr<SurfaceMesh> MakeStoreBenchMesh(int64_t triangles) {
  // Vertices along one edge, one more than the cells, each cell giving two triangles. 500000 gives
  // 501 vertices and 500 * 500 * 2 = 500000 triangles; 1000000 gives 708 and 999698, because the
  // root is truncated.
  const int side = int(std::sqrt(double(triangles) / 2.0)) + 1;
  auto mesh = std::make_shared<SurfaceMesh>("bench");
  std::vector<float> words;
  words.reserve(size_t(side) * side * kStoreBenchStride);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float z = std::sin(x * 0.05f) * std::cos(y * 0.07f) * 4.0f;
      // The two zeros after z only reserve words 3 and 4, which the copies below fill.
      words.insert(words.end(), {float(x), float(y), z, 0.0f, 0.0f, x / float(side), y / float(side)});
      const int8_t normal[4] = {0, 0, 127, 0};
      const uint8_t colour[4] = {uint8_t(x), uint8_t(y), 128, 0};
      // Copying bytes keeps the packed bit pattern; assigning the values would convert them to
      // floats. With the vertex just appended, size - 4 is its word 3 and size - 3 its word 4.
      std::memcpy(&words[words.size() - 4], normal, 4);
      std::memcpy(&words[words.size() - 3], colour, 4);
    }
  }
  mesh->SetVertices(words, kStoreBenchStride);
  std::vector<uint32_t> indices;
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      const uint32_t a = uint32_t(y * side + x);
      // Both triangles share the diagonal from a + 1 to a + side and wind counter-clockwise seen
      // from +z, matching the stored normal. The loops stop one short of the edge so a + side + 1
      // stays in range.
      indices.insert(indices.end(), {a, a + 1, a + uint32_t(side), a + 1, a + uint32_t(side) + 1, a + uint32_t(side)});
    }
  }
  mesh->SetIndices32(indices);
  mesh->SetBoundingBox(glm::vec3(0.0f, 0.0f, -4.0f), glm::vec3(float(side), float(side), 4.0f));
  return mesh;
}

void BM_SaveMeshToDB(benchmark::State& state) {
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "p.vqg");
  auto mesh = MakeStoreBenchMesh(state.range(0));
  for (auto _ : state) {
    if (!mesh->Save(db, folder / "p_meshes", glm::vec3(200.0f), glm::mat4(1.0f))) state.SkipWithError("not stored");
  }
  // Decimal megabytes before compression: at 500000 triangles, 251001 vertices * 28 bytes plus
  // 1500000 indices * 4 bytes is about 13.0.
  state.counters["raw_MB"] = (mesh->GetVertexCount() * kStoreBenchStride * 4.0 + mesh->GetIndexCount() * 4.0) / 1e6;
}
BENCHMARK(BM_SaveMeshToDB)->Arg(500000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same raw bytes through the lz4 command at level 9.
void BM_Lz4CommandOnTheSameBytes(benchmark::State& state) {
  testing_support::TempFolder folder;
  auto mesh = MakeStoreBenchMesh(state.range(0));
  const std::string vertices((const char*)mesh->GetVertices(), size_t(mesh->GetVertexCount()) * kStoreBenchStride * 4);
  const std::string indices((const char*)mesh->GetIndices32(), size_t(mesh->GetIndexCount()) * 4);
  const auto vertexFile = folder.WriteFile("v.raw", vertices);
  const auto indexFile = folder.WriteFile("i.raw", indices);
  for (auto _ : state) {
    // The -f flag lets later iterations overwrite the .lz4 files left by the first. Process start
    // and file access count towards the time.
    testing_support::CommandOutput("/usr/bin/lz4 -9 -q -f " + vertexFile.string() + " " + vertexFile.string() +
                                   ".lz4 && /usr/bin/lz4 -9 -q -f " + indexFile.string() + " " +
                                   indexFile.string() + ".lz4");
  }
}
// Wall time is needed here, since the work happens in child processes whose CPU time is not the
// benchmark thread's.
BENCHMARK(BM_Lz4CommandOnTheSameBytes)->Arg(500000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding a stored record and building its collision tree, per million
// triangles.
void BM_DecodeWithCollisionTree(benchmark::State& state) {
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "p.vqg");
  auto mesh = MakeStoreBenchMesh(state.range(0));
  mesh->Save(db, folder / "p_meshes", glm::vec3(200.0f), glm::mat4(1.0f));
  MeshDataRecord record;
  // Read once outside the loop, so fetching the record is not timed.
  MeshRecordStore(db, folder / "p_meshes").ReadGeometry("bench", record);
  const bool cancel = false;
  for (auto _ : state) {
    SurfaceMesh loaded(record, "bench", cancel);
    benchmark::DoNotOptimize(loaded.GetCollisionMesh());
  }
  state.counters["Mtriangles"] = mesh->GetIndexCount() / 3 / 1e6;
}
BENCHMARK(BM_DecodeWithCollisionTree)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
