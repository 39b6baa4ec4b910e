#include "nqframework/nqcollision/nqcollisionmesh.h"

#include <atomic>
#include <new>
#include <utility>

#include <glm/common.hpp>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcollision/triangletree.h"
#include "taskmanager/taskmanager.h"

namespace NQ {

// One geometry's lists and tree, made by whichever thread claims the build
// first: the queued task, a query, or the mesh taking its lists back. The
// task shares it, and may run after the mesh has moved on; it then finds
// the build claimed and does nothing.
class CollisionMesh::TreeBuild {
 public:
  TreeBuild(std::vector<float>&& vertices, std::vector<int32_t>&& indices)
      : m_vertices(std::move(vertices)), m_indices(std::move(indices)) {}
  explicit TreeBuild(GeometrySource source) : m_source(std::move(source)) {}

  // Builds unless another thread has claimed the build.
  void Run() {
    if (Claim(kBuilding)) Build();
  }
  // The tree, built here when no thread has begun it; null once cancelled.
  const TriangleTree* Wait() {
    Run();
    for (int state = m_state.load(); state == kBuilding; state = m_state.load()) m_state.wait(state);
    return m_tree.get();
  }
  // Keeps a build not begun from starting, and stops one under way (its
  // tree is never used) and waits for it to end.
  void Cancel() {
    if (Claim(kCancelled)) {
      m_source = nullptr;
      return;
    }
    m_stop.store(true, std::memory_order_relaxed);
    Wait();
  }
  // The lists, made here without a tree when no build has begun; the tree
  // is never built after this.
  void TakeLists(std::vector<float>& vertices, std::vector<int32_t>& indices) {
    if (Claim(kCancelled)) {
      Fill();
    } else {
      Wait();
    }
    vertices.swap(m_vertices);
    indices.swap(m_indices);
  }
  // Valid once Wait has returned.
  const std::vector<float>& Vertices() const { return m_vertices; }
  const std::vector<int32_t>& Indices() const { return m_indices; }

 private:
  static constexpr int kWaiting = 0;
  static constexpr int kBuilding = 1;
  static constexpr int kBuilt = 2;
  static constexpr int kCancelled = 3;

  bool Claim(int state) {
    int expected = kWaiting;
    return m_state.compare_exchange_strong(expected, state);
  }
  void Fill() {
    if (!m_source) return;
    m_source(m_vertices, m_indices);
    m_source = nullptr;
  }
  void Build() {
    try {
      Fill();
      m_tree = std::make_unique<TriangleTree>(m_vertices.data(), static_cast<int>(m_vertices.size() / 3),
                                              m_indices.data(), static_cast<int>(m_indices.size() / 3), &m_stop);
      if (m_tree->WasStopped()) {
        m_tree.reset();
      } else if (m_tree->GetSkippedTriangles() > 0) {
        LOG_WARNING("Collision mesh: %d triangles with indices outside the %zu vertices are left out",
                    m_tree->GetSkippedTriangles(), m_vertices.size() / 3);
      }
    } catch (const std::bad_alloc&) {
      LOG_ERROR("Collision mesh: no memory for the tree of %zu triangles; nothing is picked on it",
                m_indices.size() / 3);
    }
    m_state.store(kBuilt);
    m_state.notify_all();
  }

  // Written by the thread that claimed the build, before the state leaves
  // kBuilding.
  GeometrySource m_source;
  std::vector<float> m_vertices;
  std::vector<int32_t> m_indices;
  std::unique_ptr<TriangleTree> m_tree;
  std::atomic<int> m_state{kWaiting};
  // Set by Cancel: the build under way ends early.
  std::atomic<bool> m_stop{false};
};

CollisionMesh::CollisionMesh() = default;

CollisionMesh::~CollisionMesh() { Release(); }

void CollisionMesh::SetGeometry(std::vector<float>& vertices, std::vector<int32_t>& indices) {
  std::vector<float> previousVertices;
  std::vector<int32_t> previousIndices;
  if (m_build) m_build->TakeLists(previousVertices, previousIndices);
  m_build.reset();
  m_held.reset();
  const size_t triangles = indices.size() / 3;
  Start(std::make_shared<TreeBuild>(std::move(vertices), std::move(indices)), triangles);
  vertices.swap(previousVertices);
  indices.swap(previousIndices);
}

void CollisionMesh::SetGeometryFrom(GeometrySource source, size_t triangles, bool held) {
  Release();
  auto build = std::make_shared<TreeBuild>(std::move(source));
  if (held && triangles >= kPooledBuildTriangles) {
    m_build = build;
    m_held = std::move(build);
    return;
  }
  Start(std::move(build), triangles);
}

void CollisionMesh::StartHeldBuild() {
  if (!m_held) return;
  QueueBuild(std::move(m_held));
  m_held.reset();
}

void CollisionMesh::Start(std::shared_ptr<TreeBuild> build, size_t triangles) {
  m_build = build;
  if (triangles < kPooledBuildTriangles) {
    build->Run();
    return;
  }
  QueueBuild(std::move(build));
}

void CollisionMesh::QueueBuild(std::shared_ptr<TreeBuild> build) {
  try {
    TaskManager::GetInstance().AddTask([build] { build->Run(); });
  } catch (const std::bad_alloc&) {
    build->Run();
  }
}

const TriangleTree* CollisionMesh::Tree() const { return m_build ? m_build->Wait() : nullptr; }

const std::vector<float>& CollisionMesh::GetVertices() const {
  static const std::vector<float> kNone;
  if (!m_build) return kNone;
  m_build->Wait();
  return m_build->Vertices();
}

const std::vector<int32_t>& CollisionMesh::GetIndices() const {
  static const std::vector<int32_t> kNone;
  if (!m_build) return kNone;
  m_build->Wait();
  return m_build->Indices();
}

bool CollisionMesh::RayIntersect(const glm::vec3& origin, const glm::vec3& direction, float& distance,
                                 const HitFilter& accept) const {
  int count = 0;
  return RayIntersectCount(origin, direction, distance, count, accept);
}

bool CollisionMesh::RayIntersectCount(const glm::vec3& origin, const glm::vec3& direction, float& distance,
                                      int& count, const HitFilter& accept) const {
  const TriangleTree* tree = Tree();
  if (tree == nullptr) return false;
  const TriangleTree::RayHits hits = tree->Ray(origin, direction, accept);
  if (hits.count == 0) return false;
  distance = hits.nearest;
  count = hits.count;
  return true;
}

bool CollisionMesh::SphereTouches(const glm::vec3& centre, float radius) const {
  const TriangleTree* tree = Tree();
  return tree != nullptr && tree->TouchesSphere(centre, radius);
}

bool CollisionMesh::BoxIsEmpty(const glm::vec3& corner, const glm::vec3& oppositeCorner) const {
  const TriangleTree* tree = Tree();
  if (tree == nullptr) return true;
  return !tree->TouchesBox((corner + oppositeCorner) * 0.5f, glm::abs(oppositeCorner - corner) * 0.5f);
}

void CollisionMesh::Release() {
  if (m_build) m_build->Cancel();
  m_build.reset();
  m_held.reset();
}

}  // namespace NQ
