#pragma once
// ExtractedMesh: an indexed triangle mesh welded from the results of a
// mask-to-mesh run (MarchingCubes::MergeRasterResults), with the connected
// components listed when they were computed. Positions are in voxel units
// of the extraction level until TransformMeshVertices maps them.
//
// Ownership: created by the merges and handed out through a shared pointer;
// it owns its arrays. Thread: one thread at a time; no locks.
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "misc/unwrittenallocator.h"

// A vertex: position, then the packed unit normal as signed bytes nx, ny,
// nz, 0 (meaningless until ComputePackedNormals). A plain aggregate: `{}`
// zeroes it, a default-initialised one is unwritten.
struct MeshVertex {
  float x;
  float y;
  float z;
  int8_t normal[4];
};
static_assert(sizeof(MeshVertex) == 16, "a mesh vertex is four words");

// Sized without being written: the merges write every vertex, on the
// threads that compute them.
using MeshVertexArray = std::vector<MeshVertex, UnwrittenAllocator<MeshVertex>>;

class VertexSets;

// A vertex index of an extracted mesh: 32 bits, as the meshes on their way
// to the screen keep them, so that a mesh of millions of triangles is not
// written, copied and narrowed at twice the width.
using MeshIndex = uint32_t;

struct ExtractedMesh {
  // A component is listed only with more than this many vertices and more
  // than this many triangles.
  static constexpr uint64_t kComponentMinimum = 99;

  uint64_t vertexCount = 0;
  MeshVertexArray vertices;
  uint64_t triangleCount = 0;
  // 3 x triangleCount vertex indices; triangle t uses 3t, 3t + 1, 3t + 2.
  std::unique_ptr<MeshIndex[]> indices;
  // Listed components (0 when components were not computed).
  uint64_t componentCount = 0;
  std::vector<uint64_t> componentRoots;
  // The representative vertex of each triangle's component; null unless
  // components were computed.
  std::unique_ptr<uint64_t[]> triangleComponent;
  float boundsMin[3] = {1.0e12f, 1.0e12f, 1.0e12f};
  float boundsMax[3] = {-1.0e24f, -1.0e24f, -1.0e24f};
  std::vector<uint64_t> componentVertexCounts;
  std::vector<uint64_t> componentTriangleCounts;

  // A mesh sized for `vertexCount` vertices and `triangleCount` triangles;
  // the caller writes every vertex and index (they are left as the
  // allocator gave them). Throws std::length_error for more vertices than
  // a MeshIndex numbers.
  static std::shared_ptr<ExtractedMesh> Create(uint64_t vertexCount, uint64_t triangleCount);

  // Fills every vertex's packed normal from the area-weighted sum of its
  // triangles' normals: floor(127 x component) per axis, 0 for a zero sum.
  // A large mesh is done on `threads` threads (0: one a core), the calling
  // one included, with the bytes one thread gives.
  void ComputePackedNormals(size_t threads = 1);
  // Union-find over the vertices: fills triangleComponent and lists the
  // components above the threshold, ordered by representative vertex. The
  // representatives are those of uniting each triangle's corners in
  // triangle order, whatever `threads` (at least 1: how many threads it may
  // use, the calling one included).
  void FindComponents(size_t threads = 1);
  // FindComponents' last step, for a caller that united the sets itself:
  // `sets` (over the mesh's vertices) hold every triangle's corners united
  // in triangle order, or sets and representatives equal to those.
  void ListComponents(const VertexSets& sets, size_t threads);
  // The same for a caller that knows each triangle's representative:
  // representativesOf(first, last, out) writes those of triangles [first,
  // last) to out[0, last - first), for stretches of the triangles on
  // `threads` threads at once, and `large` holds every component of more
  // than kComponentMinimum vertices as (representative, vertex count),
  // ascending by representative.
  using RepresentativesOf = std::function<void(uint64_t first, uint64_t last, uint64_t* out)>;
  void ListComponents(const RepresentativesOf& representativesOf,
                      const std::vector<std::pair<uint64_t, uint64_t>>& large, size_t threads);
  // Lowers boundsMin and raises boundsMax by one position.
  void GrowBounds(float x, float y, float z);
};

// The normal a triangle adds to its corners' sums (twice its area long),
// for the corners in index order.
inline glm::vec3 MeshTriangleNormal(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
  return glm::cross(p0 - p2, p1 - p2);
}

