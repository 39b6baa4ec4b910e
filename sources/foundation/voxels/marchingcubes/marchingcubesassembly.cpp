// The assembly half of MarchingCubes: welding a store slot into one mesh,
// components, splitting and smoothing.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/meshsimplifier.h"

namespace {

// The slot of `label`, or -1 when it has no slot or no appended result.
int64_t FilledSlotOf(const RasterResultStore& store, uint16_t label) {
  if (label == 0 || label > store.SlotCount()) return -1;
  const size_t slot = label - 1u;
  return store.counts[slot] < 1 ? -1 : static_cast<int64_t>(slot);
}

std::shared_ptr<ExtractedMesh> WeldSlot(const RasterResultStore& store, uint16_t label) {
  const int64_t slot = FilledSlotOf(store, label);
  if (slot < 0) return ExtractedMesh::Create(0, 0);
  const EdgeVertexMap merged = EdgeVertexMap::Merge(store.vertexMaps[static_cast<size_t>(slot)]);
  const auto& lists = store.triangleLists[static_cast<size_t>(slot)];
  size_t triangleTotal = 0;
  for (const auto& list : lists) triangleTotal += list.size();
  auto mesh = ExtractedMesh::Create(merged.Size(), triangleTotal);
  const auto& entries = merged.Entries();
  for (size_t k = 0; k < entries.size(); ++k) {
    const glm::vec3& p = entries[k].vertex.position;
    mesh->vertices[k].x = p.x;
    mesh->vertices[k].y = p.y;
    mesh->vertices[k].z = p.z;
  }
  uint64_t* index = mesh->indices.get();
  for (const auto& list : lists) {
    for (const EdgeTriangle& triangle : list) {
      for (EdgeKey key : triangle) *index++ = static_cast<uint64_t>(merged.IndexOf(key));
    }
  }
  return mesh;
}

void SimplifyWeldedMesh(ExtractedMesh& mesh) {
  MeshSimplifier simplifier;
  simplifier.triangles.resize(mesh.triangleCount);
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) simplifier.triangles[t].v[k] = static_cast<int32_t>(mesh.indices[3 * t + k]);
  }
  simplifier.vertices.resize(mesh.vertexCount);
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
    simplifier.vertices[v].p = glm::vec3(mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z);
  }
  simplifier.SimplifyMesh(static_cast<int32_t>(mesh.triangleCount) / 3, 7.0, false);
  mesh.vertexCount = simplifier.vertices.size();
  mesh.vertices.resize(mesh.vertexCount);
  mesh.triangleCount = simplifier.triangles.size();
  mesh.indices = std::make_unique<uint64_t[]>(3 * mesh.triangleCount);
  simplifier.WriteResult(mesh.vertices.data(), mesh.indices.get());
}

// Inserts `value` into a sorted set kept as a flat array.
void InsertSortedNeighbour(std::vector<uint64_t>& set, uint64_t value) {
  auto it = std::lower_bound(set.begin(), set.end(), value);
  if (it == set.end() || *it != value) set.insert(it, value);
}

}  // namespace

std::shared_ptr<ExtractedMesh> MarchingCubes::MergeRasterResults(const RasterResultStore& store,
                                                                 int computeComponents, uint16_t label) {
  auto mesh = WeldSlot(store, label);
  if (computeComponents) mesh->FindComponents();
  return mesh;
}

std::shared_ptr<ExtractedMesh> MarchingCubes::MergeAndSimplifyRasterResults(const RasterResultStore& store,
                                                                            int computeComponents, uint16_t label) {
  auto mesh = WeldSlot(store, label);
  SimplifyWeldedMesh(*mesh);
  if (computeComponents) mesh->FindComponents();
  return mesh;
}

std::vector<std::shared_ptr<ExtractedMesh>> MarchingCubes::SplitComponents(const ExtractedMesh& mesh) {
  std::vector<std::shared_ptr<ExtractedMesh>> parts;
  if (!mesh.triangleComponent) return parts;
  std::unordered_map<uint64_t, size_t> componentOfRoot;
  for (size_t i = 0; i < mesh.componentCount; ++i) {
    auto part = ExtractedMesh::Create(mesh.componentVertexCounts[i], mesh.componentTriangleCounts[i]);
    part->vertexCount = 0;
    part->triangleCount = 0;
    parts.push_back(std::move(part));
    componentOfRoot[mesh.componentRoots[i]] = i;
  }
  // Per component, the new number of each source vertex it has taken.
  std::vector<std::unordered_map<uint64_t, uint64_t>> renumbered(parts.size());
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    auto listed = componentOfRoot.find(mesh.triangleComponent[t]);
    if (listed == componentOfRoot.end()) continue;
    ExtractedMesh& part = *parts[listed->second];
    auto& numbers = renumbered[listed->second];
    for (int k = 0; k < 3; ++k) {
      const uint64_t source = mesh.indices[3 * t + k];
      auto [it, added] = numbers.emplace(source, part.vertexCount);
      if (added) {
        const MeshVertex& vertex = mesh.vertices[source];
        part.vertices[part.vertexCount++] = vertex;
        part.GrowBounds(vertex.x, vertex.y, vertex.z);
      }
      part.indices[3 * part.triangleCount + k] = it->second;
    }
    ++part.triangleCount;
  }
  return parts;
}

std::vector<std::vector<uint64_t>> MarchingCubes::BuildVertexNeighbours(const ExtractedMesh& mesh) {
  std::vector<std::vector<uint64_t>> neighbours(mesh.vertexCount);
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    const uint64_t p = mesh.indices[3 * t];
    const uint64_t q = mesh.indices[3 * t + 1];
    const uint64_t r = mesh.indices[3 * t + 2];
    InsertSortedNeighbour(neighbours[p], q);
    InsertSortedNeighbour(neighbours[p], r);
    InsertSortedNeighbour(neighbours[q], r);
    InsertSortedNeighbour(neighbours[q], p);
    InsertSortedNeighbour(neighbours[r], p);
    InsertSortedNeighbour(neighbours[r], q);
  }
  return neighbours;
}

void MarchingCubes::SmoothMesh(ExtractedMesh& mesh, uint32_t iterations) {
  if (iterations == 0 || mesh.vertexCount == 0) return;
  const auto neighbours = BuildVertexNeighbours(mesh);
  // Positions and the fourth word as four floats, so that word is averaged too.
  std::vector<glm::vec4> current(mesh.vertexCount);
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
    float word;
    std::memcpy(&word, mesh.vertices[v].normal, sizeof(word));
    current[v] = glm::vec4(mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z, word);
  }
  std::vector<glm::vec4> next(mesh.vertexCount);
  for (uint32_t pass = 0; pass < iterations; ++pass) {
    for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
      glm::vec4 sum = current[v];
      for (uint64_t n : neighbours[v]) sum += current[n];
      next[v] = sum * (1.0f / static_cast<float>(neighbours[v].size() + 1));
    }
    current.swap(next);
  }
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
    mesh.vertices[v].x = current[v].x;
    mesh.vertices[v].y = current[v].y;
    mesh.vertices[v].z = current[v].z;
    std::memcpy(mesh.vertices[v].normal, &current[v].w, sizeof(float));
  }
}
