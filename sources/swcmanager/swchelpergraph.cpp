#include "swcmanager/swchelpergraph.h"

#include <cmath>
#include <limits>
#include <utility>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/iterator/transform_iterator.hpp>

// The graph library's types live here, in a member of the class: in the
// unity build this file is included by another, and types of an anonymous
// namespace held by a member would then get a linkage that disagrees with
// the member's.
struct SWCHelperGraph::Graph {
  struct EdgeWeight {
    double weight = 0.0;
  };
  // Rows of out-edges in one array: built once per rebuild, without an
  // allocation per vertex.
  using Adjacency = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeWeight,
                                                       boost::no_property, uint32_t, uint32_t>;
  using Vertex = boost::graph_traits<Adjacency>::vertex_descriptor;

  // Thrown by the visitor to end the search once the goal is settled.
  struct GoalFound {};

  class GoalVisitor : public boost::default_astar_visitor {
   public:
    explicit GoalVisitor(Vertex goal) : m_goal(goal) {}
    void examine_vertex(Vertex vertex, const Adjacency&) const {
      if (vertex == m_goal) throw GoalFound();
    }

   private:
    Vertex m_goal;
  };

  class DistanceToGoal : public boost::astar_heuristic<Adjacency, double> {
   public:
    DistanceToGoal(const Coordinates& coordinates, Vertex goal)
        : m_coordinates(coordinates), m_goal(coordinates[goal]) {}
    double operator()(Vertex vertex) const {
      const std::vector<double>& point = m_coordinates[vertex];
      double sum = 0.0;
      for (size_t axis = 0; axis < m_goal.size(); ++axis) {
        const double difference = point[axis] - m_goal[axis];
        sum += difference * difference;
      }
      return std::sqrt(sum);
    }

   private:
    const Coordinates& m_coordinates;
    const std::vector<double>& m_goal;
  };

  Adjacency adjacency;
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
    return std::make_pair(static_cast<Graph::Vertex>(edge.first), static_cast<Graph::Vertex>(edge.second));
  };
  const auto weight = [](const Edge& edge) { return Graph::EdgeWeight{edge.weight}; };
  m_graph->adjacency = Graph::Adjacency(
      boost::edges_are_unsorted_multi_pass, boost::make_transform_iterator(edges.begin(), ends),
      boost::make_transform_iterator(edges.end(), ends), boost::make_transform_iterator(edges.begin(), weight),
      static_cast<Graph::Vertex>(vertexCount));
}

size_t SWCHelperGraph::GetVertexCount() const { return boost::num_vertices(m_graph->adjacency); }

std::vector<int64_t> SWCHelperGraph::ShortestPath(int64_t start, int64_t goal, const Coordinates& coordinates) const {
  const Graph::Adjacency& graph = m_graph->adjacency;
  const size_t count = boost::num_vertices(graph);
  std::vector<Graph::Vertex> predecessors(count);
  std::vector<double> distances(count);
  const auto startVertex = static_cast<Graph::Vertex>(start);
  const auto goalVertex = static_cast<Graph::Vertex>(goal);
  try {
    boost::astar_search(graph, startVertex, Graph::DistanceToGoal(coordinates, goalVertex),
                        boost::predecessor_map(boost::make_iterator_property_map(
                                                   predecessors.begin(), boost::get(boost::vertex_index, graph)))
                            .distance_map(boost::make_iterator_property_map(distances.begin(),
                                                                            boost::get(boost::vertex_index, graph)))
                            .distance_inf(std::numeric_limits<double>::max())
                            .distance_zero(0.0)
                            .weight_map(boost::get(&Graph::EdgeWeight::weight, graph))
                            .visitor(Graph::GoalVisitor(goalVertex)));
  } catch (const Graph::GoalFound&) {
    std::vector<int64_t> path;
    for (Graph::Vertex vertex = goalVertex; vertex != startVertex; vertex = predecessors[vertex])
      path.push_back(static_cast<int64_t>(vertex));
    path.push_back(start);
    return {path.rbegin(), path.rend()};
  }
  return {};
}
