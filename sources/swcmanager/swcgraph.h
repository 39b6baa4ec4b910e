#pragma once
// SWCP: the skeleton graph as the engine passes it between readers, the
// SWC text format and the skeleton manager: samples with positions and
// radii, the parent-child edges joining them by id, the ids of the roots
// and the comment lines of an SWC file. Plain values that enforce nothing
// (ids may repeat, edges may name ids without a sample); any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace SWCP {

struct Vertex {
  Vertex() = default;
  Vertex(int64_t id, int32_t type, double x, double y, double z, float radius)
      : id(id), x(x), y(y), z(z), radius(radius), type(type) {}

  int64_t id = 0;
  // In the units of the frame the graph belongs to.
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  float radius = 0.0f;
  // The structure type code of the SWC format; any integer.
  int32_t type = 0;
  // The proofreading mark; false for every sample a reader makes.
  bool visited = false;
};

struct Edge {
  Edge() = default;
  Edge(int64_t idParent, int64_t idChild) : idParent(idParent), idChild(idChild) {}

  int64_t idParent = 0;
  int64_t idChild = 0;
};

struct Graph {
  // Samples read with parent -1, in reading order.
  std::vector<int64_t> rootIDs;
  std::vector<Vertex> vertices;
  // One per sample with a parent, in reading order.
  std::vector<Edge> edges;
  // Each comment line without its "#" and line break.
  std::vector<std::string> meta;

  bool Empty() const { return rootIDs.empty() && vertices.empty() && edges.empty() && meta.empty(); }
};

}  // namespace SWCP
