/*
 * Reads and writes a drawing node's floats in groups of three. The getters and MakeNode rely on
 * the same offsets (0 position, 3 normal, 6 colour), so a change to one side must be made on the
 * other too.
 */
#include "foundation/drawings/drawingnodes.h"

namespace {

// `first` may be 7 at most, as values[9] is the last float.
glm::vec3 DrawingNodeTriple(const StateRecords::DrawingNode& node, int first) {
  return glm::vec3(node.values[first], node.values[first + 1], node.values[first + 2]);
}

void SetDrawingNodeTriple(StateRecords::DrawingNode& node, int first, const glm::vec3& value) {
  for (int i = 0; i < 3; ++i) node.values[first + i] = value[i];
}

}  // namespace

glm::vec3 DrawingNodes::Position(const Node& node) { return DrawingNodeTriple(node, 0); }

glm::vec3 DrawingNodes::Normal(const Node& node) { return DrawingNodeTriple(node, 3); }

glm::vec3 DrawingNodes::Color(const Node& node) { return DrawingNodeTriple(node, 6); }

DrawingNodes::Node DrawingNodes::MakeNode(const glm::vec3& position, const glm::vec3& normal, const glm::vec3& color,
                                          float width, uint16_t strokeId, int32_t action, int32_t brushType) {
  Node node;
  SetDrawingNodeTriple(node, 0, position);
  SetDrawingNodeTriple(node, 3, normal);
  SetDrawingNodeTriple(node, 6, color);
  node.values[9] = width;
  node.strokeID = strokeId;
  node.action = action;
  node.extra = brushType;
  return node;
}

// Sets only the action; the other fields keep the record's defaults.
DrawingNodes::Node DrawingNodes::MakeClearEvent() {
  Node node;
  node.action = kClear;
  return node;
}
