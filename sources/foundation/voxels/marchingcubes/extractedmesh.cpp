#include "foundation/voxels/marchingcubes/extractedmesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/marchingcubes/assemblythreads.h"

namespace {

glm::vec3 ExtractedVertexPosition(const MeshVertex& vertex) { return {vertex.x, vertex.y, vertex.z}; }

int8_t PackNormalComponent(float component) { return static_cast<int8_t>(std::floor(127.0f * component)); }

// Path-halving find over a flat parent array.
uint64_t FindComponentRoot(std::vector<uint64_t>& parent, uint64_t v) {
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

// Joins the sets of a and b, b's root moving below a's; with `size`, the
// sizes of the roots follow. True when they were two sets.
bool UniteComponents(std::vector<uint64_t>& parent, uint64_t a, uint64_t b, std::vector<uint64_t>* size) {
  const uint64_t rootA = FindComponentRoot(parent, a);
  const uint64_t rootB = FindComponentRoot(parent, b);
  if (rootA == rootB) return false;
  parent[rootB] = rootA;
  if (size != nullptr) (*size)[rootA] += (*size)[rootB];
  return true;
}

// The representative of v, following parents without changing them, so
// that several threads may look up at once.
uint64_t ReadComponentRoot(const std::vector<uint64_t>& parent, uint64_t v) {
  while (parent[v] != v) v = parent[v];
  return v;
}

using CornerPair = std::pair<uint64_t, uint64_t>;

// The corner pairs (0, 1) and (1, 2) of triangles [first, last) that join
// two sets when only those triangles are united, in order. The third
// pair of a triangle never joins: its corners meet through the second.
// Every pair left out joins corners that an earlier pair of the same
// stretch has joined, so uniting just these pairs, stretch by stretch in
// triangle order, builds the sets and representatives that uniting every
// triangle does.
std::vector<CornerPair> JoiningCornerPairs(const uint64_t* indices, uint64_t first, uint64_t last) {
  std::vector<CornerPair> pairs;
  if (first == last) return pairs;
  // The stretch's own union-find covers only the vertices it uses.
  const auto [low, high] = std::minmax_element(indices + 3 * first, indices + 3 * last);
  const uint64_t base = *low;
  std::vector<uint64_t> parent(*high - base + 1);
  for (uint64_t v = 0; v < parent.size(); ++v) parent[v] = v;
  for (uint64_t t = first; t < last; ++t) {
    const uint64_t* corner = indices + 3 * t;
    for (int k = 0; k < 2; ++k) {
      if (UniteComponents(parent, corner[k] - base, corner[k + 1] - base, nullptr)) pairs.emplace_back(corner[k], corner[k + 1]);
    }
  }
  return pairs;
}

}  // namespace

std::shared_ptr<ExtractedMesh> ExtractedMesh::Create(uint64_t vertexCount, uint64_t triangleCount) {
  auto mesh = std::make_shared<ExtractedMesh>();
  mesh->vertexCount = vertexCount;
  mesh->vertices.resize(vertexCount);
  mesh->triangleCount = triangleCount;
  mesh->indices = std::make_unique<uint64_t[]>(3 * triangleCount);
  return mesh;
}

void ExtractedMesh::ComputePackedNormals() {
  std::vector<glm::vec3> sums(vertexCount, glm::vec3(0.0f));
  for (uint64_t t = 0; t < triangleCount; ++t) {
    const uint64_t* corner = &indices[3 * t];
    const glm::vec3 p0 = ExtractedVertexPosition(vertices[corner[0]]);
    const glm::vec3 p1 = ExtractedVertexPosition(vertices[corner[1]]);
    const glm::vec3 p2 = ExtractedVertexPosition(vertices[corner[2]]);
    const glm::vec3 faceNormal = glm::cross(p0 - p2, p1 - p2);
    for (int k = 0; k < 3; ++k) sums[corner[k]] += faceNormal;
  }
  for (uint64_t v = 0; v < vertexCount; ++v) {
    const float length = glm::length(sums[v]);
    int8_t* packed = vertices[v].normal;
    packed[3] = 0;
    if (length == 0.0f) {
      packed[0] = packed[1] = packed[2] = 0;
      continue;
    }
    const glm::vec3 n = sums[v] / length;
    for (int axis = 0; axis < 3; ++axis) packed[axis] = PackNormalComponent(n[axis]);
  }
}

void ExtractedMesh::FindComponents(size_t threads) {
  const size_t stretches = std::clamp<size_t>(threads, 1, std::max<uint64_t>(triangleCount, 1));
  std::vector<std::vector<CornerPair>> joining(stretches);
  AssemblyThreads::RunStretches(triangleCount, stretches, [&](size_t s, uint64_t first, uint64_t last) {
    joining[s] = JoiningCornerPairs(indices.get(), first, last);
  });
  std::vector<uint64_t> parent(vertexCount);
  std::vector<uint64_t> size(vertexCount, 1);
  for (uint64_t v = 0; v < vertexCount; ++v) parent[v] = v;
  for (const auto& pairs : joining) {
    for (const auto& [a, b] : pairs) UniteComponents(parent, a, b, &size);
  }
  std::vector<uint64_t> rootOf(vertexCount);
  AssemblyThreads::RunStretches(vertexCount, stretches, [&](size_t, uint64_t first, uint64_t last) {
    for (uint64_t v = first; v < last; ++v) rootOf[v] = ReadComponentRoot(parent, v);
  });
  triangleComponent = std::make_unique<uint64_t[]>(triangleCount);
  AssemblyThreads::RunStretches(triangleCount, stretches, [&](size_t, uint64_t first, uint64_t last) {
    for (uint64_t t = first; t < last; ++t) triangleComponent[t] = rootOf[indices[3 * t]];
  });
  std::vector<uint64_t> trianglesOfRoot(vertexCount, 0);
  for (uint64_t t = 0; t < triangleCount; ++t) ++trianglesOfRoot[triangleComponent[t]];
  // Listed by representative vertex, so component numbers are reproducible.
  componentCount = 0;
  componentRoots.clear();
  componentVertexCounts.clear();
  componentTriangleCounts.clear();
  for (uint64_t root = 0; root < vertexCount; ++root) {
    if (parent[root] != root) continue;
    const uint64_t triangles = trianglesOfRoot[root];
    if (size[root] <= kComponentMinimum || triangles <= kComponentMinimum) continue;
    componentRoots.push_back(root);
    componentVertexCounts.push_back(size[root]);
    componentTriangleCounts.push_back(triangles);
    ++componentCount;
  }
}

void ExtractedMesh::GrowBounds(float x, float y, float z) {
  const float position[3] = {x, y, z};
  for (int axis = 0; axis < 3; ++axis) {
    boundsMin[axis] = std::min(boundsMin[axis], position[axis]);
    boundsMax[axis] = std::max(boundsMax[axis], position[axis]);
  }
}

void TransformMeshVertices(ExtractedMesh& mesh, const glm::mat4& transform, bool growBounds) {
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
    MeshVertex& vertex = mesh.vertices[v];
    const glm::vec4 mapped = transform * glm::vec4(vertex.x, vertex.y, vertex.z, 1.0f);
    vertex.x = mapped.x;
    vertex.y = mapped.y;
    vertex.z = mapped.z;
    if (growBounds) mesh.GrowBounds(vertex.x, vertex.y, vertex.z);
  }
}
