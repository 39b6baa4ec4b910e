/*
 * Vertices, triangles and `refs` refer to each other by index: each vertex owns a run of `refs`
 * (`tstart`, `tcount`) naming the triangles around it and its corner in each. SimplifyMesh has
 * UpdateMesh build normals, quadrics, errors, runs and border flags, then offers cheap edges to
 * TryCollapse, which rewrites the triangles around both ends. Collapses only mark triangles
 * deleted and append new runs to `refs`; the storage is reclaimed by UpdateMesh in every fifth
 * pass and by CompactMesh at the end, after which WriteResult may copy out.
 */
#include "foundation/voxels/marchingcubes/meshsimplifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <glm/geometric.hpp>

#include "foundation/voxels/marchingcubes/extractedmesh.h"

namespace {

// Sum of squared distances from the point to the planes added to `q`. Plane z = 2 has c = 1, d =
// -2, so q[7] = 1, q[8] = -2, q[9] = 4, and a point at z = 5 gives 25 - 20 + 4 = 9.
double QuadricVertexError(const double* q, double x, double y, double z) {
  return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z +
         2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
}

// Determinant of a 3x3 matrix whose entries are picked from `q` by index, so one function serves
// every determinant of CalculateError's solve.
double QuadricDet(const double* q, int a11, int a12, int a13, int a21, int a22, int a23, int a31, int a32,
                  int a33) {
  return q[a11] * q[a22] * q[a33] + q[a13] * q[a21] * q[a32] + q[a12] * q[a23] * q[a31] -
         q[a13] * q[a22] * q[a31] - q[a11] * q[a23] * q[a32] - q[a12] * q[a21] * q[a33];
}

void AddPlaneQuadric(double* q, double a, double b, double c, double d) {
  const double plane[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
  for (int k = 0; k < 10; ++k) q[k] += plane[k];
}

double LeastEdgeError(const double* err) { return std::min(err[0], std::min(err[1], err[2])); }

}  // namespace

void MeshSimplifier::SimplifyExtractedMesh(ExtractedMesh& mesh, int32_t targetCount, double aggressiveness) {
  MeshSimplifier simplifier;
  simplifier.triangles.resize(mesh.triangleCount);
  for (uint64_t t = 0; t < mesh.triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) simplifier.triangles[t].v[k] = static_cast<int32_t>(mesh.indices[3 * t + k]);
  }
  simplifier.vertices.resize(mesh.vertexCount);
  for (uint64_t v = 0; v < mesh.vertexCount; ++v) {
    simplifier.vertices[v].p = glm::vec3(mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z);
  }
  // Returns compacted, so the sizes read below count only what is kept and the new index array
  // fits WriteResult exactly.
  simplifier.SimplifyMesh(targetCount, aggressiveness, false);
  mesh.vertexCount = simplifier.vertices.size();
  mesh.vertices.resize(mesh.vertexCount);
  mesh.triangleCount = simplifier.triangles.size();
  mesh.indices = std::make_unique<MeshIndex[]>(3 * mesh.triangleCount);
  simplifier.WriteResult(mesh.vertices.data(), mesh.indices.get());
}

// With aggressiveness 7, pass 0 allows 3^7 * 1e-9, about 2.2e-6, and pass 10 allows 13^7 * 1e-9,
// about 0.063.
double MeshSimplifier::PassThreshold(int iteration, double aggressiveness) {
  return 0.000000001 * std::pow(static_cast<double>(iteration + 3), aggressiveness);
}

void MeshSimplifier::SimplifyMesh(int32_t targetCount, double aggressiveness, bool verbose) {
  for (auto& triangle : triangles) triangle.deleted = 0;
  int deletedCount = 0;
  const int triangleTotal = static_cast<int>(triangles.size());
  for (int iteration = 0; iteration < kMaxPasses; ++iteration) {
    // `triangleTotal` stays the starting count and `deletedCount` keeps growing, so the difference
    // holds even after UpdateMesh erases triangles. A mesh already small enough leaves here in
    // pass 0 and is only compacted.
    if (triangleTotal - deletedCount <= targetCount) break;
    if (iteration % 5 == 0) UpdateMesh(iteration);
    // A triangle rewritten by a collapse is not used as a starting point again until the next
    // pass, which spreads collapses over the mesh.
    for (auto& triangle : triangles) triangle.dirty = 0;
    const double threshold = PassThreshold(iteration, aggressiveness);
    if (verbose && iteration % 5 == 0) {
      std::printf("iteration %d - triangles %d threshold %g\n", iteration, triangleTotal - deletedCount, threshold);
    }
    for (size_t t = 0; t < triangles.size(); ++t) {
      SimplifierTriangle& triangle = triangles[t];
      // Written so that an error that is not a number is skipped as well.
      if (!(triangle.err[3] <= threshold) || triangle.deleted || triangle.dirty) continue;
      for (int j = 0; j < 3; ++j) {
        if (triangle.err[j] < threshold && TryCollapse(triangle, j, deletedCount)) break;
      }
      // Tested after each triangle, so a pass stops close to the target. A collapse inside a
      // closed surface usually removes two triangles, so 101 with a target of 100 ends at 99.
      if (triangleTotal - deletedCount <= targetCount) break;
    }
  }
  CompactMesh();
}

