#pragma once
// SWCP: the skeleton graph as the engine passes it between readers and the
// skeleton tools: vertices with positions and radii, the edges joining them
// by id, the ids of the roots and the header lines of an SWC file. Plain
// values; any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace SWCP {

struct Vertex {
  int64_t id = 0;
  // In the physical units of the source the graph came from.
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  float radius = 0.0f;
  int32_t type = 0;
  // False for vertices made by a reader.
  bool flag = false;
};

struct Edge {
  int64_t idParent = 0;
  int64_t idChild = 0;
};

struct Graph {
  std::vector<Vertex> vertices;
  std::vector<Edge> edges;
  std::vector<int64_t> rootIds;
  std::vector<std::string> headerLines;

  bool Empty() const {
    return vertices.empty() && edges.empty() && rootIds.empty() && headerLines.empty();
  }
};

}  // namespace SWCP
