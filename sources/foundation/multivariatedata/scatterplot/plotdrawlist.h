#pragma once
// What a scatterplot draws in one frame, as plain vertex lists in world
// units, built from the plot's state without touching GL: the grid (75
// thin cylinders at spacing 0.25), the shown axes (one cylinder strip),
// the colour legend, one sphere per drawn point and the label billboards.
// A renderer turns it into geometry (foundation/multivariatedata/scatterplot/plotdrawing.h).
// Any thread; reads the plot through its draw input, so the plot must not
// change meanwhile.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/scatterplot/visualizationpoint.h"

namespace MVD {

// What a list is built from: the plot's state (Visualization::GetDrawInput).
// The references are the plot's own and live as long as it does.
struct PlotDrawInput {
  // The frame's placement of the plot's unit cube, and the mean length of
  // its axes (which scales lines and labels).
  glm::mat4 frameTransform;
  float frameScale;
  const std::vector<VisualizationPoint>& points;
  // Hovered by the hand flagged true and by the other; the empty record for
  // none. Likewise the selected point.
  const VisualizationPoint& hoveredA;
  const VisualizationPoint& hoveredB;
  const VisualizationPoint& selected;
  // Axis 0 x, 1 y, 2 z, 3 colour: the shown column's index in `columns`, or -1.
  glm::ivec4 axisIndex;
  const std::vector<ColumnPtr>& columns;
  // The colours come from the ramp: the legend is drawn.
  bool rampColored;
  // A disabled plot draws nothing.
  bool enabled;
};

struct PlotVertex {
  glm::vec3 position{0.0f};
  float size = 0.0f;
  glm::ivec4 color{0};
};

struct PlotLabel {
  std::string text;
  std::string font;  // text engine font name
  glm::ivec4 textColor{255};
  glm::ivec4 background{0};
  glm::vec3 position{0.0f};  // world
  float size = 0.0f;
  // Raised along world z by (text height in pixels) * this, for point
  // labels; 0 for axis and legend labels.
  float raisePerPixel = 0.0f;
};

struct PlotDrawList {
  // Each inner list is one cylinder strip (two vertices: one segment).
  std::vector<std::vector<PlotVertex>> cylinders;
  std::vector<PlotVertex> spheres;
  std::vector<PlotLabel> labels;
  // Radii of the points: base and highlighted.
  float pointRadius = 0.0f;
  float highlightRadius = 0.0f;
};

// Base radius min(max(0.1 / n, 0.002), 0.025) and highlight radius
// max(1.1 * base, 0.008) for n points.
glm::vec2 PointRadii(size_t pointCount);

PlotDrawList BuildDrawList(const PlotDrawInput& plot);

}  // namespace MVD
