#include "foundation/voxels/imageprocessing/autocount/kdtree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

// Pending far sides of a search: the tree's height plus one at most.
constexpr size_t kKdTreeStackDepth = 40;
// Room reserved for the hits of one search: the merge of automatic
// counting and the skeleton tracer see a few dozen neighbours, and
// growing from empty would reallocate several times per query.
constexpr size_t kKdTreeExpectedHits = 32;
// Below this many points a subtree is built on the thread that reached it:
// a thread's start costs more than the subtree.
constexpr size_t kKdTreeParallelPoints = 1u << 15;

void RequireKdTreeDimension(size_t have, size_t want) {
  if (have != want) throw std::out_of_range("KdTree: a point's dimension differs from the tree's");
}

}  // namespace

KdTree KdTree::Build(const std::vector<Point>& points) {
  KdTree tree;
  tree.m_nodes.emplace_back();  // the shared empty node
  if (points.empty() || points.front().empty()) return tree;
  if (points.size() >= std::numeric_limits<uint32_t>::max())
    throw std::length_error("KdTree: too many points for one tree");
  tree.m_dimension = points.front().size();
  for (const Point& point : points) RequireKdTreeDimension(point.size(), tree.m_dimension);
  tree.m_nodes.resize(points.size() + 1);
  tree.m_coordinates.assign((points.size() + 1) * tree.m_dimension, 0.0);
  tree.m_order.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) tree.m_order[i] = i;
  const size_t threads = points.size() >= kKdTreeParallelPoints ? std::thread::hardware_concurrency() : 0;
  tree.m_root = 1;
  tree.BuildNode(points, 0, points.size(), 0, tree.m_root, threads);
  tree.m_order = {};
  return tree;
}

// Each subtree owns its range of m_order and of the node ids, so the two
// sides of a node can be built at the same time.
void KdTree::BuildNode(const std::vector<Point>& points, size_t first, size_t last, size_t axis, uint32_t id,
                       size_t threads) {
  if (first == last) return;
  const size_t middle = first + (last - first) / 2;
  std::nth_element(m_order.begin() + static_cast<std::ptrdiff_t>(first),
                   m_order.begin() + static_cast<std::ptrdiff_t>(middle),
                   m_order.begin() + static_cast<std::ptrdiff_t>(last),
                   [&points, axis](uint64_t a, uint64_t b) { return points[a][axis] < points[b][axis]; });
  const uint64_t index = m_order[middle];
  std::copy(points[index].begin(), points[index].end(), m_coordinates.begin() + static_cast<std::ptrdiff_t>(
                                                                              size_t{id} * m_dimension));
  m_nodes[id] = Packed{static_cast<uint32_t>(index), static_cast<uint32_t>(last - first)};
  const size_t next = (axis + 1) % m_dimension;
  const auto rightId = static_cast<uint32_t>(id + 1 + (middle - first));
  if (threads > 0 && last - first >= kKdTreeParallelPoints) {
    const size_t shared = (threads - 1) / 2;
    // Joined on the way out too, should the right side fail to start a thread.
    std::jthread leftBuilder([&] { BuildNode(points, first, middle, next, id + 1, shared); });
    BuildNode(points, middle + 1, last, next, rightId, threads - 1 - shared);
    leftBuilder.join();
  } else {
    BuildNode(points, first, middle, next, id + 1, 0);
    BuildNode(points, middle + 1, last, next, rightId, 0);
  }
}

KdTree::Node KdTree::GetNode(uint32_t id) const {
  const Packed& node = m_nodes.at(id);
  return Node{node.index, LeftOf(id, node.count), RightOf(id, node.count)};
}

template <typename Hit>
void KdTree::Search(const Point& query, double radius, Hit&& hit) const {
  if (m_root == kEmptyNode) return;
  RequireKdTreeDimension(query.size(), m_dimension);
  // Every caller searches three coordinates: a fixed count lets the
  // distance loop unroll.
  if (m_dimension == 3)
    SearchIn<3>(query, radius, hit);
  else
    SearchIn<0>(query, radius, hit);
}

