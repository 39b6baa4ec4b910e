#pragma once
// TriangleTree: a bounding-volume tree over an indexed triangle list, with
// the four overlap queries collision meshes answer: every ray hit (both
// faces), any triangle touching a sphere, any triangle touching an
// axis-aligned box.
//
// The tree borrows the vertex and index arrays it was built over; they must
// stay unchanged and alive for its lifetime. Triangles whose indices fall
// outside the vertex list are left out of the tree (and counted).
//
// Building splits each node across the longest axis of its triangles'
// centres where the binned surface-area cost is lowest, or at the median
// centre where that finds no cut and below kMaxSurfaceAreaDepth levels, so
// the depth stays bounded; leaves hold at most kLeafSize triangles. Build
// cost is O(n log n), memory two nodes per leaf.
//
// A build given a stop flag checks it at every node: once another thread
// sets it, the build ends early with an empty tree, which answers no query
// (for a tree that is no longer wanted: a mesh released during its build).
//
// Thread: built once by one thread; the queries only read and may run on
// any number of threads at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

namespace NQ {

class TriangleTree {
 public:
  static constexpr int kLeafSize = 4;
  static constexpr int kMaxSurfaceAreaDepth = 48;

  // Every hit of a ray: the ray parameter of the nearest hit and the number
  // of triangles crossed (at parameter >= 0).
  struct RayHits {
    float nearest = 1e16f;
    int count = 0;
  };
  // Whether a hit at this ray parameter counts.
  using HitFilter = std::function<bool(float)>;

  // `vertices`: three floats per vertex; `indices`: three per triangle;
  // `stop`, when given, must outlive the constructor.
  TriangleTree(const float* vertices, int vertexCount, const int32_t* indices, int triangleCount,
               const std::atomic<bool>* stop = nullptr);

  // Only the hits `accept` takes count, when it is given.
  RayHits Ray(const glm::vec3& origin, const glm::vec3& direction, const HitFilter& accept = nullptr) const;
  bool TouchesSphere(const glm::vec3& centre, float radius) const;
  bool TouchesBox(const glm::vec3& centre, const glm::vec3& halfSize) const;

  // Triangles left out because an index was outside the vertex list.
  int GetSkippedTriangles() const { return m_skipped; }
  int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }
  // Whether a stop flag ended the build (the tree is then empty).
  bool WasStopped() const { return m_stopped; }

 private:
  struct Node {
    glm::vec3 lower;
    glm::vec3 upper;
    // A leaf: first entry in m_order and count > 0. An inner node: count 0,
    // children at `first` and `first` + 1.
    int32_t first = 0;
    int32_t count = 0;
  };
  struct Triangle {
    glm::vec3 a, b, c;
  };
  struct Bounds {
    glm::vec3 lower{std::numeric_limits<float>::max()};
    glm::vec3 upper{-std::numeric_limits<float>::max()};
    void Grow(const glm::vec3& point) {
      lower = glm::min(lower, point);
      upper = glm::max(upper, point);
    }
    void Grow(const Bounds& other) {
      lower = glm::min(lower, other.lower);
      upper = glm::max(upper, other.upper);
    }
    glm::vec3 Centre() const { return (lower + upper) * 0.5f; }
    // Half the surface area; 0 when empty.
    float Area() const {
      const glm::vec3 size = glm::max(upper - lower, glm::vec3(0.0f));
      return size.x * size.y + size.y * size.z + size.z * size.x;
    }
  };
  // Per triangle (indexed like the index list), its bounds.
  struct BuildInput {
    std::vector<Bounds> bounds;
  };

  void Build(int nodeIndex, int begin, int end, int depth, const BuildInput& input);
  // Reorders [begin, end) and answers the first index of the right side;
  // `begin` when no cut helps.
  int SplitBySurfaceArea(int begin, int end, int axis, const Bounds& centres, const BuildInput& input);
  Triangle GetTriangle(int32_t triangle) const;
  // Visits the leaves whose boxes `overlapsNode` accepts; stops as soon as
  // `visitTriangle` answers true and then answers true itself.
  template <typename OverlapsNode, typename VisitTriangle>
  bool Walk(OverlapsNode overlapsNode, VisitTriangle visitTriangle) const;

  bool StopAsked() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed); }

  const float* m_vertices;
  const int32_t* m_indices;
  // Set during the construction only.
  const std::atomic<bool>* m_stop = nullptr;
  bool m_stopped = false;
  std::vector<int32_t> m_order;
  std::vector<Node> m_nodes;
  int m_skipped = 0;
};

}  // namespace NQ
