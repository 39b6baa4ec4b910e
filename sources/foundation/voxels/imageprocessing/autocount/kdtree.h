#pragma once
// KdTree: a k-dimensional search tree over points of double coordinates,
// answering one question: which stored points lie within a radius of a
// query. Built once from a complete list, then only read (no insertion or
// removal). The dimension is that of the first point; every point and
// every query must have it, and a mismatch raises std::out_of_range (the
// error a bounds-checked coordinate read gives), which propagates.
//
// Shape: every split is at the middle position of its range (count / 2)
// on the axis of its depth (0 at the root, wrapping around), so the tree
// is balanced whatever the coordinates. Points equal on an axis may land
// on either side. Storage is flat: the coordinates of node i are at
// [i * dimension, (i + 1) * dimension) of one array, the nodes (list
// position and subtree size) in another, numbered in pre-order (a left
// subtree follows its root, the right one the left), and node 0 is the one
// empty node that every childless side points to (and the root of a tree
// over no points).
//
// Search order: a node that matches comes first, then the hits of its near
// side (the side holding the query on the node's axis; the right side on
// a tie), then those of its far side. The far side is searched only when
// the query lies strictly nearer than the radius to the splitting plane,
// while a node is reported when its distance is at most the radius, so a
// point exactly at the radius beyond a splitting plane is not reported.
// Only the square of the radius is used (a negative radius acts as its
// absolute value). A small subtree (a few points, contiguous in
// pre-order) is measured whole when the search reaches it; one without a
// point within the radius is left out, and inside one each node's hit
// comes from that one measurement. Neither changes a result: a subtree
// without a point within the radius holds no hit.
//
// Thread: build and search on one thread at a time; a built tree is only
// read, so concurrent searches of one tree are safe. A search allocates
// nothing but the hits' storage. A large build splits
// its top levels over threads of its own; the tree is the same as one
// thread's.
#include <cstddef>
#include <cstdint>
#include <vector>

class KdTree {
 public:
  using Point = std::vector<double>;

  // One node: the list position of its point and its children (node ids;
  // kEmptyNode where there is none).
  struct Node {
    uint64_t index = 0;
    uint32_t left = 0;
    uint32_t right = 0;
  };
  static constexpr uint32_t kEmptyNode = 0;

  // Point i of `points` gets index i.
  static KdTree Build(const std::vector<Point>& points);

  // Copies of the points within `radius` of `query`, in search order.
  std::vector<Point> RadiusSearch(const Point& query, double radius) const;
  // The indices of the same points, in the same order.
  std::vector<uint64_t> RadiusSearchIndices(const Point& query, double radius) const;
  // The same into `indices`, replacing its contents (its storage is reused
  // by a caller that searches many times).
  void RadiusSearchIndices(const Point& query, double radius, std::vector<uint64_t>& indices) const;

  // The root's node id (kEmptyNode for a tree over no points).
  uint32_t GetRoot() const { return m_root; }
  // Raises std::out_of_range for an id past the last node.
  Node GetNode(uint32_t id) const;
  size_t GetDimension() const { return m_dimension; }

 private:
  // What a search reads of a node besides its coordinates: its point's
  // list position and the number of points of its subtree, which gives
  // both children (count / 2 points on the left).
  struct Packed {
    uint32_t index = 0;
    uint32_t count = 0;
  };
  // Builds the subtree over items [first, last) of m_order at `axis` into
  // node `id` and the ids after it; `threads` more threads may share the
  // work.
  void BuildNode(const std::vector<Point>& points, size_t first, size_t last, size_t axis, uint32_t id,
                 size_t threads);
  // Calls `hit` with the node id of each hit, in search order.
  template <typename Hit>
  void Search(const Point& query, double radius, Hit&& hit) const;
  // The search over a dimension fixed at compile time (0: m_dimension).
  template <size_t kFixedDimension, typename Hit>
  void SearchIn(const Point& query, double radius, Hit& hit) const;
  const double* Coordinates(uint32_t id) const { return m_coordinates.data() + size_t{id} * m_dimension; }
  static uint32_t LeftOf(uint32_t id, uint32_t count) { return count >= 2 ? id + 1 : kEmptyNode; }
  static uint32_t RightOf(uint32_t id, uint32_t count) { return count >= 3 ? id + 1 + count / 2 : kEmptyNode; }

  size_t m_dimension = 0;
  uint32_t m_root = kEmptyNode;
  std::vector<Packed> m_nodes;
  std::vector<double> m_coordinates;
  // The build's working order of list positions.
  std::vector<uint64_t> m_order;
};