template <size_t kFixedDimension, typename Hit>
void KdTree::SearchIn(const Point& query, double radius, Hit& hit) const {
  const size_t dimension = kFixedDimension == 0 ? m_dimension : kFixedDimension;
  const double radius2 = radius * radius;
  // Per pending far side, the squared distance from the query to its cell
  // along each axis (the farthest splitting plane it lies beyond), and one
  // more row for the subtree being walked. Every point of a cell is at
  // least as far along each axis, and the sums run over the axes in the
  // order of the point's own distance, so a cell whose sum exceeds the
  // radius holds no hit, in floating point too: leaving it out changes
  // neither the hits nor their order.
  std::array<double, kFixedDimension == 0 ? 1 : (kKdTreeStackDepth + 1) * kFixedDimension> fixedOffsets;
  std::vector<double> anyOffsets;
  if constexpr (kFixedDimension == 0) anyOffsets.assign((kKdTreeStackDepth + 1) * dimension, 0.0);
  double* const offsets = kFixedDimension == 0 ? anyOffsets.data() : fixedOffsets.data();
  double* const walked = offsets + kKdTreeStackDepth * dimension;
  std::fill_n(walked, dimension, 0.0);
  struct Pending {
    uint32_t node;
    uint32_t axis;
  };
  // Last in, first out: the near side is walked at once and the far side
  // waits, so a whole near subtree comes before its far side. Each level
  // leaves at most one far side waiting, so the stack never holds more
  // than the height (at most 33 for 32-bit node ids) plus one.
  std::array<Pending, kKdTreeStackDepth> stack;
  size_t pending = 0;
  uint32_t node = m_root;
  uint32_t axis = 0;
  for (;;) {
    const double* coordinates = Coordinates(node);
    double d2 = 0.0;
    for (size_t c = 0; c < dimension; ++c) {
      const double step = coordinates[c] - query[c];
      d2 += step * step;
    }
    const Packed& packed = m_nodes[node];
    if (d2 <= radius2) hit(node);
    const double diff = coordinates[axis] - query[axis];
    const uint32_t left = LeftOf(node, packed.count);
    const uint32_t right = RightOf(node, packed.count);
    // The right child lies past the whole left subtree, away from what was
    // just read; fetching it now overlaps its wait with this node's work.
    __builtin_prefetch(Coordinates(right));
    __builtin_prefetch(&m_nodes[right]);
    const uint32_t farSide = diff > 0.0 ? right : left;
    const double plane2 = diff * diff;
    // Written whether kept or not: which far sides are kept does not
    // follow a pattern, and a branch on it would often be mispredicted.
    double* far = offsets + pending * dimension;
    double bound = 0.0;
    for (size_t c = 0; c < dimension; ++c) {
      far[c] = c == axis ? std::max(walked[c], plane2) : walked[c];
      bound += far[c];
    }
    stack[pending] = {farSide, axis};
    pending += static_cast<size_t>((farSide != kEmptyNode) & (plane2 < radius2) & (bound <= radius2));
    axis = axis + 1 == dimension ? 0 : axis + 1;
    node = diff > 0.0 ? left : right;
    if (node != kEmptyNode) continue;
    if (pending == 0) return;
    const Pending next = stack[--pending];
    node = next.node;
    axis = next.axis + 1 == dimension ? 0 : next.axis + 1;
    std::copy_n(offsets + pending * dimension, dimension, walked);
  }
}

std::vector<KdTree::Point> KdTree::RadiusSearch(const Point& query, double radius) const {
  std::vector<Point> points;
  Search(query, radius, [this, &points](uint32_t id) {
    const double* coordinates = Coordinates(id);
    points.emplace_back(coordinates, coordinates + m_dimension);
  });
  return points;
}

std::vector<uint64_t> KdTree::RadiusSearchIndices(const Point& query, double radius) const {
  std::vector<uint64_t> indices;
  indices.reserve(kKdTreeExpectedHits);
  RadiusSearchIndices(query, radius, indices);
  return indices;
}

void KdTree::RadiusSearchIndices(const Point& query, double radius, std::vector<uint64_t>& indices) const {
  indices.clear();
  Search(query, radius, [this, &indices](uint32_t id) { indices.push_back(m_nodes[id].index); });
}
