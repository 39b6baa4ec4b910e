#include "foundation/voxels/imageprocessing/autocount/kdtree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <thread>

#include "misc/systemqueries.h"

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
// A subtree of at most this many points is measured whole when the search
// reaches it. Its points lie next to each other, so this reads a few
// adjacent lines in one pass with no branch per point, while a walk node by
// node pays a hard-to-predict branch and a stack step per node; and most
// subtrees this small that a search reaches hold no hit, so the walk is
// then skipped.
constexpr uint32_t kKdTreeScannedCount = 11;
static_assert(kKdTreeScannedCount < 64, "one bit per scanned node");

void RequireKdTreeDimension(size_t have, size_t want) {
  if (have != want) throw std::out_of_range("KdTree: a point's dimension differs from the tree's");
}

// The squared distance, summed over the axes in order: every path that
// decides a hit computes it this one way.
double KdTreeDistance2(const double* point, const double* query, size_t dimension) {
  double d2 = 0.0;
  for (size_t c = 0; c < dimension; ++c) {
    const double step = point[c] - query[c];
    d2 += step * step;
  }
  return d2;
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
  const size_t threads = points.size() >= kKdTreeParallelPoints ? GetUsableProcessorCount() : 0;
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
  const double* const q = query.data();
  const double radius2 = radius * radius;
  // Held here, not reread through the members after each hit is stored.
  const double* const coordinates = m_coordinates.data();
  const Packed* const nodes = m_nodes.data();
  const auto at = [coordinates, dimension](uint32_t id) { return coordinates + size_t{id} * dimension; };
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
  // The small subtree being walked: its first node, its size, and bit i
  // set when node scannedFirst + i lies within the radius. Subtrees are
  // contiguous in pre-order and walked to the end before the search leaves
  // them, so a node is inside exactly when its offset is below the size.
  uint32_t scannedFirst = 0;
  uint32_t scannedCount = 0;
  uint64_t scannedHits = 0;
  const auto popFarSide = [&] {
    if (pending == 0) return false;
    const Pending next = stack[--pending];
    node = next.node;
    axis = next.axis + 1 == dimension ? 0 : next.axis + 1;
    return true;
  };
  for (;;) {
    const uint32_t count = nodes[node].count;
    if (node - scannedFirst >= scannedCount && count <= kKdTreeScannedCount) {
      scannedFirst = node;
      scannedCount = count;
      scannedHits = 0;
      for (uint32_t i = 0; i < count; ++i)
        scannedHits |= uint64_t{KdTreeDistance2(at(node + i), q, dimension) <= radius2} << i;
    }
    const uint32_t offset = node - scannedFirst;
    bool within;
    if (offset < scannedCount) {
      // A subtree without a hit adds nothing to the result: leave it out.
      const uint64_t subtreeHits = (scannedHits >> offset) & ((uint64_t{1} << count) - 1);
      if (subtreeHits == 0) {
        if (popFarSide()) continue;
        return;
      }
      within = (subtreeHits & 1) != 0;
    } else {
      within = KdTreeDistance2(at(node), q, dimension) <= radius2;
    }
    if (within) hit(node);
    const double diff = at(node)[axis] - q[axis];
    const uint32_t left = LeftOf(node, count);
    const uint32_t right = RightOf(node, count);
    // The right child lies past the whole left subtree, away from what was
    // just read; fetching it now overlaps its wait with this node's work.
    __builtin_prefetch(at(right));
    __builtin_prefetch(nodes + right);
    // Written whether kept or not: which far sides are kept does not
    // follow a pattern, and a branch on it would often be mispredicted.
    const uint32_t farSide = diff > 0.0 ? right : left;
    stack[pending] = {farSide, axis};
    pending += static_cast<size_t>((farSide != kEmptyNode) & (diff * diff < radius2));
    axis = axis + 1 == dimension ? 0 : axis + 1;
    node = diff > 0.0 ? left : right;
    if (node != kEmptyNode) continue;
    if (!popFarSide()) return;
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