// The packed normal of a vertex whose triangles' normals sum to `sum`, as
// ComputePackedNormals packs it: floor(127 x component) of the unit sum, 0
// for a zero sum, and a zero fourth byte. Inline and on four lanes at once
// (the sum's fourth float ignored): the weld packs a normal for every
// vertex, and one division of four lanes does for three. The baseline
// instruction set has no floor: it is the truncation, one less where that
// came out above.
inline void PackMeshNormal(const glm::vec4& sum, int8_t packed[4]) {
  using Lanes = float __attribute__((vector_size(16)));
  using IntegerLanes = int32_t __attribute__((vector_size(16)));
  const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  if (length == 0.0f) {
    packed[0] = packed[1] = packed[2] = packed[3] = 0;
    return;
  }
  const Lanes scaled = 127.0f * (Lanes{sum.x, sum.y, sum.z, 0.0f} / length);
  const IntegerLanes truncated = __builtin_convertvector(scaled, IntegerLanes);
  // A true comparison is -1 in its lane.
  const IntegerLanes floored = truncated + (__builtin_convertvector(truncated, Lanes) > scaled);
  for (int axis = 0; axis < 3; ++axis) packed[axis] = static_cast<int8_t>(floored[axis]);
  packed[3] = 0;
}
inline void PackMeshNormal(const glm::vec3& sum, int8_t packed[4]) { PackMeshNormal(glm::vec4(sum, 0.0f), packed); }

// PackMeshNormal of four sums (glm::vec3 or vec4) at once, word k the four
// bytes of sums[k] (the first byte lowest): one square root and three
// divisions of four lanes for four vertices, where one at a time each
// waits on its own. The same operations on each lane, so the same bytes.
template <typename Sum>
inline void PackFourMeshNormals(const Sum sums[4], uint32_t words[4]) {
  static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
  using Lanes = float __attribute__((vector_size(16)));
  using IntegerLanes = int32_t __attribute__((vector_size(16)));
  const Lanes x{sums[0].x, sums[1].x, sums[2].x, sums[3].x};
  const Lanes y{sums[0].y, sums[1].y, sums[2].y, sums[3].y};
  const Lanes z{sums[0].z, sums[1].z, sums[2].z, sums[3].z};
  const Lanes squares = x * x + y * y + z * z;
  const Lanes length = _mm_sqrt_ps(squares);
  // A true comparison is -1 in its lane: a zero sum packs to zero.
  const IntegerLanes nonzero = length != 0.0f;
  const auto floorOf = [&](const Lanes& component) {
    const Lanes scaled = 127.0f * (component / length);
    const IntegerLanes truncated = __builtin_convertvector(scaled, IntegerLanes);
    return (truncated + (__builtin_convertvector(truncated, Lanes) > scaled)) & nonzero & 0xff;
  };
  const IntegerLanes packed = floorOf(x) | floorOf(y) << 8 | floorOf(z) << 16;
  for (int k = 0; k < 4; ++k) words[k] = static_cast<uint32_t>(packed[k]);
}

// How a transform maps packed normals: by the inverse transpose of its
// linear part, so that a normal stays square to its surface where the axes
// scale apart (voxels longer in z); `keeps` when that part is a uniform
// scale, which leaves every normal's direction as it was, or has no
// inverse (an axis flattened to nothing), where no normal would be sound.
struct NormalMapping {
  bool keeps = true;
  glm::mat3 matrix{1.0f};
};
NormalMapping NormalMappingOf(const glm::mat4& transform);

// A packed normal mapped by `matrix` and packed again (a zero one stays
// zero).
inline void MapPackedNormal(const glm::mat3& matrix, int8_t packed[4]) {
  PackMeshNormal(matrix * glm::vec3(packed[0], packed[1], packed[2]), packed);
}

// Maps every vertex by the column-major `transform`, its packed normal as
// NormalMappingOf says; with `growBounds` the bounds are grown by the
// results (they are not reset first). Nothing is done for a mesh without
// vertices. A large mesh is mapped on `threads` threads (0: one a core), as
// ComputePackedNormals.
void TransformMeshVertices(ExtractedMesh& mesh, const glm::mat4& transform, bool growBounds, size_t threads = 1);
