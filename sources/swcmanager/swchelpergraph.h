#pragma once
// SWCHelperGraph: the undirected, weighted graph of assisted tracing over
// helper-node positions 0, 1, ..., with the A* search that finds the
// shortest path between two of them. The graph library stays inside the
// .cpp, so including this header costs nothing.
//
// The graph is built at once from its edges, each given in both directions
// (the search follows an edge from its first end to its second). Edges may
// repeat (parallel edges of equal weight); weights must not be negative.
// Not thread-safe: one writer, or any number of searches on a graph nobody
// changes.
#include <cstdint>
#include <memory>
#include <vector>

class SWCHelperGraph {
 public:
  using Coordinates = std::vector<std::vector<double>>;

  SWCHelperGraph();
  ~SWCHelperGraph();
  SWCHelperGraph(SWCHelperGraph&&) noexcept;
  SWCHelperGraph& operator=(SWCHelperGraph&&) noexcept;

  struct Edge {
    int64_t first;
    int64_t second;
    double weight;
  };

  // An empty graph of `vertexCount` vertices without edges.
  void Reset(size_t vertexCount);
  // Replaces the graph by `vertexCount` vertices joined by `edges`.
  // REQUIRES: both ends of every edge below `vertexCount`.
  void Build(size_t vertexCount, const std::vector<Edge>& edges);
  size_t GetVertexCount() const;

  // The positions from `start` to `goal`, both included, along a shortest
  // path; empty when the goal cannot be reached. The heuristic is the
  // Euclidean distance of a vertex's coordinates to the goal's, over the
  // goal's coordinates; the search stops when the goal leaves the queue.
  // REQUIRES: both positions below GetVertexCount, and `coordinates`
  // holding every vertex with at least as many coordinates as the goal.
  std::vector<int64_t> ShortestPath(int64_t start, int64_t goal, const Coordinates& coordinates) const;

 private:
  struct Graph;
  std::unique_ptr<Graph> m_graph;
};
