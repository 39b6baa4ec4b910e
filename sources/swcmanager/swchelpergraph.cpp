#include "swcmanager/swchelpergraph.h"

#include <cmath>
#include <limits>
#include <utility>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/iterator/transform_iterator.hpp>

namespace {

struct HelperEdgeWeight {
  double weight = 0.0;
};
// Rows of out-edges in one array: built once per rebuild, without an
// allocation per vertex.
using HelperAdjacency =
    boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, HelperEdgeWeight, boost::no_property,
                                       uint32_t, uint32_t>;
using HelperVertex = boost::graph_traits<HelperAdjacency>::vertex_descriptor;

// Thrown by the visitor to end the search once the goal is settled.
struct HelperGoalFound {};

class HelperGoalVisitor : public boost::default_astar_visitor {
 public:
  explicit HelperGoalVisitor(HelperVertex goal) : m_goal(goal) {}
  void examine_vertex(HelperVertex vertex, const HelperAdjacency&) const {
    if (vertex == m_goal) throw HelperGoalFound();
  }

 private:
  HelperVertex m_goal;
};

class HelperDistanceToGoal : public boost::astar_heuristic<HelperAdjacency, double> {
 public:
  HelperDistanceToGoal(const SWCHelperGraph::Coordinates& coordinates, HelperVertex goal)
      : m_coordinates(coordinates), m_goal(coordinates[goal]) {}
  double operator()(HelperVertex vertex) const {
    const std::vector<double>& point = m_coordinates[vertex];
    double sum = 0.0;
    for (size_t axis = 0; axis < m_goal.size(); ++axis) {
      const double difference = point[axis] - m_goal[axis];
      sum += difference * difference;
    }
    return std::sqrt(sum);
  }

 private:
  const SWCHelperGraph::Coordinates& m_coordinates;
  const std::vector<double>& m_goal;
};

}  // namespace

struct SWCHelperGraph::Graph {
  HelperAdjacency adjacency;
};

SWCHelperGraph::SWCHelperGraph() : m_graph(std::make_unique<Graph>()) {}
SWCHelperGraph::~SWCHelperGraph() = default;
SWCHelperGraph::SWCHelperGraph(SWCHelperGraph&&) noexcept = default;
SWCHelperGraph& SWCHelperGraph::operator=(SWCHelperGraph&&) noexcept = default;

void SWCHelperGraph::Reset(size_t vertexCount) { Build(vertexCount, {}); }

void SWCHelperGraph::Build(size_t vertexCount, const std::vector<Edge>& edges) {
  // The graph reads the ends and weights straight from the edges (twice):
  // no copy of a list that holds millions.
  const auto ends = [](const Edge& edge) {
    return std::make_pair(static_cast<HelperVertex>(edge.first), static_cast<HelperVertex>(edge.second));
  };
  const auto weight = [](const Edge& edge) { return HelperEdgeWeight{edge.weight}; };
  m_graph->adjacency = HelperAdjacency(
      boost::edges_are_unsorted_multi_pass, boost::make_transform_iterator(edges.begin(), ends),
      boost::make_transform_iterator(edges.end(), ends), boost::make_transform_iterator(edges.begin(), weight),
      static_cast<HelperVertex>(vertexCount));
}

size_t SWCHelperGraph::GetVertexCount() const { return boost::num_vertices(m_graph->adjacency); }

std::vector<int64_t> SWCHelperGraph::ShortestPath(int64_t start, int64_t goal, const Coordinates& coordinates) const {
  const HelperAdjacency& graph = m_graph->adjacency;
  const size_t count = boost::num_vertices(graph);
  std::vector<HelperVertex> predecessors(count);
  std::vector<double> distances(count);
  const auto startVertex = static_cast<HelperVertex>(start);
  const auto goalVertex = static_cast<HelperVertex>(goal);
  try {
    boost::astar_search(graph, startVertex, HelperDistanceToGoal(coordinates, goalVertex),
                        boost::predecessor_map(boost::make_iterator_property_map(
                                                   predecessors.begin(), boost::get(boost::vertex_index, graph)))
                            .distance_map(boost::make_iterator_property_map(distances.begin(),
                                                                            boost::get(boost::vertex_index, graph)))
                            .distance_inf(std::numeric_limits<double>::max())
                            .distance_zero(0.0)
                            .weight_map(boost::get(&HelperEdgeWeight::weight, graph))
                            .visitor(HelperGoalVisitor(goalVertex)));
  } catch (const HelperGoalFound&) {
    std::vector<int64_t> path;
    for (HelperVertex vertex = goalVertex; vertex != startVertex; vertex = predecessors[vertex])
      path.push_back(static_cast<int64_t>(vertex));
    path.push_back(start);
    return {path.rbegin(), path.rend()};
  }
  return {};
}
