#include "nqframework/nqcollision/nqcollisionmesh.h"

#include <glm/common.hpp>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcollision/triangletree.h"

namespace NQ {

CollisionMesh::CollisionMesh() = default;

CollisionMesh::~CollisionMesh() { Release(); }

void CollisionMesh::SetGeometry(std::vector<float>& vertices, std::vector<int32_t>& indices) {
  m_tree.reset();
  m_vertices.swap(vertices);
  m_indices.swap(indices);
  m_tree = std::make_unique<TriangleTree>(m_vertices.data(), static_cast<int>(m_vertices.size() / 3),
                                          m_indices.data(), static_cast<int>(m_indices.size() / 3));
  if (m_tree->GetSkippedTriangles() > 0) {
    LOG_WARNING("Collision mesh: %d triangles with indices outside the %zu vertices are left out",
                m_tree->GetSkippedTriangles(), m_vertices.size() / 3);
  }
}

bool CollisionMesh::RayIntersect(const glm::vec3& origin, const glm::vec3& direction, float& distance) const {
  int count = 0;
  return RayIntersectCount(origin, direction, distance, count);
}

bool CollisionMesh::RayIntersectCount(const glm::vec3& origin, const glm::vec3& direction, float& distance,
                                      int& count) const {
  if (m_tree == nullptr) return false;
  const TriangleTree::RayHits hits = m_tree->Ray(origin, direction);
  if (hits.count == 0) return false;
  distance = hits.nearest;
  count = hits.count;
  return true;
}

bool CollisionMesh::SphereTouches(const glm::vec3& centre, float radius) const {
  return m_tree != nullptr && m_tree->TouchesSphere(centre, radius);
}

bool CollisionMesh::BoxIsEmpty(const glm::vec3& corner, const glm::vec3& oppositeCorner) const {
  if (m_tree == nullptr) return true;
  return !m_tree->TouchesBox((corner + oppositeCorner) * 0.5f, glm::abs(oppositeCorner - corner) * 0.5f);
}

void CollisionMesh::Release() {
  m_tree.reset();
  std::vector<float>().swap(m_vertices);
  std::vector<int32_t>().swap(m_indices);
}

}  // namespace NQ
