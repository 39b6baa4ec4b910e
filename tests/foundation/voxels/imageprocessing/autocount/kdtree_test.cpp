// The point kd-tree against a recursive reference of its search order and a
// brute-force scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include <nanoflann.hpp>

#include "foundation/voxels/imageprocessing/autocount/kdtree.h"

namespace {

using Point = KdTree::Point;

// The search written the plain way: the node, its near side, then its far
// side when the query is strictly nearer than the radius to the split.
void KdTreeReferenceSearch(const KdTree& tree, uint32_t id, const Point& query, double radius, size_t axis,
                     const std::vector<Point>& points, std::vector<uint64_t>& out) {
  if (id == KdTree::kEmptyNode) return;
  const KdTree::Node& node = tree.GetNode(id);
  const Point& p = points[node.index];
  double d2 = 0.0;
  for (size_t c = 0; c < p.size(); ++c) d2 += (p[c] - query[c]) * (p[c] - query[c]);
  if (d2 <= radius * radius) out.push_back(node.index);
  const double diff = p[axis] - query[axis];
  const size_t next = (axis + 1) % query.size();
  KdTreeReferenceSearch(tree, diff > 0 ? node.left : node.right, query, radius, next, points, out);
  if (diff * diff < radius * radius)
    KdTreeReferenceSearch(tree, diff > 0 ? node.right : node.left, query, radius, next, points, out);
}

std::vector<uint64_t> KdTreeBruteForce(const std::vector<Point>& points, const Point& query, double radius) {
  std::vector<uint64_t> hits;
  for (size_t i = 0; i < points.size(); ++i) {
    double d2 = 0.0;
    for (size_t c = 0; c < query.size(); ++c) d2 += (points[i][c] - query[c]) * (points[i][c] - query[c]);
    if (d2 <= radius * radius) hits.push_back(i);
  }
  return hits;
}

std::vector<Point> KdTreeRandomPoints(size_t count, std::mt19937& random, double side) {
  std::uniform_real_distribution<double> coordinate(0.0, side);
  std::vector<Point> points(count);
  for (Point& p : points) p = {coordinate(random), coordinate(random), coordinate(random)};
  return points;
}

// The points as nanoflann reads them.
struct KdTreePeerCloud {
  const std::vector<Point>& points;
  size_t kdtree_get_point_count() const { return points.size(); }
  double kdtree_get_pt(size_t index, size_t dimension) const { return points[index][dimension]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using KdTreePeerIndex =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, KdTreePeerCloud>, KdTreePeerCloud, 3>;

TEST(KdTreeTest, AnEmptyListGivesAnEmptyRootAndEmptySearches) {
  const KdTree tree = KdTree::Build({});
  EXPECT_EQ(tree.GetRoot(), KdTree::kEmptyNode);
  EXPECT_TRUE(tree.RadiusSearch({0.0, 0.0, 0.0}, 100.0).empty());
  EXPECT_TRUE(tree.RadiusSearchIndices({0.0, 0.0, 0.0}, 100.0).empty());
}

TEST(KdTreeTest, OnePointHasTwoSharedEmptyLeavesAndIsFoundWithinTheRadius) {
  const KdTree tree = KdTree::Build({{1.0, 2.0, 3.0}});
  const KdTree::Node& root = tree.GetNode(tree.GetRoot());
  EXPECT_EQ(root.left, KdTree::kEmptyNode);
  EXPECT_EQ(root.right, KdTree::kEmptyNode);
  EXPECT_EQ(tree.RadiusSearch({1.0, 2.0, 5.0}, 2.0), (std::vector<Point>{{1.0, 2.0, 3.0}}));
  EXPECT_TRUE(tree.RadiusSearch({1.0, 2.0, 5.0}, 1.999).empty());
}

// Three points on x: the root splits at 1; the query at 3 reaches the
// root's right side first, then its left side only when the radius is
// more than the distance to the split.
TEST(KdTreeTest, APointAtTheRadiusIsReportedButAFarSideAtExactlyTheRadiusIsSkipped) {
  const KdTree tree = KdTree::Build({{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}});
  ASSERT_EQ(tree.GetNode(tree.GetRoot()).index, 1u);
  // The root (distance 2) is reported; its left side (point 0, beyond the
  // split at distance 2) is not searched.
  EXPECT_EQ(tree.RadiusSearchIndices({3.0, 0.0}, 2.0), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(tree.RadiusSearchIndices({3.0, 0.0}, 3.0), (std::vector<uint64_t>{1, 2, 0}));
}

TEST(KdTreeTest, ZeroRadiusFindsEqualPointsOnTheDescentAndNegativeActsAsAbsolute) {
  const std::vector<Point> points{{0.0, 0.0, 0.0}, {5.0, 5.0, 5.0}, {5.0, 5.0, 5.0}, {9.0, 1.0, 2.0}};
  const KdTree tree = KdTree::Build(points);
  const std::vector<uint64_t> zero = tree.RadiusSearchIndices({9.0, 1.0, 2.0}, 0.0);
  EXPECT_EQ(zero, (std::vector<uint64_t>{3}));
  EXPECT_TRUE(tree.RadiusSearchIndices({9.0, 1.0, 2.5}, 0.0).empty());
  for (const Point& query : {Point{5.0, 5.0, 4.0}, Point{1.0, 0.0, 0.0}}) {
    EXPECT_EQ(tree.RadiusSearchIndices(query, -1.5), tree.RadiusSearchIndices(query, 1.5));
  }
}

TEST(KdTreeTest, PointsAndIndicesCorrespondItemByItem) {
  std::mt19937 random(7);
  const std::vector<Point> points = KdTreeRandomPoints(500, random, 10.0);
  const KdTree tree = KdTree::Build(points);
  for (const Point& query : KdTreeRandomPoints(20, random, 10.0)) {
    const std::vector<Point> found = tree.RadiusSearch(query, 2.0);
    const std::vector<uint64_t> indices = tree.RadiusSearchIndices(query, 2.0);
    ASSERT_EQ(found.size(), indices.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], points[indices[i]]);
  }
}

// Clustered points with many equal coordinates, the climber's ends.
TEST(KdTreeTest, RandomQueriesMatchTheBruteForceSetAndTheReferenceOrder) {
  std::mt19937 random(11);
  std::vector<Point> points = KdTreeRandomPoints(20000, random, 100.0);
  for (size_t i = 0; i < 5000; ++i) points.push_back(points[i % 300]);
  for (Point& p : points) p[2] = std::floor(p[2]);
  const KdTree tree = KdTree::Build(points);
  for (const Point& query : KdTreeRandomPoints(600, random, 100.0)) {
    const double radius = 1.0 + query[0] / 20.0;
    const std::vector<uint64_t> found = tree.RadiusSearchIndices(query, radius);
    std::vector<uint64_t> reference;
    KdTreeReferenceSearch(tree, tree.GetRoot(), query, radius, 0, points, reference);
    ASSERT_EQ(found, reference);
    std::vector<uint64_t> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, KdTreeBruteForce(points, query, radius));
  }
}

// Every point of a small integer grid, each twice: many equal coordinates
// on every axis and many points at exactly the radius (3-4-5 and 2-3-6-7
// triples), beyond one splitting plane or several. A small subtree is
// left out only when none of its points lies within the radius, and a
// point within the radius inside one is still reported only when the walk
// reaches it, so the hits and their order stay the plain search's; one
// output vector is reused across the searches, in two dimensions (the
// general search) and three.
TEST(KdTreeTest, GridQueriesAtWholeRadiiKeepEveryHitInTheReferenceOrder) {
  for (const size_t dimension : {size_t{2}, size_t{3}}) {
    SCOPED_TRACE(dimension);
    constexpr int kSide = 8;
    std::vector<Point> points;
    const int cells = dimension == 2 ? kSide * kSide : kSide * kSide * kSide;
    for (int copy = 0; copy < 2; ++copy) {
      for (int i = 0; i < cells; ++i) {
        Point p{double(i % kSide), double(i / kSide % kSide)};
        if (dimension == 3) p.push_back(double(i / (kSide * kSide)));
        points.push_back(p);
      }
    }
    const KdTree tree = KdTree::Build(points);
    std::vector<uint64_t> reused{7, 7, 7};
    for (size_t q = 0; q < points.size() / 2; q += 5) {
      for (const double radius : {0.0, 1.0, 3.0, 5.0, 7.0}) {
        std::vector<uint64_t> reference;
        KdTreeReferenceSearch(tree, tree.GetRoot(), points[q], radius, 0, points, reference);
        tree.RadiusSearchIndices(points[q], radius, reused);
        ASSERT_EQ(reused, reference) << "query " << q << " radius " << radius;
      }
    }
  }
}

// Debian's nanoflann over 100,000 uniform points (about 20 neighbours per
// query): the same index sets for 10,000 queries, in the reference order.
TEST(KdTreeTest, TenThousandQueriesAgreeWithNanoflann) {
  std::mt19937 random(5);
  const std::vector<Point> points = KdTreeRandomPoints(100000, random, 100.0);
  const KdTree tree = KdTree::Build(points);
  const KdTreePeerCloud cloud{points};
  KdTreePeerIndex peer(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  peer.buildIndex();
  constexpr double kPeerRadius = 3.6;
  std::vector<std::pair<uint32_t, double>> peerHits;
  size_t total = 0;
  for (const Point& query : KdTreeRandomPoints(10000, random, 100.0)) {
    const std::vector<uint64_t> found = tree.RadiusSearchIndices(query, kPeerRadius);
    std::vector<uint64_t> reference;
    KdTreeReferenceSearch(tree, tree.GetRoot(), query, kPeerRadius, 0, points, reference);
    ASSERT_EQ(found, reference);
    peer.radiusSearch(query.data(), kPeerRadius * kPeerRadius, peerHits, nanoflann::SearchParams(32, 0.0f, false));
    std::vector<uint64_t> expected;
    for (const auto& hit : peerHits) expected.push_back(hit.first);
    std::sort(expected.begin(), expected.end());
    std::vector<uint64_t> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, expected);
    total += found.size();
  }
  EXPECT_GT(total, 10000u * 10);
}

// The nodes of a subtree of `id` in pre-order, checking on the way that
// its left subtree follows it, its right subtree follows the left one and
// every split holds; the positions seen are marked in `seen`.
size_t KdTreeCheckPreOrder(const KdTree& tree, uint32_t id, size_t axis, const std::vector<Point>& points,
                           std::vector<int>& seen) {
  if (id == KdTree::kEmptyNode) return 0;
  const KdTree::Node& node = tree.GetNode(id);
  ++seen.at(node.index);
  const size_t next = (axis + 1) % points.front().size();
  if (node.left != KdTree::kEmptyNode) {
    EXPECT_EQ(node.left, id + 1);
    EXPECT_LE(points[tree.GetNode(node.left).index][axis], points[node.index][axis]);
  }
  const size_t left = KdTreeCheckPreOrder(tree, node.left, next, points, seen);
  if (node.right != KdTree::kEmptyNode) {
    EXPECT_EQ(node.right, id + 1 + left);
    EXPECT_GE(points[tree.GetNode(node.right).index][axis], points[node.index][axis]);
  }
  return 1 + left + KdTreeCheckPreOrder(tree, node.right, next, points, seen);
}

// Large enough for the build to share its top levels among threads: the
// tree is still numbered in pre-order, holds every point once and splits
// at the middle, as one thread builds it.
TEST(KdTreeTest, AParallelBuildKeepsThePreOrderTreeOfEveryPoint) {
  std::mt19937 random(3);
  const std::vector<Point> points = KdTreeRandomPoints(70001, random, 100.0);
  const KdTree tree = KdTree::Build(points);
  ASSERT_EQ(tree.GetRoot(), 1u);
  std::vector<int> seen(points.size(), 0);
  EXPECT_EQ(KdTreeCheckPreOrder(tree, tree.GetRoot(), 0, points, seen), points.size());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(points.size()));
  // The root splits x at the median: 35000 points on either side.
  const double split = points[tree.GetNode(1).index][0];
  EXPECT_EQ(std::count_if(points.begin(), points.end(), [split](const Point& p) { return p[0] < split; }), 35000);
}

TEST(KdTreeTest, MismatchedDimensionsRaiseOutOfRange) {
  EXPECT_THROW(KdTree::Build({{1.0, 2.0, 3.0}, {1.0, 2.0}}), std::out_of_range);
  const KdTree tree = KdTree::Build({{1.0, 2.0, 3.0}});
  EXPECT_THROW(tree.RadiusSearch({1.0, 2.0}, 1.0), std::out_of_range);
}

}  // namespace
