#include "foundation/voxels/marchingcubes/extractedmesh.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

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

void UniteComponents(std::vector<uint64_t>& parent, std::vector<uint64_t>& size, uint64_t a, uint64_t b) {
  const uint64_t rootA = FindComponentRoot(parent, a);
  const uint64_t rootB = FindComponentRoot(parent, b);
  if (rootA == rootB) return;
  parent[rootB] = rootA;
  size[rootA] += size[rootB];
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

void ExtractedMesh::FindComponents() {
  std::vector<uint64_t> parent(vertexCount);
  std::vector<uint64_t> size(vertexCount, 1);
  for (uint64_t v = 0; v < vertexCount; ++v) parent[v] = v;
  for (uint64_t t = 0; t < triangleCount; ++t) {
    const uint64_t* corner = &indices[3 * t];
    UniteComponents(parent, size, corner[0], corner[1]);
    UniteComponents(parent, size, corner[1], corner[2]);
    UniteComponents(parent, size, corner[2], corner[0]);
  }
  // After this pass every vertex points straight at its representative.
  for (uint64_t v = 0; v < vertexCount; ++v) parent[v] = FindComponentRoot(parent, v);
  std::vector<uint64_t> trianglesOfRoot(vertexCount, 0);
  triangleComponent = std::make_unique<uint64_t[]>(triangleCount);
  for (uint64_t t = 0; t < triangleCount; ++t) {
    const uint64_t root = parent[indices[3 * t]];
    triangleComponent[t] = root;
    ++trianglesOfRoot[root];
  }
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
