/*
 * Builds a binary tree of axis-aligned boxes over a triangle list and answers ray, sphere and box
 * queries by descending it. The constructor puts the usable triangle numbers in m_order, and Build
 * then reorders ranges of that list in place until each leaf owns a short run of it. Every query
 * goes through Walk, giving it a cheap test that rejects node boxes and an exact test for the
 * triangles of the leaves reached. Corners are read from the caller's arrays at query time, so the
 * tree stores only boxes and numbers.
 */
#include "nqframework/nqcollision/triangletree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

namespace NQ {

namespace {

// Cost splits stop at kMaxSurfaceAreaDepth and medians follow, so no tree
// over 2^31 triangles grows deeper than this.
constexpr int kMaxDepth = 128;

// The vertex and edge regions are tried before the face, so the final division is left for points
// that project inside the triangle. With a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,0), d1 is 4,
// d3 is -12 and vc is -128, so the edge ab answers a + ab * 4/16 = (1,0,0).
glm::vec3 ClosestPointOnTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  // Walks the Voronoi regions of the vertices, edges and face in turn.
  const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const glm::vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  // vc, vb and va are the unnormalised barycentric weights of c, b and a; one that is not positive
  // puts p on the outer side of the opposite edge.
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
  const glm::vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denominator = 1.0f / (va + vb + vc);
  return a + ab * (vb * denominator) + ac * (vc * denominator);
}

// Separating-axis test of a triangle against a box centred at the origin:
// the three box normals, the triangle normal and the nine edge cross
// products.
bool TriangleOverlapsCentredBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& half) {
  const glm::vec3 edges[3] = {b - a, c - b, a - c};
  const glm::vec3 axesOfBox[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const auto separates = [&](const glm::vec3& axis) {
    const float pa = glm::dot(a, axis), pb = glm::dot(b, axis), pc = glm::dot(c, axis);
    // The box projects to [-radius, radius] on this axis. The comparisons are strict, so mere
    // contact counts as overlap, and the zero axis from a cross product of parallel vectors gives
    // 0 > 0 and separates nothing.
    const float radius = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return std::min({pa, pb, pc}) > radius || std::max({pa, pb, pc}) < -radius;
  };
  for (const glm::vec3& boxAxis : axesOfBox) {
    if (separates(boxAxis)) return false;
  }
  if (separates(glm::cross(edges[0], edges[1]))) return false;
  for (const glm::vec3& boxAxis : axesOfBox) {
    for (const glm::vec3& edge : edges) {
      if (separates(glm::cross(boxAxis, edge))) return false;
    }
  }
  return true;
}

// The ray parameter of the hit, or a negative value; both faces count.
float RayTriangle(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& a, const glm::vec3& b,
                  const glm::vec3& c) {
  // Solves origin + t * direction = a + u * e1 + v * e2 by Cramer's rule (Möller-Trumbore).
  const glm::vec3 e1 = b - a, e2 = c - a;
  const glm::vec3 p = glm::cross(direction, e2);
  const float determinant = glm::dot(e1, p);
  // Zero means the ray runs parallel to the plane or the triangle has no area. The sign is not
  // tested, which is what lets both faces count.
  if (determinant == 0.0f) return -1.0f;
  const float inverse = 1.0f / determinant;
  const glm::vec3 s = origin - a;
  const float u = glm::dot(s, p) * inverse;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  const glm::vec3 q = glm::cross(s, e1);
  const float v = glm::dot(direction, q) * inverse;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  // Negative when the plane lies behind the origin, so the caller's test for >= 0 drops such hits
  // together with the misses.
  return glm::dot(e2, q) * inverse;
}

// Intersects the ray's parameter ranges inside the three slabs; the box is hit while [enter,
// leave] is not empty. Since enter starts at 0, a box wholly behind the origin fails. For origin 0
// and direction 2 along x, a slab from 4 to 6 gives the range 2 to 3.
bool RayHitsBox(const glm::vec3& origin, const glm::vec3& inverseDirection, const glm::vec3& lower,
                const glm::vec3& upper) {
  float enter = 0.0f;
  float leave = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    float t0 = (lower[axis] - origin[axis]) * inverseDirection[axis];
    float t1 = (upper[axis] - origin[axis]) * inverseDirection[axis];
    // A direction parallel to a slab with the origin on its plane gives
    // 0 x inf = NaN: such a slab does not limit the ray.
    if (std::isnan(t0) || std::isnan(t1)) continue;
    // A negative direction component meets the upper plane first.
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

// On each axis at most one of the two terms is above zero, and a point inside the box gives 0. For
// a box from 0 to 2 on all axes and the point (5,1,-1), outside is (3,0,1) and the answer 10.
float SquaredDistanceToBox(const glm::vec3& point, const glm::vec3& lower, const glm::vec3& upper) {
  const glm::vec3 outside = glm::max(lower - point, glm::vec3(0.0f)) + glm::max(point - upper, glm::vec3(0.0f));
  return glm::dot(outside, outside);
}

}  // namespace

TriangleTree::TriangleTree(const float* vertices, int vertexCount, const int32_t* indices, int triangleCount,
                           const std::atomic<bool>* stop)
    : m_vertices(vertices), m_indices(indices), m_stop(stop) {
  const auto valid = [&](int32_t index) { return index >= 0 && index < vertexCount; };
  // A negative count would turn into a huge size in the cast, hence the clamp.
  m_order.reserve(static_cast<size_t>(std::max(triangleCount, 0)));
  for (int32_t triangle = 0; triangle < triangleCount; ++triangle) {
    const int32_t* corner = indices + size_t(triangle) * 3;
    if (valid(corner[0]) && valid(corner[1]) && valid(corner[2])) {
      m_order.push_back(triangle);
    } else {
      ++m_skipped;
    }
  }
  // Without nodes, Walk answers false at once, so every query finds nothing.
  if (m_order.empty()) return;
  BuildInput input;
  // Sized by the full count, not by m_order, because the bounds are looked up by original triangle
  // number; entries of skipped triangles are never read.
  input.bounds.resize(static_cast<size_t>(triangleCount));
  for (int32_t triangle : m_order) {
    const Triangle t = GetTriangle(triangle);
    input.bounds[size_t(triangle)] = {glm::min(glm::min(t.a, t.b), t.c), glm::max(glm::max(t.a, t.b), t.c)};
  }
  // Only an estimate: leaves holding fewer than kLeafSize triangles make more nodes, and the
  // vector then grows during Build.
  m_nodes.reserve(2 * m_order.size() / kLeafSize + 1);
  m_nodes.emplace_back();
  Build(0, 0, static_cast<int>(m_order.size()), 0, input);
  // Asked again after Build, so a stop that arrives after the last node's check discards even a
  // complete tree.
  if (StopAsked()) {
    // Nodes left unbuilt would send the queries astray: none are kept.
    m_stopped = true;
    m_nodes.clear();
    m_order.clear();
  }
  m_stop = nullptr;
}

// Does no range check: the numbers come from m_order, which holds only triangles whose indices
// passed the constructor's test.
TriangleTree::Triangle TriangleTree::GetTriangle(int32_t triangle) const {
  const int32_t* corner = m_indices + size_t(triangle) * 3;
  const auto vertex = [&](int32_t index) {
    const float* v = m_vertices + size_t(index) * 3;
    return glm::vec3(v[0], v[1], v[2]);
  };
  return {vertex(corner[0]), vertex(corner[1]), vertex(corner[2])};
}

// Fills a node that already exists for the range [begin, end) of m_order, then recurses into the
// two parts of that range. Sibling ranges never overlap, so reordering one leaves the other
// intact.
void TriangleTree::Build(int nodeIndex, int begin, int end, int depth, const BuildInput& input) {
  // The node left behind looks like an inner node whose children start at 0, the root, so the
  // constructor must discard the tree.
  if (StopAsked()) return;
  // The node's box must enclose whole triangles, but the split axis is chosen from the spread of
  // their centres alone, as those decide the sides.
  Bounds node, centres;
  for (int i = begin; i < end; ++i) {
    const Bounds& b = input.bounds[size_t(m_order[size_t(i)])];
    node.Grow(b);
    centres.Grow(b.Centre());
  }
  m_nodes[size_t(nodeIndex)].lower = node.lower;
  m_nodes[size_t(nodeIndex)].upper = node.upper;
  if (end - begin <= kLeafSize) {
    m_nodes[size_t(nodeIndex)].first = begin;
    m_nodes[size_t(nodeIndex)].count = end - begin;
    return;
  }
  const glm::vec3 extent = centres.upper - centres.lower;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  int middle = depth < kMaxSurfaceAreaDepth ? SplitBySurfaceArea(begin, end, axis, centres, input) : begin;
  if (middle == begin || middle == end) {
    // Medians keep every level balanced where the cost split finds no cut
    // (all centres on one plane) or the tree is already deep.
    middle = begin + (end - begin) / 2;
    // Splits by position, so equal centres still divide: for begin 10 and end 21 the middle is 15,
    // leaving 5 and 6 entries.
    std::nth_element(m_order.begin() + begin, m_order.begin() + middle, m_order.begin() + end,
                     [&](int32_t l, int32_t r) {
                       return input.bounds[size_t(l)].Centre()[axis] < input.bounds[size_t(r)].Centre()[axis];
                     });
  }
  const int children = static_cast<int>(m_nodes.size());
  m_nodes[size_t(nodeIndex)].first = children;
  m_nodes[size_t(nodeIndex)].count = 0;
  // Both children are appended before either is built, which keeps them adjacent while the left
  // subtree adds its nodes behind them. Appending may reallocate m_nodes, so nodes are addressed
  // by index and no reference is held across it.
  m_nodes.emplace_back();
  m_nodes.emplace_back();
  Build(children, begin, middle, depth + 1, input);
  Build(children + 1, middle, end, depth + 1, input);
}

int TriangleTree::SplitBySurfaceArea(int begin, int end, int axis, const Bounds& centres, const BuildInput& input) {
  // Binned surface-area heuristic: the cut between bins that minimises
  // area x count summed over both sides, the expected work of a query.
  constexpr int kBins = 16;
  const float low = centres.lower[axis];
  const float width = centres.upper[axis] - low;
  // The negated test sends a NaN width to the median split too.
  if (!(width > 0.0f)) return begin;
  const float scale = kBins / width;
  const auto binOf = [&](int32_t triangle) {
    // With low 0 and width 8 the scale is 2: a centre at 3.2 falls in bin 6, and one at 8 would
    // give 16 and is clamped to 15.
    return std::min(kBins - 1, static_cast<int>((input.bounds[size_t(triangle)].Centre()[axis] - low) * scale));
  };
  Bounds bins[kBins];
  int counts[kBins] = {};
  for (int i = begin; i < end; ++i) {
    const int bin = binOf(m_order[size_t(i)]);
    bins[bin].Grow(input.bounds[size_t(m_order[size_t(i)])]);
    ++counts[bin];
  }
  // rightCost[bin] is the cost of putting bins from `bin` upwards on the right; filling it from
  // the top down lets the second sweep price each cut in one step.
  float rightCost[kBins] = {};
  Bounds right;
  int rightCount = 0;
  for (int bin = kBins - 1; bin > 0; --bin) {
    right.Grow(bins[bin]);
    rightCount += counts[bin];
    rightCost[bin] = right.Area() * float(rightCount);
  }
  Bounds left;
  int leftCount = 0;
  int bestBin = 0;
  float bestCost = std::numeric_limits<float>::max();
  for (int bin = 0; bin < kBins - 1; ++bin) {
    left.Grow(bins[bin]);
    leftCount += counts[bin];
    // Three triangles in a left box of area 2 and five in a right box of area 4 cost 3 * 2 + 5 * 4
    // = 26.
    const float cost = left.Area() * float(leftCount) + rightCost[bin + 1];
    if (leftCount > 0 && leftCount < end - begin && cost < bestCost) {
      bestCost = cost;
      bestBin = bin;
    }
  }
  // Costs that overflow to infinity never beat the starting value, so the median takes over.
  if (bestCost == std::numeric_limits<float>::max()) return begin;
  // Uses the same binOf as the counting, so both sides are sure to be non-empty.
  const auto split = std::partition(m_order.begin() + begin, m_order.begin() + end,
                                    [&](int32_t triangle) { return binOf(triangle) <= bestBin; });
  return static_cast<int>(split - m_order.begin());
}

template <typename OverlapsNode, typename VisitTriangle>
bool TriangleTree::Walk(OverlapsNode overlapsNode, VisitTriangle visitTriangle) const {
  if (m_nodes.empty()) return false;
  // Popping an inner node and pushing its two children adds one entry per level, so the stack
  // needs at most one entry more than the tree's depth.
  int stack[kMaxDepth];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const Node& node = m_nodes[size_t(stack[--depth])];
    if (!overlapsNode(node.lower, node.upper)) continue;
    if (node.count == 0) {
      stack[depth++] = node.first + 1;
      stack[depth++] = node.first;
      continue;
    }
    for (int i = node.first; i < node.first + node.count; ++i) {
      if (visitTriangle(GetTriangle(m_order[size_t(i)]))) return true;
    }
  }
  return false;
}

