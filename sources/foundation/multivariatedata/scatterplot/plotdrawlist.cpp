/*
 * Turns a plot's state into world-space vertex lists in one pass. BuildDrawList runs a short-lived
 * Builder whose steps append to one shared list: grid, axes, legend, points, then point labels.
 * Positions in the unit cube go through the frame transform, and axis lines and their labels also
 * grow with the frame scale, while grid lines, point radii and point labels keep sizes in world
 * units.
 */
#include "foundation/multivariatedata/scatterplot/plotdrawlist.h"

#include <algorithm>
#include <cstdio>

namespace MVD {
namespace {

constexpr const char* kAxisFont = "Large";
constexpr const char* kPointFont = "ScaleBar";
const glm::ivec4 kGridColor(35, 35, 35, 35);
const glm::ivec4 kAxisColor(10, 10, 10, 255);
const glm::ivec4 kDimmedColor(100, 100, 100, 100);
constexpr float kGridSize = 0.001f;
constexpr float kLinePerScale = 0.005f;
constexpr float kLabelPerScale = 0.0005f;
constexpr float kPointLabelSize = 0.0005f;
constexpr float kPointLabelRaisePerPixel = 0.00033333333f;

// The largest float printed with "%.3f" takes 43 characters, 44 with a minus sign, so the buffer
// holds any finite value.
std::string Printed(const char* format, float value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<double>(value));
  return text;
}

// A category's place on its axis; a column of one category puts its label
// at 0 instead of dividing by a range of 0.
float CategoryPlace(size_t n, float max) { return max == 0.0f ? 0.0f : static_cast<float>(n) / max; }

// Borrows the draw input by reference, so it must not outlive it.
class Builder {
 public:
  explicit Builder(const PlotDrawInput& plot)
      : m_plot(plot), m_transform(plot.frameTransform), m_scale(plot.frameScale) {}

  PlotDrawList Build() {
    Grid();
    Axes();
    ColorLegend();
    Points();
    PointLabel(m_plot.hoveredA);
    PointLabel(m_plot.hoveredB);
    PointLabel(m_plot.selected);
    // A member is not moved implicitly on return. The move empties the builder's list, so a
    // builder serves one Build call.
    return std::move(m_list);
  }

 private:
  // A negative index means that nothing is shown on the axis; any other must name an entry of
  // `columns`.
  const Column* AxisColumn(int axis) const {
    const int index = m_plot.axisIndex[axis];
    return index < 0 ? nullptr : m_plot.columns[index].get();
  }

  glm::vec3 ToWorld(const glm::vec3& local) const { return glm::vec3(m_transform * glm::vec4(local, 1.0f)); }

  void Label(const std::string& text, const glm::vec3& local) {
    m_list.labels.push_back({text, kAxisFont, glm::ivec4(255), glm::ivec4(0),
                             ToWorld(local), m_scale * kLabelPerScale, 0.0f});
  }

  void Grid() {
    // For each k the line runs along axis (k + 2) % 3 while the other two coordinates step by
    // quarters. With i = 1, j = 2, k = 0 it goes from (0.25, 0.5, 0) to (0.25, 0.5, 1).
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j)
        for (int k = 0; k < 3; ++k) {
          glm::vec3 from(0.0f);
          from[k] = i * 0.25f;
          from[(k + 1) % 3] = j * 0.25f;
          glm::vec3 to = from;
          to[(k + 2) % 3] = 1.0f;
          m_list.cylinders.push_back({{ToWorld(from), kGridSize, kGridColor},
                                      {ToWorld(to), kGridSize, kGridColor}});
        }
  }

  void Axes() {
    std::vector<PlotVertex> strip;
    // The transform's fourth column is where the local origin lands in the world.
    const glm::vec3 origin(m_transform[3]);
    for (int axis = 0; axis < 3; ++axis) {
      if (!AxisColumn(axis)) continue;
      glm::vec3 end(0.0f);
      end[axis] = 1.0f;
      // Each shown axis adds the pair origin, end. In the single strip the piece that leads to the
      // next pair therefore runs back along the axis just drawn and adds no stray line.
      strip.push_back({origin, m_scale * kLinePerScale, kAxisColor});
      strip.push_back({ToWorld(end), m_scale * kLinePerScale, kAxisColor});
    }
    if (!strip.empty()) m_list.cylinders.push_back(strip);
    for (int axis = 0; axis < 3; ++axis)
      if (const Column* column = AxisColumn(axis)) AxisLabels(*column, axis);
  }

