#pragma once
// NQ::CollisionMesh: geometric queries against a triangle mesh held on the
// CPU, in the mesh's own coordinates: the nearest hit of a ray and the
// number of faces it crosses (both faces of a triangle count, so a point
// lies inside a closed mesh when a ray from it crosses an odd number),
// whether a sphere touches the mesh and whether an axis-aligned box is
// free of it. Built over a TriangleTree.
//
// Ownership: the mesh owns its vertex and index lists (taken from the
// caller by exchange, or made by the caller's source) and the tree over
// them; a render mesh may own one.
//
// Thread: SetGeometry, SetGeometryFrom and Release on one thread with no
// query running; the queries and the list accessors only read and may
// overlap, on one mesh or several. The lists and tree of a large mesh are
// made on the process's task pool (TaskManager::GetInstance), so that
// whoever hands the mesh over (a surface extraction on its way to the
// screen) does not wait for them; the first query or accessor waits for
// that build, or builds them itself when no worker has begun. A mesh whose
// owner has other work for the pool first (a surface extraction's mesh, on
// its way to the screen) may have its build held until the owner starts
// it. Release,
// SetGeometryFrom and the destructor keep a queued build from starting and
// stop one under way (its tree would never be used), then wait for it to
// end; SetGeometry waits for one under way to finish, as it takes its
// lists back.
#include <cstddef>
#include <cstdint>
#include <functional>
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
  // index outside the vertex list are left out, with a warning (for a
  // large mesh, when its tree is built).
  void SetGeometry(std::vector<float>& vertices, std::vector<int32_t>& indices);
  // Fills empty lists as SetGeometry takes them, on the thread that builds
  // the tree; `source` keeps what it reads alive and is released once
  // called or dropped. `triangles` (how many it gives) chooses the thread.
  // With `held`, a build for the pool waits for StartHeldBuild (or for the
  // first query or accessor, which then builds it itself).
  using GeometrySource = std::function<void(std::vector<float>& vertices, std::vector<int32_t>& indices)>;
  void SetGeometryFrom(GeometrySource source, size_t triangles, bool held = false);
  // Queues the held build on the task pool; nothing when no build is held.
  // On the thread that set the geometry, or one that takes the mesh over
  // from it.
  void StartHeldBuild();
  // Whether a held build waits for StartHeldBuild (a query may have built
  // it meanwhile).
  bool IsBuildHeld() const { return m_held != nullptr; }

  // The ray parameter of the nearest hit (the distance when `direction`
  // has length 1), hits behind the origin excluded. False, with the
  // outputs untouched, when nothing is hit or no geometry is set. With
  // `accept`, the nearest hit whose ray parameter it takes.
  using HitFilter = std::function<bool(float)>;
  bool RayIntersect(const glm::vec3& origin, const glm::vec3& direction, float& distance,
                    const HitFilter& accept = nullptr) const;
  // Also the number of triangles the ray crosses (that `accept` takes).
  bool RayIntersectCount(const glm::vec3& origin, const glm::vec3& direction, float& distance, int& count,
                         const HitFilter& accept = nullptr) const;
  // True when any triangle overlaps the sphere.
  bool SphereTouches(const glm::vec3& centre, float radius) const;
  // True when no triangle overlaps the box spanned by the two corners,
  // which may come in any order. A mesh without geometry is empty.
  bool BoxIsEmpty(const glm::vec3& corner, const glm::vec3& oppositeCorner) const;

  // Frees the tree and both lists.
  void Release();

  // Empty without geometry.
  const std::vector<float>& GetVertices() const;
  const std::vector<int32_t>& GetIndices() const;

  // Meshes of at least this many triangles have their tree built on the
  // task pool.
  static constexpr size_t kPooledBuildTriangles = size_t{1} << 16;

 private:
  class TreeBuild;
  // Queues the build of a large mesh, runs a small one's at once.
  void Start(std::shared_ptr<TreeBuild> build, size_t triangles);
  // Queues the build on the task pool (runs it here when the queue has no
  // room).
  static void QueueBuild(std::shared_ptr<TreeBuild> build);
  // The tree, once built; null without geometry.
  const TriangleTree* Tree() const;

  std::shared_ptr<TreeBuild> m_build;
  // The build SetGeometryFrom held back from the pool, until started.
  std::shared_ptr<TreeBuild> m_held;
};

}  // namespace NQ
