#pragma once
// RoiBoxHandles: the handles of an ROI box that the hands grab, and the
// geometry of dragging them.
//
// Corners, index bits: 4 the maximum x, 2 the maximum y, 1 the maximum z
// (0 is the minimum corner, 7 the maximum one). Edges, as corner pairs in
// index order 0 to 11: (0,1) (0,2) (0,4) (7,6) (7,5) (7,3) (6,4) (5,4)
// (2,3) (1,3) (1,5) (2,6); an edge's handle is its midpoint.
//
// Each hand (true, false) highlights at most one corner and one edge; -1 is
// none. The lists exist only while the box is drawn (Rebuild each frame,
// Clear otherwise, which also drops the highlights); a drag names a handle
// by the hand's highlight and refuses one the lists do not hold.
//
// Drags work in the box's space and keep the box inside `bounds`. A corner
// drag resizes the box; an edge drag moves it whole. `frozenAxis` (0 to 2,
// -1 for none) is an axis a corner drag leaves alone.
//
// A plain value; render thread.
#include <array>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/roimanager/roimeta.h"

class RoiBoxHandles {
 public:
  static constexpr int kCornerCount = 8;
  static constexpr int kEdgeCount = 12;
  using Edge = std::pair<glm::vec3, glm::vec3>;

  void Rebuild(const glm::vec3& minimum, const glm::vec3& maximum);
  void Clear();
  const std::vector<glm::vec3>& GetCorners() const { return m_corners; }
  const std::vector<Edge>& GetEdges() const { return m_edges; }

  // Indices outside -1..7 (corners) and -1..11 (edges) are ignored.
  void HighlightCorner(int index, bool hand);
  void HighlightEdge(int index, bool hand);
  int GetHighlightedCorner(bool hand) const { return m_corner[HandSlot(hand)]; }
  int GetHighlightedEdge(bool hand) const { return m_edge[HandSlot(hand)]; }
  bool IsCornerHighlighted(int index) const { return m_corner[0] == index || m_corner[1] == index; }
  bool IsEdgeHighlighted(int index) const { return m_edge[0] == index || m_edge[1] == index; }

  // Clamps `point` into `bounds`; then, when the hand's corner is one the
  // lists hold, moves that corner of `box` to it (the corner's side on each
  // axis kept, the hand following the corner when it crosses the opposite
  // face) and answers true.
  bool DragCorner(glm::vec3& point, bool hand, int frozenAxis, const RoiRecords::aabbf& bounds,
                  RoiRecords::aabbf& box);
  // Limits `point` so that the box moved with the hand's edge stays inside
  // `bounds`, and answers the offset from the edge's midpoint to it; false
  // (point and offset untouched) when the lists do not hold the edge.
  bool EdgeOffset(glm::vec3& point, bool hand, const RoiRecords::aabbf& bounds, const RoiRecords::aabbf& box,
                  glm::vec3& offset) const;

 private:
  static int HandSlot(bool hand) { return hand ? 0 : 1; }

  std::vector<glm::vec3> m_corners;
  std::vector<Edge> m_edges;
  std::array<int, 2> m_corner{-1, -1};
  std::array<int, 2> m_edge{-1, -1};
};
