#pragma once
// A multivariate data set shown as a scatterplot in a unit cube that the
// user can grab: each row becomes a point, up to three columns give its
// x, y and z, a fourth its colour. Every point is an interactive point of
// the object scene group "MVD" whose hover and release events reach the
// handlers below, which report hover and selection through callbacks; the
// plot's placement (its frame object) and column choice are shared with the
// room through a PlotSync. Each Update draws the plot, labels as textured
// billboards, when a renderer was given.
//
// Threads: render thread only (project update, tool events, interactive
// object callbacks); no lock. Made by the project as a shared object; not
// copied. The PlotSync, object scene, renderer and label factory are
// borrowed, may each be null (no room, no picking, no drawing, no labels)
// and must outlive the plot. The plot takes its pick points out of the
// scene when it dies, and its objects' callbacks die with it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/scatterplot/plotsync.h"
#include "foundation/multivariatedata/scatterplot/visualizationpoint.h"

class GeometryRenderer;
class InteractiveBox;
class LabelTextureFactory;
class ObjectScene;
namespace ProjectIO {
class DBAccessor;
}  // namespace ProjectIO

namespace MVD {

struct PlotDrawInput;

// Which data a project's plot shows.
enum class DataSource : int32_t { None = 0, Annotation = 1, MaskStatistics = 2, MaskAnnotation = 3 };

// The project's stored axis choice (four int32), experiment key.
inline constexpr const char* kAxisIndexKey = "mvdAxisIndex";
// The object scene group of every plot's pick points.
inline constexpr const char* kPickSceneName = "MVD";

class Visualization {
 public:
  using PointCallback = std::function<void(const VisualizationPoint&)>;
  // May recolour the points; returns whether it did (then no ramp legend).
  using ColorCallback = std::function<bool(const std::string&, std::vector<VisualizationPoint>&)>;

  Visualization(const DataSet& set, PlotSync* sync, ObjectScene* scene = nullptr);
  ~Visualization();
  Visualization(const Visualization&) = delete;
  Visualization& operator=(const Visualization&) = delete;

  // Where Update draws; null renderer draws nothing, null labels skips the
  // label billboards (no GL).
  void SetRenderer(GeometryRenderer* renderer, LabelTextureFactory* labels);

  // The grab handle, a unit box whose transform places the plot's cube (the
  // project adds it to its scene group and positions it).
  std::shared_ptr<InteractiveBox> GetFrameObject() const { return m_frameObject; }
  // A plot-local point in the world, through the frame's transform.
  glm::vec3 ToWorld(const glm::vec3& local) const;
  glm::mat4 GetFrameTransform() const;
  // The mean length of the frame transform's axes; scales lines and labels.
  float GetFrameScale() const;
  DataSet& GetDataSet() { return m_dataSet; }
  const DataSet& GetDataSet() const { return m_dataSet; }
  // Replaces the set and resets the axes as the constructor does; does not
  // rebuild.
  void SetDataSet(const DataSet& set);

  // Axis 0 x, 1 y, 2 z, 3 colour: the shown column's index, or -1.
  glm::ivec4 GetAxisIndex() const { return m_axisIndex; }
  // Ignored unless 0 <= axis <= 3 and -1 <= column < column count; sends the
  // new choice to the room. Does not rebuild.
  void SetAxisIndex(int column, int axis);
  // The stored choice of the current experiment; (0, 0, 0, 0) or a missing
  // record changes nothing, out-of-range columns fall back per axis.
  void LoadAxisIndex(const ProjectIO::DBAccessor& db);

  // Makes the points again from the set and the axes, each with a new pick
  // point in the scene group "MVD".
  void Rebuild();
  // Empties the scene group "MVD" and forgets hover and selection; the
  // points stay.
  void Clear();
  // Clear, drop the points and empty every column (shared with the
  // project's set).
  void ClearData();
  // Once a frame: rebuild when the set changed, share or follow the frame's
  // placement and the room's column choice, move the pick points with the
  // plot and draw. Nothing while disabled.
  void Update();

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }
  std::pair<bool, bool> GetMenuRefreshFlags() const { return m_menuRefresh; }
  void SetMenuRefreshFlags(bool left, bool right) { m_menuRefresh = {left, right}; }

  void SetPointSelectedCallback(PointCallback callback) { m_onPointSelected = std::move(callback); }
  void SetPointHoveredCallback(PointCallback callback) { m_onPointHovered = std::move(callback); }
  void SetCustomizeColorsCallback(ColorCallback callback) { m_customizeColors = std::move(callback); }

  // One line per column: "name: cell\n", axis columns marked in yellow.
  std::string GetPointLabel(const VisualizationPoint& point) const;

  // Interaction, by the index of the point in GetPoints(), as the pick
  // points' callbacks call it; `hand` is the flag the controller events
  // pass. Unknown indices are ignored.
  void OnPointHoverBegin(size_t index, bool hand);
  void OnPointHoverEnd(size_t index, bool hand);
  void OnPointRelease(size_t index);
  void OnPointDeselect();
  void OnFrameHoverEnd(bool hand);

  const std::vector<VisualizationPoint>& GetPoints() const { return m_points; }
  const VisualizationPoint& GetHoveredPoint(bool hand) const {
    return hand ? m_hoveredPointA : m_hoveredPointB;
  }
  const VisualizationPoint& GetSelectedPoint() const { return m_selectedPoint; }
  // True while the colours come from the ramp (the legend is drawn).
  bool IsRampColored() const { return m_rampColors; }
  // What the plot is drawn from (BuildDrawList, plotdrawlist.h); it refers
  // to the plot's points and columns, so it must not outlive the plot.
  PlotDrawInput GetDrawInput() const;

 private:
  void ResetAxisIndex();
  void ApplyColumn(const Column& column, int axis);
  void MakePickPoints();
  // The pick points of the drawn points follow the plot with the highlight
  // radius.
  void PlacePickPoints();
  void SyncWithRoom();
  void Draw() const;
  void HoverEnd(bool hand);

  DataSet m_dataSet;
  std::vector<VisualizationPoint> m_points;
  std::shared_ptr<InteractiveBox> m_frameObject;
  VisualizationPoint m_hoveredPointA;
  VisualizationPoint m_hoveredPointB;
  VisualizationPoint m_selectedPoint;
  VisualizationPoint m_previousPoint;
  PointCallback m_onPointSelected;
  PointCallback m_onPointHovered;
  ColorCallback m_customizeColors;
  PlotSync* m_sync;
  ObjectScene* m_scene;
  GeometryRenderer* m_renderer = nullptr;
  LabelTextureFactory* m_labels = nullptr;
  bool m_enabled = true;
  bool m_syncAxisIndex = true;
  bool m_rampColors = true;
  std::pair<bool, bool> m_menuRefresh{false, false};
  glm::ivec4 m_axisIndex{-1};
};

// The ramp colour of `t` in 0..255: red at 0, blue at the middle, green at
// 255.
glm::ivec4 RampColor(float t);

}  // namespace MVD
