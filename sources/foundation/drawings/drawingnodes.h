#pragma once
// DrawingNodes: named access to the drawing node record, one point of a
// freehand stroke and also one drawing event of a user (50 bytes):
//   values[0..2]  position (project model coordinates)
//   values[3..5]  normal, the brush's orientation there
//   values[6..8]  colour, red, green, blue as floats 0 to 255
//   values[9]     width in model coordinates; an erase event's radius
//   strokeID      the stroke the point belongs to; 65535 in erase events
//   action        0 none, 1 point added, 2 erase, 3 clear
//   extra         the stroke's brush type: 0 "Plane", 1 "Cube"
// A stroke is the nodes in drawing order, never empty; a stroke list is
// one user's strokes. The same layout serves the database, the world state
// and memory.
//
// Stateless; any thread.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "nqframework/nqrecords/staterecordtypes.h"

class DrawingNodes {
 public:
  using Node = StateRecords::DrawingNode;
  using Stroke = std::vector<Node>;
  using StrokeList = std::vector<Stroke>;

  enum Action : int32_t { kNoAction = 0, kPointAdded = 1, kErase = 2, kClear = 3 };
  static constexpr uint16_t kEraseStrokeId = 65535;

  static glm::vec3 Position(const Node& node);
  static glm::vec3 Normal(const Node& node);
  static glm::vec3 Color(const Node& node);
  static float Width(const Node& node) { return node.values[9]; }
  static int32_t BrushType(const Node& node) { return node.extra; }

  static Node MakeNode(const glm::vec3& position, const glm::vec3& normal, const glm::vec3& color, float width,
                       uint16_t strokeId, int32_t action, int32_t brushType);
  // A clear event: action 3, position, normal and colour zero.
  static Node MakeClearEvent();
};
