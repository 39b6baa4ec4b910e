#pragma once
// One row of a data set as a point of the scatterplot. A plain value; the
// empty record (valid false) stands for "no point". Copies share the pick
// point, so a copy kept as the hovered or selected record still names the
// object the controller touched.
#include <memory>
#include <string>

#include <glm/glm.hpp>

class InteractivePoint;

namespace MVD {

struct VisualizationPoint {
  // Place in the plot's unit cube; 0 on an axis that shows no column.
  glm::vec3 position{0.0f};
  glm::ivec4 color{0};
  // What the controllers pick; made by the plot's Rebuild.
  std::shared_ptr<InteractivePoint> pickPoint;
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
