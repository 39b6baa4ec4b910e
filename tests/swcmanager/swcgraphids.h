#pragma once
// A skeleton graph's numbering as plain lists, for tests that compare the
// ids a reader or a load gave: the vertex ids and the (parent, child)
// edges, each in the graph's order.
#include <cstdint>
#include <utility>
#include <vector>

#include "swcmanager/swcgraph.h"

namespace testing_support {

using SWCEdgeIds = std::vector<std::pair<int64_t, int64_t>>;

inline std::vector<int64_t> SWCVertexIds(const SWCP::Graph& graph) {
  std::vector<int64_t> ids;
  for (const SWCP::Vertex& vertex : graph.vertices) ids.push_back(vertex.id);
  return ids;
}

inline SWCEdgeIds SWCEdgeIdsOf(const SWCP::Graph& graph) {
  SWCEdgeIds edges;
  for (const SWCP::Edge& edge : graph.edges) edges.emplace_back(edge.idParent, edge.idChild);
  return edges;
}

}  // namespace testing_support