// Merges the edge's second vertex into its first. All refusals come before the first write, so a
// false return leaves the mesh as it was.
bool MeshSimplifier::TryCollapse(SimplifierTriangle& triangle, int edge, int& deletedCount) {
  const int32_t i0 = triangle.v[edge];
  const int32_t i1 = triangle.v[(edge + 1) % 3];
  if (vertices[i0].border != vertices[i1].border) return false;
  glm::vec3 p;
  CalculateError(i0, i1, p);
  std::vector<int>& deleted0 = m_deletedAround0;
  std::vector<int>& deleted1 = m_deletedAround1;
  deleted0.assign(static_cast<size_t>(vertices[i0].tcount), 0);
  deleted1.assign(static_cast<size_t>(vertices[i1].tcount), 0);
  // Each call skips the triangles holding the other end, since those vanish with the edge, and
  // flags them for UpdateTriangles.
  if (Flipped(p, i1, vertices[i0], deleted0) || Flipped(p, i0, vertices[i1], deleted1)) return false;
  // Position and quadric must be final before UpdateTriangles, which recomputes edge errors from
  // them.
  vertices[i0].p = p;
  for (int k = 0; k < 10; ++k) vertices[i0].q[k] += vertices[i1].q[k];
  const int32_t tstart = static_cast<int32_t>(refs.size());
  // Copies: UpdateTriangles appends to refs, which may move its storage.
  const SimplifierVertex v0 = vertices[i0];
  const SimplifierVertex v1 = vertices[i1];
  UpdateTriangles(i0, v0, deleted0, deletedCount);
  UpdateTriangles(i0, v1, deleted1, deletedCount);
  const int32_t tcount = static_cast<int32_t>(refs.size()) - tstart;
  SimplifierVertex& survivor = vertices[i0];
  // The new run overwrites the old one if it fits, else it stays at the tail of `refs`. Ends with
  // 6 triangles each, 2 shared, leave 4 + 4 = 8, more than 6, so `tstart` moves; ends with 6 and 3
  // leave 4 + 1 = 5, which fits.
  if (tcount <= survivor.tcount) {
    if (tcount > 0) std::copy(refs.begin() + tstart, refs.end(), refs.begin() + survivor.tstart);
  } else {
    survivor.tstart = tstart;
  }
  survivor.tcount = tcount;
  return true;
}

// Tells whether moving `v` to `p` would spoil a triangle that survives the collapse. `flags` needs
// an entry for each of v's references and is complete only when the result is false.
bool MeshSimplifier::Flipped(const glm::vec3& p, int32_t i1, const SimplifierVertex& v,
                             std::vector<int>& flags) const {
  for (int32_t k = 0; k < v.tcount; ++k) {
    const SimplifierRef& ref = refs[static_cast<size_t>(v.tstart + k)];
    const SimplifierTriangle& t = triangles[static_cast<size_t>(ref.tid)];
    if (t.deleted) continue;
    const int32_t id1 = t.v[(ref.tvertex + 1) % 3];
    const int32_t id2 = t.v[(ref.tvertex + 2) % 3];
    if (id1 == i1 || id2 == i1) {
      flags[static_cast<size_t>(k)] = 1;
      continue;
    }
    const glm::vec3 d1 = glm::normalize(vertices[id1].p - p);
    const glm::vec3 d2 = glm::normalize(vertices[id2].p - p);
    // Refuses slivers: the two edges leaving `p` would lie within about 2.6 degrees of one line.
    if (std::fabs(glm::dot(d1, d2)) > 0.999f) return true;
    flags[static_cast<size_t>(k)] = 0;
    const glm::vec3 n = glm::normalize(glm::cross(d1, d2));
    // `t.n` dates from iteration 0 and is not refreshed by collapses, so turning is limited to
    // about 78 degrees in total, not per collapse. The negated test also refuses a normal that is
    // not a number, as when `p` meets a corner.
    if (!(glm::dot(n, t.n) >= 0.2f)) return true;
  }
  return false;
}

