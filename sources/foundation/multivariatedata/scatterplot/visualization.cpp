/*
 * Keeps a scatterplot's points in step with a data set and the column chosen for each of four
 * axes, and lets controllers hover and select them. Rebuild turns columns into positions and
 * colours and gives each point a pick object whose callbacks carry the point's index. Update
 * drives a frame: rebuild on changed data, exchange placement and axes with the room, move the
 * pick objects, then queue the drawing. Hovered and selected points are held as copies, which
 * Rebuild resets.
 */
#include "foundation/multivariatedata/scatterplot/visualization.h"

#include <algorithm>
#include <cmath>

#include "foundation/multivariatedata/scatterplot/plotdrawlist.h"
#include "foundation/multivariatedata/scatterplot/plotdrawing.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "projectfileio/dbaccessor.h"

namespace MVD {
namespace {

constexpr const char* kAxisMarkOpen = "<c#FFFF00FF>*";
constexpr const char* kAxisMarkClose = "</c>";
// Above the frame's 0, so a point wins over the frame around it.
constexpr int32_t kPickPriority = 1;
// Pulsing on every point of a dense plot would be a constant buzz.
constexpr size_t kMaxPointsWithHaptics = 30;

// Returns a reference so that OnFrameHoverEnd can both test the mark and reset it.
bool& HoverMark(InteractiveObject& object, bool hand) {
  // The hover callbacks pass false for the first hand, true for the second.
  return hand ? object.m_hoveredBySecondHand : object.m_hoveredByFirstHand;
}

// A column index for `axis` that names a column of `count`, else the
// axis's own index when that does, else -1.
int FallBack(int value, int axis, int count) {
  // -1 is a valid choice and means no column. With 5 columns, a value of 7 for axis 1 becomes 1;
  // with a single column it becomes -1.
  if (value >= -1 && value < count) return value;
  return axis < count ? axis : -1;
}

}  // namespace

// Each channel is 255 at its own centre (red 0, blue 127.5, green 255) and loses 2 per unit of
// distance. At t = 63.75 red and blue are both 127 and green is 0.
glm::ivec4 RampColor(float t) {
  const auto channel = [](float distance) {
    return static_cast<int>(std::max(0.0f, 255.0f - 2.0f * std::fabs(distance)));
  };
  return glm::ivec4(channel(t), channel(t - 255.0f), channel(t - 127.5f), 255);
}

Visualization::Visualization(const DataSet& set, PlotSync* sync, ObjectScene* scene)
    : m_dataSet(set), m_frameObject(std::make_shared<InteractiveBox>()), m_sync(sync), m_scene(scene) {
  ResetAxisIndex();
  m_frameObject->SetSize(glm::vec3(1.0f));
  m_frameObject->SetOnHoverEnd([this](bool hand) { OnFrameHoverEnd(hand); });
}

Visualization::~Visualization() {
  // Whoever still holds the frame or a point (the project, a tool, the
  // scene until its next Update) must not call back into a dead plot.
  m_frameObject->SetOnHoverEnd(nullptr);
  for (const VisualizationPoint& point : m_points) {
    if (!point.pickPoint) continue;
    point.pickPoint->SetOnHoverStart(nullptr);
    point.pickPoint->SetOnHoverEnd(nullptr);
    point.pickPoint->SetOnRelease(nullptr);
    point.pickPoint->SetOnDeselect(nullptr);
    if (m_scene) m_scene->RemoveObject(point.pickPoint, kPickSceneName);
  }
}

// Draw does nothing while the renderer is null; null `labels` drops only the label billboards.
void Visualization::SetRenderer(GeometryRenderer* renderer, LabelTextureFactory* labels) {
  m_renderer = renderer;
  m_labels = labels;
}

glm::mat4 Visualization::GetFrameTransform() const { return m_frameObject->GetWorldTransform(); }

float Visualization::GetFrameScale() const { return m_frameObject->GetScale(); }

glm::vec3 Visualization::ToWorld(const glm::vec3& local) const {
  return glm::vec3(GetFrameTransform() * glm::vec4(local, 1.0f));
}

void Visualization::SetDataSet(const DataSet& set) {
  m_dataSet = set;
  ResetAxisIndex();
}

void Visualization::ResetAxisIndex() {
  const int count = static_cast<int>(m_dataSet.GetColumns().size());
  // The first four columns go to x, y, z and colour; a set of three gives (0, 1, 2, -1).
  for (int i = 0; i < 4; ++i) m_axisIndex[i] = i < count ? i : -1;
}

// An axis or column out of range is ignored, and -1 empties the axis. Only the index changes here:
// the points keep their places and colours until Rebuild runs.
void Visualization::SetAxisIndex(int column, int axis) {
  const int count = static_cast<int>(m_dataSet.GetColumns().size());
  if (axis < 0 || axis > 3 || column < -1 || column >= count) return;
  m_axisIndex[axis] = column;
  if (m_syncAxisIndex && m_sync) m_sync->SendAxisIndex(m_axisIndex);
}

void Visualization::LoadAxisIndex(const ProjectIO::DBAccessor& db) {
  const glm::ivec4 stored = db.GetExperimentValue(kAxisIndexKey, glm::ivec4(0));
  // Zeros are the default passed for an absent value, so four stored zeros count as no choice and
  // the current axes stay.
  if (stored == glm::ivec4(0)) return;
  const int count = static_cast<int>(m_dataSet.GetColumns().size());
  for (int i = 0; i < 4; ++i) m_axisIndex[i] = FallBack(stored[i], i, count);
}

void Visualization::ApplyColumn(const Column& column, int axis) {
  const float lo = column.GetMin();
  const float hi = column.GetMax();
  const std::vector<PlotCell> cells = column.GetPlotCells();
  for (size_t k = 0; k < cells.size(); ++k) {
    // The first column applied creates the records. A later one fills in its own coordinate or
    // colour and adds records only when it has more cells.
    if (k >= m_points.size()) m_points.push_back(VisualizationPoint::ForRow(cells[k].key));
    VisualizationPoint& point = m_points[k];
    const float v = cells[k].value;
    if (axis < 3) {
      // Scales the column's range to 0..1: with lo = 10 and hi = 30, a 15 lands at 0.25. A
      // constant column goes to 0 instead of dividing by 0.
      point.position[axis] = hi - lo == 0.0f ? 0.0f : (v - lo) / (hi - lo);
    } else {
      // A constant column gets plain red, the ramp's colour at its low end.
      point.color =
          hi == lo ? glm::ivec4(255, 0, 0, 255) : RampColor((v - lo) / (hi - lo) * 255.0f);
    }
  }
}

void Visualization::Rebuild() {
  // Takes the old pick objects out of the scene and resets the hover and selection copies before
  // the points they belong to are dropped.
  Clear();
  m_points.clear();
  m_rampColors = true;
  for (int axis = 0; axis < 4; ++axis) {
    const int column = m_axisIndex[axis];
    if (column < 0 || column >= static_cast<int>(m_dataSet.GetColumns().size())) continue;
    const Column& applied = *m_dataSet.GetColumns()[column];
    ApplyColumn(applied, axis);
    // Runs after the ramp was applied, so points the callback leaves alone keep their ramp colour.
    // A true result marks the colours as the callback's own and hides the legend.
    if (axis == 3 && m_customizeColors)
      m_rampColors = !m_customizeColors(applied.GetName(), m_points);
  }
  MakePickPoints();
}

void Visualization::MakePickPoints() {
  std::vector<ObjectScene::ObjectPtr> objects;
  objects.reserve(m_points.size());
  for (size_t index = 0; index < m_points.size(); ++index) {
    auto pick = std::make_shared<InteractivePoint>();
    // The callbacks hold an index, not a reference, because the pick object is shared and may
    // outlive the points it was made for. The handlers check the index against the current size.
    pick->SetOnHoverStart([this, index](bool hand) { OnPointHoverBegin(index, hand); });
    pick->SetOnRelease([this, index] { OnPointRelease(index); });
    pick->SetOnDeselect([this] { OnPointDeselect(); });
    pick->SetOnHoverEnd([this, index](bool hand) { OnPointHoverEnd(index, hand); });
    // 29 points still vibrate, 30 no longer do.
    pick->m_vibrateOnHover = m_points.size() < kMaxPointsWithHaptics;
    pick->m_priority = kPickPriority;
    pick->m_enabled = m_enabled;
    // The point takes its share before the move below empties `pick`.
    m_points[index].pickPoint = pick;
    objects.push_back(std::move(pick));
  }
  if (m_scene) m_scene->AddObjects(objects, kPickSceneName);
}

// Leaves m_points filled; callers that replace the points empty it themselves. The hover and
// selection callbacks are not told.
void Visualization::Clear() {
  if (m_scene) m_scene->ClearScene(kPickSceneName);
  m_hoveredPointA = VisualizationPoint();
  m_hoveredPointB = VisualizationPoint();
  m_selectedPoint = VisualizationPoint();
  m_previousPoint = VisualizationPoint();
}

void Visualization::ClearData() {
  Clear();
  m_points.clear();
  // The columns are emptied but stay in the set, so the axis indices remain valid.
  for (const ColumnPtr& column : m_dataSet.GetColumns()) column->Clear();
}

void Visualization::Update() {
  // A disabled plot returns before the changed mark is looked at, so a change made meanwhile is
  // picked up by the first Update after enabling.
  if (!m_enabled) return;
  if (m_dataSet.IsChanged()) {
    Rebuild();
    m_dataSet.SetChanged(false);
  }
  if (m_sync) SyncWithRoom();
  // Follows the sync, which may have moved the frame or rebuilt the points, so that picking and
  // drawing use the same placement.
  PlacePickPoints();
  Draw();
}

void Visualization::SyncWithRoom() {
  InteractiveBox& frame = *m_frameObject;
  if (frame.m_moved) {
    m_sync->SendTransform(frame.GetWorldTransform());
    // While the frame is held the flag stays set and the placement is sent on each Update. It is
    // cleared only after a send with the frame released, so the final place reaches the room.
    if (!frame.m_grabbed) frame.m_moved = false;
  } else if (!frame.m_grabbed) {
    const glm::mat4 shared = m_sync->SharedTransform();
    // The room's placement is taken only when the frame is neither moved nor held, or it would
    // pull against the user's hand. A zero matrix means nobody set one and would collapse the plot
    // to a point.
    if (shared != frame.GetWorldTransform() && shared != glm::mat4(0.0f)) frame.SetWorldTransform(shared);
  }
  const glm::ivec4 shared = m_sync->SharedAxisIndex();
  if (m_syncAxisIndex && shared != m_axisIndex && shared != glm::ivec4(0)) {
    const int count = static_cast<int>(m_dataSet.GetColumns().size());
    for (int i = 0; i < 4; ++i) m_axisIndex[i] = shared[i] >= -1 && shared[i] < count ? shared[i] : -1;
    Rebuild();
  }
}

void Visualization::PlacePickPoints() {
  // Uses the highlight radius, so the pick sphere is never smaller than the drawn one.
  const float radius = PointRadii(m_points.size()).y;
  const glm::mat4 frame = GetFrameTransform();
  glm::mat4 placement = frame;
  for (const VisualizationPoint& point : m_points) {
    if (!point.pickPoint || (m_selectedPoint.valid && !point.IsSamePoint(m_selectedPoint))) continue;
    // Replaces only the translation; the frame's rotation and scale stay in the first three
    // columns.
    placement[3] = frame * glm::vec4(point.position, 1.0f);
    point.pickPoint->SetRadius(radius);
    point.pickPoint->SetWorldTransform(placement);
  }
}

PlotDrawInput Visualization::GetDrawInput() const {
  return {.frameTransform = GetFrameTransform(),
          .frameScale = GetFrameScale(),
          .points = m_points,
          .hoveredA = m_hoveredPointA,
          .hoveredB = m_hoveredPointB,
          .selected = m_selectedPoint,
          .axisIndex = m_axisIndex,
          .columns = m_dataSet.GetColumns(),
          .rampColored = m_rampColors,
          .enabled = m_enabled};
}

void Visualization::Draw() const {
  if (m_renderer) QueuePlotDrawing(BuildDrawList(GetDrawInput()), *m_renderer, m_labels);
}

void Visualization::SetEnabled(bool enabled) {
  m_enabled = enabled;
  m_frameObject->m_enabled = enabled;
  // A hidden plot's points must not answer the controllers either.
  for (const VisualizationPoint& point : m_points)
    if (point.pickPoint) point.pickPoint->m_enabled = enabled;
}

std::string Visualization::GetPointLabel(const VisualizationPoint& point) const {
  std::string label;
  const std::vector<ColumnPtr>& columns = m_dataSet.GetColumns();
  for (size_t i = 0; i < columns.size(); ++i) {
    // Compares the column with all four axes at once, so a column shown on two axes is still
    // marked once.
    const bool onAxis = glm::any(glm::equal(m_axisIndex, glm::ivec4(static_cast<int>(i))));
    if (onAxis) label += kAxisMarkOpen;
    label += columns[i]->GetName() + ": ";
    if (onAxis) label += kAxisMarkClose;
    std::string cell;
    // A column without a cell for this key keeps its line, with the name alone.
    if (columns[i]->GetCellText(point.key, cell)) label += cell;
    label += "\n";
  }
  return label;
}

void Visualization::OnPointHoverBegin(size_t index, bool hand) {
  // While a point is selected, hovering is ignored and the selection stays the only highlighted
  // point.
  if (m_selectedPoint.valid || index >= m_points.size()) return;
  VisualizationPoint& point = m_points[index];
  // Built on hover so that it marks the axes shown now, and before the copy below, which takes the
  // label along.
  point.label = GetPointLabel(point);
  (hand ? m_hoveredPointA : m_hoveredPointB) = point;
  if (m_onPointHovered) m_onPointHovered(point);
}

void Visualization::OnPointHoverEnd(size_t index, bool hand) {
  if (index < m_points.size()) HoverEnd(hand);
}

// Clears whatever this hand hovered, not one particular point. It also forgets the previous point,
// so a point just deselected must be hovered again before a release can select it.
void Visualization::HoverEnd(bool hand) {
  if (m_selectedPoint.valid) return;
  m_previousPoint = VisualizationPoint();
  (hand ? m_hoveredPointA : m_hoveredPointB) = VisualizationPoint();
  if (m_onPointHovered) m_onPointHovered(VisualizationPoint());
}

// Works as a toggle. A release on a hovered point selects it and clears the hover copies, so the
// next release finds no match, deselects and remembers the point in m_previousPoint. A third
// release without leaving the point matches that record and selects it again.
void Visualization::OnPointRelease(size_t index) {
  if (index >= m_points.size()) return;
  VisualizationPoint& point = m_points[index];
  if (point.IsSamePoint(m_hoveredPointA) || point.IsSamePoint(m_hoveredPointB) ||
      point.IsSamePoint(m_previousPoint)) {
    point.label = GetPointLabel(point);
    m_selectedPoint = point;
    m_hoveredPointA = VisualizationPoint();
    m_hoveredPointB = VisualizationPoint();
    m_previousPoint = VisualizationPoint();
  } else if (m_selectedPoint.valid) {
    m_previousPoint = m_selectedPoint;
    m_selectedPoint = VisualizationPoint();
  }
  // After a deselection the callback receives the empty record, whose `valid` is false.
  if (m_onPointSelected) m_onPointSelected(m_selectedPoint);
}

void Visualization::OnPointDeselect() {
  m_selectedPoint = VisualizationPoint();
  if (m_onPointSelected) m_onPointSelected(m_selectedPoint);
}

void Visualization::OnFrameHoverEnd(bool hand) {
  // Leaving the frame leaves its points too, even when the controller
  // moved too fast for their own hover ends.
  for (const VisualizationPoint& point : m_points) {
    // Only points still marked as hovered by the hand that left are ended; the other hand's marks
    // stay.
    if (!point.pickPoint || !HoverMark(*point.pickPoint, hand)) continue;
    point.pickPoint->HoverEnd(hand);
    HoverMark(*point.pickPoint, hand) = false;
  }
  m_hoveredPointA = VisualizationPoint();
  m_hoveredPointB = VisualizationPoint();
}

}  // namespace MVD
