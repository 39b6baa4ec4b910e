#pragma once
// MeshSimplifier: reduces a triangle mesh to a target triangle count by edge
// collapses of least quadric error, in repeated passes over all triangles
// under a threshold that rises with the pass number (no priority queue). A
// border vertex merges only with another border vertex, and a collapse that
// would degenerate or flip a neighbouring triangle is refused. Positions
// and triangle normals are single precision; quadrics and errors double.
//
// Use: fill `triangles` (v set, the rest zero) and `vertices` (p set, the
// rest zero), call SimplifyMesh once, then WriteResult.
// Thread: one simplifier belongs to one thread; no shared state.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/marchingcubes/extractedmesh.h"

struct SimplifierTriangle {
  int32_t v[3] = {0, 0, 0};
  // err[j]: error of collapsing v[j]-v[(j + 1) mod 3]; err[3]: the least.
  double err[4] = {0.0, 0.0, 0.0, 0.0};
  int32_t deleted = 0;
  int32_t dirty = 0;
  glm::vec3 n{0.0f};
};

struct SimplifierVertex {
  glm::vec3 p{0.0f};
  int32_t tstart = 0;
  int32_t tcount = 0;
  // Symmetric 4x4 plane quadric: a2, ab, ac, ad, b2, bc, bd, c2, cd, d2.
  double q[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  int32_t border = 0;
};

struct SimplifierRef {
  int32_t tid = 0;
  int32_t tvertex = 0;
};

class MeshSimplifier {
 public:
  static constexpr int kMaxPasses = 100;

  std::vector<SimplifierTriangle> triangles;
  std::vector<SimplifierVertex> vertices;
  std::vector<SimplifierRef> refs;

  // Collapses until at most `targetCount` triangles remain or 100 passes
  // ran, then compacts. With `verbose` passes 0, 5, 10, ... print
  // "iteration %d - triangles %d threshold %g\n".
  void SimplifyMesh(int32_t targetCount, double aggressiveness, bool verbose);
  // Rebuilds the references; at iteration 0 also the normals, quadrics,
  // edge errors and border flags, later it first drops deleted triangles.
  void UpdateMesh(int32_t iteration);
  // The error of collapsing i and j, and the position it would take.
  double CalculateError(int32_t i, int32_t j, glm::vec3& position) const;
  // Drops deleted triangles and the vertices no triangle uses, renumbering.
  void CompactMesh();
  // Triangle indices as mesh indices; x, y, z of each vertex (the normal
  // word of each destination vertex is left alone).
  void WriteResult(MeshVertex* destinationVertices, MeshIndex* destinationIndices) const;

  // Simplifies `mesh` in place to at most `targetCount` triangles: its
  // positions and indices go through a simplifier and come back compacted
  // (the normal words of the kept vertices are not carried over).
  static void SimplifyExtractedMesh(ExtractedMesh& mesh, int32_t targetCount, double aggressiveness);

  // The quadric-error threshold of a pass.
  static double PassThreshold(int iteration, double aggressiveness);

 private:
  bool Flipped(const glm::vec3& p, int32_t i1, const SimplifierVertex& v, std::vector<int>& flags) const;
  void UpdateTriangles(int32_t i0, const SimplifierVertex& v, const std::vector<int>& flags, int& deletedCount);
  bool TryCollapse(SimplifierTriangle& triangle, int edge, int& deletedCount);
  void UpdateTriangleErrors(SimplifierTriangle& triangle) const;
  void RebuildReferences();
  void FindBorderVertices();

  // Per triangle around each end of the edge being collapsed: 1 when the
  // collapse deletes it. Kept between collapses so that none allocates.
  std::vector<int> m_deletedAround0;
  std::vector<int> m_deletedAround1;
};
