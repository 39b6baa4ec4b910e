#pragma once
// The element types of the shared annotations, as the world state stores and
// peers send them. The managers that edit them (counting points, decorations,
// measurements, labels, drawings, mask strokes, onion tracking) keep these
// same types; fields not listed in a record's comment are never stored.
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace StateRecords {

// 20 bytes: position, color, uniqueID.
struct ColorPoint {
  glm::vec3 position{0.0f};
  int32_t color = 0;
  int32_t uniqueID = 0;
};

// 88 bytes: every field but isSelected.
struct Arrow {
  glm::vec4 a{0.0f};
  glm::vec4 b{0.0f};
  glm::vec2 threshold_along{0.0f};
  glm::ivec4 color{0};
  glm::ivec4 alternativeColor{0};
  float length = 0.0f;
  float aRadius = 0.0f;
  float bRadius = 0.0f;
  int32_t id = 0;
  bool isSelected = false;
};

// 72 bytes: every field but isSelected.
struct Box {
  glm::vec4 min{0.0f};
  glm::vec4 max{0.0f};
  glm::ivec4 color{0};
  glm::ivec4 alternativeColor{0};
  float edgeRadius = 0.0f;
  int32_t id = 0;
  bool isSelected = false;
};

// 36 bytes: two points in whiteboard pixels, a colour of four 0-255 values,
// and the stroke's width as the whiteboard tool sets it.
struct WhiteboardStroke {
  glm::ivec2 first{0};
  glm::ivec2 second{0};
  glm::ivec4 color{0};
  float width = 0.0f;
};

// 40 bytes; what the floats mean is the measuring tool's business.
struct AngleAnchor {
  std::array<float, 10> values{};
};

// 20 bytes; one anchor of a length measurement.
struct Anchor {
  std::array<float, 5> values{};
};

// 84 bytes: four floats, a uint32, sixteen floats, as the mask tool fills them.
struct MaskStroke {
  std::array<float, 4> head{};
  uint32_t flags = 0;
  std::array<float, 16> tail{};
};

// 50 bytes: ten floats (the first three are the position), the stroke id,
// the action code and one more int32.
struct DrawingNode {
  std::array<float, 10> values{};
  uint16_t strokeID = 0;
  int32_t action = 0;
  int32_t extra = 0;
};

struct PlacedLabelInfo {
  glm::vec3 position{0.0f};
  std::string text;
  float scale = 0.0f;
};

struct PlacedLeaderLabelInfo {
  int32_t version = 0;
  glm::vec3 position{0.0f};
  std::string text;
  float scale = 0.0f;
  glm::vec3 secondPosition{0.0f};
};

// One tracked object: its colour (three values, each stored as an int32)
// and its position per time frame. The grab handle the tracking tool keeps
// beside it is never stored.
struct OnionPointSeries {
  glm::ivec3 m_color{0};
  std::map<int32_t, glm::vec3> framePositions;
};

using LengthMeasurement = std::vector<Anchor>;
using TransferFunctionColor = std::pair<float, glm::vec3>;
using TransferFunctionOpacity = std::pair<float, float>;
using MaskTexel = std::pair<uint16_t, uint32_t>;

}  // namespace StateRecords
