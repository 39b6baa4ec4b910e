#pragma once
// NQ::CollisionMesh: geometric queries against a triangle mesh held on the
// CPU, in the mesh's own coordinates: the nearest hit of a ray and the
// number of faces it crosses (both faces of a triangle count, so a point
// lies inside a closed mesh when a ray from it crosses an odd number),
// whether a sphere touches the mesh and whether an axis-aligned box is
// free of it. Built over a TriangleTree.
//
// Ownership: the mesh owns its vertex and index lists (taken from the
// caller by exchange) and the tree over them; a render mesh may own one.
//
// Thread: SetGeometry and Release on one thread with no query running;
// the queries only read and may overlap, on one mesh or several.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

namespace NQ {

class TriangleTree;

class CollisionMesh {
 public:
  CollisionMesh();
  ~CollisionMesh();
  CollisionMesh(const CollisionMesh&) = delete;
  CollisionMesh& operator=(const CollisionMesh&) = delete;

  // Exchanges the lists with the mesh's own (the caller gets the previous
  // ones back, empty on the first call) and builds a new tree over them:
  // three floats per vertex, three indices per triangle. Triangles with an
  // index outside the vertex list are left out, with a warning.
  void SetGeometry(std::vector<float>& vertices, std::vector<int32_t>& indices);

  // The ray parameter of the nearest hit (the distance when `direction`
  // has length 1), hits behind the origin excluded. False, with the
  // outputs untouched, when nothing is hit or no geometry is set.
  bool RayIntersect(const glm::vec3& origin, const glm::vec3& direction, float& distance) const;
  // Also the number of triangles the ray crosses.
  bool RayIntersectCount(const glm::vec3& origin, const glm::vec3& direction, float& distance, int& count) const;
  // True when any triangle overlaps the sphere.
  bool SphereTouches(const glm::vec3& centre, float radius) const;
  // True when no triangle overlaps the box spanned by the two corners,
  // which may come in any order. A mesh without geometry is empty.
  bool BoxIsEmpty(const glm::vec3& corner, const glm::vec3& oppositeCorner) const;

  // Frees the tree and both lists.
  void Release();

  const std::vector<float>& GetVertices() const { return m_vertices; }
  const std::vector<int32_t>& GetIndices() const { return m_indices; }

 private:
  std::unique_ptr<TriangleTree> m_tree;
  std::vector<float> m_vertices;
  std::vector<int32_t> m_indices;
};

}  // namespace NQ
