#pragma once
// One row of a data set as a point of the scatterplot. A plain value; the
// empty record (valid false) stands for "no point".
#include <string>

#include <glm/glm.hpp>

namespace MVD {

struct VisualizationPoint {
  // Place in the plot's unit cube; 0 on an axis that shows no column.
  glm::vec3 position{0.0f};
  glm::ivec4 color{0};
  std::string label;  // shown while hovered or selected
  std::string key;    // the row key in the data set
  bool valid = false;

  // A fresh point of the plot for row `key`.
  static VisualizationPoint ForRow(const std::string& key) {
    VisualizationPoint point;
    point.color = glm::ivec4(255, 30, 10, 255);
    point.key = key;
    point.valid = true;
    return point;
  }
  // Records denote the same point when validity and key agree.
  bool IsSamePoint(const VisualizationPoint& other) const {
    return valid == other.valid && key == other.key;
  }
};

}  // namespace MVD