void MeshSimplifier::UpdateTriangles(int32_t i0, const SimplifierVertex& v, const std::vector<int>& flags,
                                     int& deletedCount) {
  for (int32_t k = 0; k < v.tcount; ++k) {
    // Taken by value, because the push_back below can reallocate `refs`.
    const SimplifierRef ref = refs[static_cast<size_t>(v.tstart + k)];
    SimplifierTriangle& t = triangles[static_cast<size_t>(ref.tid)];
    if (t.deleted) continue;
    if (flags[static_cast<size_t>(k)]) {
      t.deleted = 1;
      ++deletedCount;
      continue;
    }
    t.v[ref.tvertex] = i0;
    t.dirty = 1;
    UpdateTriangleErrors(t);
    refs.push_back(ref);
  }
}

void MeshSimplifier::UpdateTriangleErrors(SimplifierTriangle& triangle) const {
  glm::vec3 unused;
  for (int j = 0; j < 3; ++j) triangle.err[j] = CalculateError(triangle.v[j], triangle.v[(j + 1) % 3], unused);
  triangle.err[3] = LeastEdgeError(triangle.err);
}

// Solves for the point of least error by Cramer's rule. Without a unique solution, as when all
// planes are parallel, or on an edge between two border vertices, it picks the best of both ends
// and the midpoint.
double MeshSimplifier::CalculateError(int32_t i, int32_t j, glm::vec3& position) const {
  double q[10];
  for (int k = 0; k < 10; ++k) q[k] = vertices[i].q[k] + vertices[j].q[k];
  const bool border = vertices[i].border && vertices[j].border;
  const double det = QuadricDet(q, 0, 1, 2, 1, 4, 5, 2, 5, 7);
  if (det != 0 && !border) {
    position.x = static_cast<float>(-1 / det * QuadricDet(q, 1, 2, 3, 4, 5, 6, 5, 7, 8));
    position.y = static_cast<float>(1 / det * QuadricDet(q, 0, 2, 3, 1, 5, 6, 2, 7, 8));
    position.z = static_cast<float>(-1 / det * QuadricDet(q, 0, 1, 3, 1, 4, 6, 2, 5, 8));
    // Evaluated at the position already rounded to float, the one the vertex would really take.
    return QuadricVertexError(q, position.x, position.y, position.z);
  }
  const glm::vec3 p1 = vertices[i].p;
  const glm::vec3 p2 = vertices[j].p;
  const glm::vec3 p3 = (p1 + p2) * 0.5f;
  const double e1 = QuadricVertexError(q, p1.x, p1.y, p1.z);
  const double e2 = QuadricVertexError(q, p2.x, p2.y, p2.z);
  const double e3 = QuadricVertexError(q, p3.x, p3.y, p3.z);
  const double least = std::min(e1, std::min(e2, e3));
  // Later matches win: ties prefer the midpoint, then j's position.
  if (e1 == least) position = p1;
  if (e2 == least) position = p2;
  if (e3 == least) position = p3;
  return least;
}

void MeshSimplifier::UpdateMesh(int32_t iteration) {
  if (iteration > 0) {
    // Erasing shifts triangle numbers, so every `tid` is stale until RebuildReferences runs below.
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [](const SimplifierTriangle& t) { return t.deleted != 0; }),
                    triangles.end());
  }
  if (iteration == 0) {
    for (auto& vertex : vertices) std::fill(std::begin(vertex.q), std::end(vertex.q), 0.0);
    for (auto& t : triangles) {
      const glm::vec3 p0 = vertices[t.v[0]].p;
      const glm::vec3 n = glm::normalize(glm::cross(vertices[t.v[1]].p - p0, vertices[t.v[2]].p - p0));
      t.n = n;
      // The plane through p0 with normal n has d = -dot(n, p0). Each corner collects the planes of
      // all its triangles.
      for (int k = 0; k < 3; ++k) AddPlaneQuadric(vertices[t.v[k]].q, n.x, n.y, n.z, -glm::dot(n, p0));
    }
    for (auto& t : triangles) UpdateTriangleErrors(t);
  }
  RebuildReferences();
  if (iteration == 0) FindBorderVertices();
}