  void AxisLabels(const Column& column, int axis) {
    // The two coordinates not overwritten below stay at -0.01, which puts the labels just outside
    // the cube beside their axis.
    glm::vec3 place(-0.01f);
    if (column.GetType() == ColumnType::String) {
      size_t n = 0;
      // With a maximum of 2, three categories land at 0, 0.5 and 1.
      for (const auto& category : column.GetCategories()) {
        place[axis] = CategoryPlace(n++, column.GetMax());
        Label(category.first, place);
      }
      return;
    }
    place[axis] = 0.5f;
    Label(column.GetName(), place);
    place[axis] = 1.0f;
    Label(Printed(column.GetType() == ColumnType::Int ? "%.f" : "%.3f", column.GetMax()), place);
  }

  void ColorLegend() {
    const Column* column = AxisColumn(3);
    // Colours supplied by a callback do not follow the ramp, so a legend would mislead.
    if (!m_plot.rampColored || !column) return;
    const float size = m_scale * kLinePerScale;
    // The three stops match RampColor: green at the column's maximum, blue halfway, red at its
    // minimum.
    m_list.cylinders.push_back({{ToWorld({1, 1, 1}), size, {0, 255, 0, 255}},
                                {ToWorld({1, 1, 0.5f}), size, {0, 0, 255, 255}},
                                {ToWorld({1, 1, 0}), size, {255, 0, 0, 255}}});
    if (column->GetType() == ColumnType::String) {
      size_t n = 0;
      for (const auto& category : column->GetCategories())
        Label(category.first, {1.01f, 1.01f, CategoryPlace(n++, column->GetMax())});
      return;
    }
    const char* format = column->GetType() == ColumnType::Int ? "%.0f" : "%.3f";
    Label(column->GetName(), {1.01f, 1.01f, 0.5f});
    Label(Printed(format, column->GetMax()), {1.01f, 1.01f, 1.0f});
    Label(Printed(format, column->GetMin()), {1.01f, 1.01f, 0.0f});
  }

  void Points() {
    const std::vector<VisualizationPoint>& points = m_plot.points;
    const glm::vec2 radii = PointRadii(points.size());
    m_list.pointRadius = radii.x;
    m_list.highlightRadius = radii.y;
    const VisualizationPoint& a = m_plot.hoveredA;
    const VisualizationPoint& b = m_plot.hoveredB;
    const VisualizationPoint& selected = m_plot.selected;
    for (const VisualizationPoint& point : points) {
      // A selected point is drawn alone; the others are left out until it is deselected.
      if (selected.valid && !point.IsSamePoint(selected)) continue;
      const glm::vec3 at = ToWorld(point.position);
      if (point.IsSamePoint(a) || point.IsSamePoint(b) || point.IsSamePoint(selected))
        m_list.spheres.push_back({at, radii.y, point.color});
      else if (a.valid || b.valid)
        m_list.spheres.push_back({at, radii.x * 0.25f, kDimmedColor});
      else
        m_list.spheres.push_back({at, radii.x, point.color});
    }
  }

  // The label is lifted along world z by 0.1 / n, so it moves closer to its point as the plot gets
  // denser: 0.05 for 2 points, 0.005 for 20.
  void PointLabel(const VisualizationPoint& point) {
    if (!point.valid) return;
    const size_t n = std::max<size_t>(m_plot.points.size(), 1);
    glm::vec3 at = ToWorld(point.position);
    at.z += 0.1f / static_cast<float>(n);
    m_list.labels.push_back({point.label, kPointFont, glm::ivec4(255), glm::ivec4(0, 0, 0, 255),
                             at, kPointLabelSize, kPointLabelRaisePerPixel});
  }

  const PlotDrawInput& m_plot;
  const glm::mat4 m_transform;
  float m_scale;
  PlotDrawList m_list;
};

}  // namespace

glm::vec2 PointRadii(size_t pointCount) {
  const float n = static_cast<float>(std::max<size_t>(pointCount, 1));
  // The base radius is 0.025 up to 4 points and 0.002 from 50 points on. The highlight floor of
  // 0.008 takes over from 14 points on; 20 points give 0.005 and 0.008.
  const float base = std::min(std::max(0.1f / n, 0.002f), 0.025f);
  return glm::vec2(base, std::max(1.1f * base, 0.008f));
}

PlotDrawList BuildDrawList(const PlotDrawInput& plot) {
  if (!plot.enabled) return {};
  return Builder(plot).Build();
}

}  // namespace MVD