TriangleTree::RayHits TriangleTree::Ray(const glm::vec3& origin, const glm::vec3& direction,
                                        const HitFilter& accept) const {
  RayHits hits;
  // Zero components become infinities, which RayHitsBox copes with.
  const glm::vec3 inverse = 1.0f / direction;
  Walk([&](const glm::vec3& lower, const glm::vec3& upper) { return RayHitsBox(origin, inverse, lower, upper); },
       [&](const Triangle& t) {
         const float distance = RayTriangle(origin, direction, t.a, t.b, t.c);
         // A refused hit changes neither the count nor the nearest distance. The visitor returns
         // false regardless, because the count needs every crossing.
         if (distance >= 0.0f && (!accept || accept(distance))) {
           ++hits.count;
           hits.nearest = std::min(hits.nearest, distance);
         }
         return false;
       });
  return hits;
}

bool TriangleTree::TouchesSphere(const glm::vec3& centre, float radius) const {
  // Comparing squares avoids a root per node and triangle; a distance equal to the radius counts
  // as touching.
  const float squared = radius * radius;
  return Walk(
      [&](const glm::vec3& lower, const glm::vec3& upper) {
        return SquaredDistanceToBox(centre, lower, upper) <= squared;
      },
      [&](const Triangle& t) {
        const glm::vec3 offset = ClosestPointOnTriangle(centre, t.a, t.b, t.c) - centre;
        return glm::dot(offset, offset) <= squared;
      });
}

bool TriangleTree::TouchesBox(const glm::vec3& centre, const glm::vec3& halfSize) const {
  // Node boxes are compared with these corners, while triangles are shifted by -centre, since the
  // exact test expects the box at the origin.
  const glm::vec3 boxLower = centre - halfSize, boxUpper = centre + halfSize;
  return Walk(
      [&](const glm::vec3& lower, const glm::vec3& upper) {
        return glm::all(glm::lessThanEqual(lower, boxUpper)) && glm::all(glm::lessThanEqual(boxLower, upper));
      },
      [&](const Triangle& t) { return TriangleOverlapsCentredBox(t.a - centre, t.b - centre, t.c - centre, halfSize); });
}

}  // namespace NQ