// A counting sort of corners by vertex. Triangles (0,1,2) and (0,2,3) give counts 2, 1, 2, 1 and
// starts 0, 2, 3, 5. Deleted triangles are not filtered here, so they must be gone already.
void MeshSimplifier::RebuildReferences() {
  for (auto& vertex : vertices) vertex.tstart = vertex.tcount = 0;
  for (const auto& t : triangles) {
    for (int k = 0; k < 3; ++k) ++vertices[t.v[k]].tcount;
  }
  int32_t start = 0;
  for (auto& vertex : vertices) {
    vertex.tstart = start;
    start += vertex.tcount;
    // Zeroed to serve as the fill position below, which brings it back to the full count.
    vertex.tcount = 0;
  }
  refs.resize(3 * triangles.size());
  for (size_t i = 0; i < triangles.size(); ++i) {
    for (int j = 0; j < 3; ++j) {
      SimplifierVertex& vertex = vertices[triangles[i].v[j]];
      refs[static_cast<size_t>(vertex.tstart + vertex.tcount)] = SimplifierRef{static_cast<int32_t>(i), j};
      ++vertex.tcount;
    }
  }
}

// Around a vertex, a neighbour across an interior edge occurs in two triangles and one across an
// open edge in one. Around vertex 0 of (0,1,2) and (0,2,3), vertices 1 and 3 occur once and become
// border. Needs fresh references.
void MeshSimplifier::FindBorderVertices() {
  for (auto& vertex : vertices) vertex.border = 0;
  std::vector<int32_t> gathered;
  std::vector<int32_t> occurrences;
  for (const auto& vertex : vertices) {
    gathered.clear();
    occurrences.clear();
    for (int32_t k = 0; k < vertex.tcount; ++k) {
      const SimplifierTriangle& t = triangles[static_cast<size_t>(refs[static_cast<size_t>(vertex.tstart + k)].tid)];
      for (int corner = 0; corner < 3; ++corner) {
        const int32_t id = t.v[corner];
        auto it = std::find(gathered.begin(), gathered.end(), id);
        if (it == gathered.end()) {
          gathered.push_back(id);
          occurrences.push_back(1);
        } else {
          ++occurrences[static_cast<size_t>(it - gathered.begin())];
        }
      }
    }
    for (size_t g = 0; g < gathered.size(); ++g) {
      if (occurrences[g] == 1) vertices[static_cast<size_t>(gathered[g])].border = 1;
    }
  }
}

// Reuses `tcount` as an in-use mark and `tstart` as the new vertex number; `refs` is not
// renumbered and no longer matches afterwards.
void MeshSimplifier::CompactMesh() {
  for (auto& vertex : vertices) vertex.tcount = 0;
  size_t kept = 0;
  for (const auto& t : triangles) {
    if (t.deleted) continue;
    triangles[kept++] = t;
    for (int k = 0; k < 3; ++k) vertices[t.v[k]].tcount = 1;
  }
  triangles.resize(kept);
  int32_t next = 0;
  for (auto& vertex : vertices) {
    if (!vertex.tcount) continue;
    vertex.tstart = next;
    // Moving in place is safe because `next` never passes the vertex being read. Only `p` moves,
    // so the old slots keep their `tstart` for the renumbering below.
    vertices[static_cast<size_t>(next)].p = vertex.p;
    ++next;
  }
  for (auto& t : triangles) {
    for (int k = 0; k < 3; ++k) t.v[k] = vertices[t.v[k]].tstart;
  }
  vertices.resize(static_cast<size_t>(next));
}

// The destinations must hold vertices.size() vertices and three indices per triangle.
void MeshSimplifier::WriteResult(MeshVertex* destinationVertices, MeshIndex* destinationIndices) const {
  for (size_t t = 0; t < triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) destinationIndices[3 * t + k] = static_cast<MeshIndex>(triangles[t].v[k]);
  }
  for (size_t v = 0; v < vertices.size(); ++v) {
    destinationVertices[v].x = vertices[v].p.x;
    destinationVertices[v].y = vertices[v].p.y;
    destinationVertices[v].z = vertices[v].p.z;
  }
}
