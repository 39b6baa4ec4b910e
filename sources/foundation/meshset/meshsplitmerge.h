#pragma once
// Plane split and merge of triangle meshes, on plain CPU arrays so the
// mesh corrector's tasks can run them on a worker thread and the results
// can be checked without a GL context.
//
// Vertex layout (the surface mesh's): `stride` floats per vertex; words 0
// to 2 are the position in the mesh's own coordinates, word 3 the packed
// normal and material byte (its sign bit marks a vertex the brush hid),
// words 4 and up further attributes. For stride 5 and 7 word 4 holds the
// packed colour bytes (r, g, b, material); every other word above 3 is a
// float that varies linearly over a triangle.
//
// Index width: a result uses 16-bit indices when it has at most
// kMaxShortIndexVertices vertices, otherwise 32-bit.
//
// Threads: pure functions of their arguments; any thread.
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// A read-only view of one mesh's CPU copy. Exactly one of the two index
// pointers is set; the arrays belong to the caller and must outlive the
// call.
struct MeshArraysView {
  const float* vertices = nullptr;
  int32_t vertexCount = 0;
  int32_t stride = 4;
  const uint16_t* indices16 = nullptr;
  const uint32_t* indices32 = nullptr;
  int32_t indexCount = 0;
  glm::vec3 boxMin{0.0f};
  glm::vec3 boxMax{0.0f};
  glm::mat4 transform{1.0f};

  uint32_t Index(size_t at) const { return indices16 != nullptr ? indices16[at] : indices32[at]; }
};

// The arrays of one result mesh, ready to hand to a surface mesh. Only the
// index vector of the chosen width is filled.
struct MeshArrays {
  static constexpr int32_t kMaxShortIndexVertices = 65535;

  std::vector<float> vertices;
  int32_t stride = 4;
  bool shortIndices = true;
  std::vector<uint16_t> indices16;
  std::vector<uint32_t> indices32;
  // Empty box: every extension takes the first point.
  glm::vec3 boxMin{1.0e12f};
  glm::vec3 boxMax{-1.0e24f};
  glm::mat4 transform{1.0f};

  int32_t VertexCount() const { return static_cast<int32_t>(vertices.size() / size_t(stride)); }
  int32_t IndexCount() const {
    return static_cast<int32_t>(shortIndices ? indices16.size() : indices32.size());
  }
  // Stores `indices` in the width the vertex count allows.
  void StoreIndices(const std::vector<uint32_t>& indices);
};

// A plane through `point` with normal `normal` (not necessarily unit
// length), in the mesh's own coordinates.
struct SplitPlane {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

// Cuts `source` along `plane`. A vertex with (v - point) . normal > 0 goes
// to `positive`, every other one (on the plane, behind it, or not a number)
// to `negative`; each part keeps its vertices in source order, followed by
// the cut vertices in the order the triangles first need them. A triangle
// that straddles the plane is cut along its two crossing edges: the side
// holding two of its corners gets two triangles, the other side one, with
// the winding kept. Both parts get the cut vertex of a crossing edge once,
// at the same position, so the parts meet exactly. Each part's box covers
// its assigned source vertices only; both parts take the source's stride
// and transform. A plane that misses the mesh leaves one part empty.
void SplitMeshByPlane(const MeshArraysView& source, const SplitPlane& plane, MeshArrays& positive,
                      MeshArrays& negative);

// Concatenates `a` and `b`: a's vertices, then b's, four words each (the
// first four of each vertex, stepping by each source's stride), a's
// indices, then b's offset by a's vertex count. Coordinates are copied
// unchanged (no transform is applied); the result has stride 4, the
// identity transform and the box spanning both sources' boxes. 16-bit
// indices only when both sources have them and the sum fits.
void MergeMeshes(const MeshArraysView& a, const MeshArraysView& b, MeshArrays& merged);
