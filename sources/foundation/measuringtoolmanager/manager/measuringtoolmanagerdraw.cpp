// The frame update of the measurements: the room's lists taken over, the
// scale bar, then the selection markers, every measurement's points, dashed
// lines and the billboard of its length or angle at its label handle.
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "foundation/measuringtoolmanager/manager/measuredproject.h"
#include "foundation/measuringtoolmanager/manager/measurementdrawing.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "interactiveobject/interactivepointdualtransformation.h"
#include "misc/colorpalette.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"

namespace {

// Half as large again as kMeasurementPointSize, because the marker is drawn at the very position
// of the point it highlights.
constexpr float kMeasurementSelectionSize = 0.006f;
const glm::ivec4 kMeasurementSelectionColour(255, 60, 0, 255);
constexpr float kMeasurementPointSize = 0.004f;
constexpr float kMeasurementLineSize = 0.001f;
constexpr float kMeasurementBillboardSize = 0.0012f;
const glm::ivec4 kMeasurementBillboardColour(255, 255, 255, 255);
const glm::vec4 kMeasurementTextColour(255.0f, 255.0f, 255.0f, 255.0f);
// The factory takes backgrounds as 0..1: opaque black.
const glm::vec4 kMeasurementTextBackground(0.0f, 0.0f, 0.0f, 1.0f);
const glm::ivec2 kAngleTextPixels(49, 15);
const glm::ivec2 kDistanceTextPixels(75, 15);
const glm::ivec4 kMeasurementLeaderColour(25, 25, 25, 255);
// A label without a place of its own hangs this far from its point, in
// world units along the room's z axis.
const glm::vec4 kMeasurementLabelOffset(0.0f, 0.0f, -0.012f, 0.0f);

}  // namespace

// The offset has w = 0, so the translation in the inverse drops out and only rotation and scale
// act on it. With a model that only scales by 0.001, the result is (0, 0, -12) project units. The
// model must be invertible, so a zero scale gives no usable offset.
glm::vec3 MeasuringToolManager::DefaultLabelOffset(const glm::mat4& model) {
  return glm::vec3(glm::inverse(model) * kMeasurementLabelOffset);
}

// A length of 5 with the unit "mm" gives "5.00 mm", and with an empty unit "5.00 voxels". snprintf
// cuts the text at 95 characters, so a very long unit is shortened rather than overrunning the
// buffer.
std::string MeasuringToolManager::DistanceText(float length, const std::string& projectUnit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f %s", length, projectUnit.empty() ? "voxels" : projectUnit.c_str());
  return text;
}

void MeasuringToolManager::DrawSelectionMarkers(GeometryRenderer& renderer) const {
  if (!m_hasSelection) return;
  for (const HandSelection& selection : m_handSelections) {
    glm::vec3 point(0.0f);
    // A measurement index at or past the end of its list leaves the point at zero, the same as a
    // hand with kind 0.
    if (selection.kind == 1 && selection.measurement < static_cast<int32_t>(m_distanceMeasurements.size())) {
      point = MeasurementRecords::Position(m_distanceMeasurements[selection.measurement][selection.anchor]);
    } else if (selection.kind == 2 && selection.measurement < static_cast<int32_t>(m_angleMeasurements.size())) {
      const StateRecords::AngleAnchor& angle = m_angleMeasurements[selection.measurement];
      point = selection.point == 2   ? MeasurementRecords::Ref1(angle)
              : selection.point == 3 ? MeasurementRecords::Ref2(angle)
                                     : MeasurementRecords::Vertex(angle);
    }
    // The zero vector stands for "nothing selected" here, so a hand without a selection adds no
    // marker.
    if (point == glm::vec3(0.0f)) continue;
    renderer.AddVertex(point, kMeasurementSelectionSize, kMeasurementSelectionColour);
    renderer.EndPoints();
  }
}

void MeasuringToolManager::DrawBillboard(GeometryRenderer& renderer, LabelTextureFactory* labels,
                                         const std::string& text, const glm::ivec2& pixels,
                                         const glm::vec3& point) const {
  if (labels == nullptr) return;
  const int font = TextEngine::GetInstance().GetFontIndex("ScaleBar");
  renderer.AddVertex(point, kMeasurementBillboardSize, kMeasurementBillboardColour);
  // The halving is integer division: 49 x 15 pixels give (24, 7), and 75 x 15 give (37, 7).
  renderer.SetBillboardTexture(
      labels->GetLabelTexture(text, kMeasurementTextColour, kMeasurementTextBackground, font, pixels, false), pixels,
      pixels / 2);
  renderer.EndBillboards();
}

// Handles are matched to measurements by list position alone, so both must keep the same order. A
// measurement without a handle gets the default place and no leader line.
glm::vec3 MeasuringToolManager::LabelPoint(GeometryRenderer& renderer, UserGeometrySync& sync,
                                           const MeasurementLabelHandles& handles, size_t position,
                                           const glm::vec3& point, const glm::vec3& offset, float dash) const {
  if (position >= handles.Size()) return point + offset;
  const glm::vec3 label = handles.At(position)->GetSecondPosition();
  MeasurementDrawing::DrawDashedLine(renderer, &sync, point, label, dash, kMeasurementLineSize,
                                     kMeasurementLeaderColour);
  return label;
}

void MeasuringToolManager::Update(GeometryRenderer& renderer, const glm::mat4& model, const std::string& projectUnit,
                                  LabelTextureFactory* labels) {
  // Comes before any drawing because it can replace both lists, and runs even while the
  // measurements are hidden.
  SyncWithWorldState();
  const bool current = m_project != nullptr && m_project->GetIsMeasuredCurrent();
  if (current && ConfigManager::GetBoolVariable("scaleBar") && !IsConnected()) m_scaleBar.Draw(renderer);
  // Leaving here keeps m_lastModelMatrix as it was, so a model change made while hidden still
  // counts as moved in the first frame shown, and the label handles catch up then.
  if (!m_showMeasurements) return;
  const bool moved = model != m_lastModelMatrix;
  // The handles must follow before the loops below, since LabelPoint reads their positions for the
  // leader lines and billboards.
  if (moved) {
    m_distanceLabels.FollowProject(model);
    m_angleLabels.FollowProject(model);
  }
  DrawSelectionMarkers(renderer);
  const glm::vec3 offset = DefaultLabelOffset(model);
  // The offset is in project units, so the dash scales with it: under a uniform scale of 0.001 it
  // is 24 project units, which is 0.024 in the room at any zoom.
  const float dash = 2.0f * glm::length(offset);
  // The measurement lines stay on this machine: the sync's text is dropped.
  UserGeometrySync sync;
  for (size_t i = 0; i < m_angleMeasurements.size(); ++i) {
    const StateRecords::AngleAnchor& angle = m_angleMeasurements[i];
    // The colour depends on the list position, so deleting a measurement shifts the colours of the
    // later ones.
    const glm::ivec4 colour = GetiVec4Color(static_cast<int>(i));
    const glm::vec3 vertex = MeasurementRecords::Vertex(angle);
    for (const glm::vec3& point : {vertex, MeasurementRecords::Ref1(angle), MeasurementRecords::Ref2(angle)}) {
      renderer.AddVertex(point, kMeasurementPointSize, colour);
    }
    renderer.EndPoints();
    MeasurementDrawing::DrawDashedLine(renderer, &sync, MeasurementRecords::Ref1(angle), vertex, dash,
                                       kMeasurementLineSize, colour);
    MeasurementDrawing::DrawDashedLine(renderer, &sync, MeasurementRecords::Ref2(angle), vertex, dash,
                                       kMeasurementLineSize, colour);
    // LabelPoint runs as an argument, so its leader line is finished before DrawBillboard adds its
    // vertex, and is drawn even when there is no label factory.
    DrawBillboard(renderer, labels, MeasurementRecords::FormatAngle(MeasurementRecords::Angle(angle)),
                  kAngleTextPixels, LabelPoint(renderer, sync, m_angleLabels, i, vertex, offset, dash));
  }
  for (size_t b = 0; b < m_distanceMeasurements.size(); ++b) {
    const LengthMeasurement& measurement = m_distanceMeasurements[b];
    // back() below needs at least one anchor. The index still advances, so later measurements keep
    // their own colour and handle.
    if (measurement.empty()) continue;
    const glm::ivec4 colour = GetiVec4Color(static_cast<int>(b));
    for (size_t j = 0; j < measurement.size(); ++j) {
      const glm::vec3 point = MeasurementRecords::Position(measurement[j]);
      renderer.AddVertex(point, kMeasurementPointSize, colour);
      // Each point is closed at once because the dashed line to it goes through the same renderer
      // next.
      renderer.EndPoints();
      if (j == 0) continue;
      MeasurementDrawing::DrawDashedLine(renderer, &sync, MeasurementRecords::Position(measurement[j - 1]), point,
                                         dash, kMeasurementLineSize, colour);
    }
    const glm::vec3 last = MeasurementRecords::Position(measurement.back());
    // The last anchor's running length is the length of the whole polyline.
    DrawBillboard(renderer, labels, DistanceText(MeasurementRecords::TotalLength(measurement.back()), projectUnit),
                  kDistanceTextPixels, LabelPoint(renderer, sync, m_distanceLabels, b, last, offset, dash));
  }
  // Identity is the starting value of m_lastModelMatrix, so the first model received does not move
  // the bar: there is no earlier placement to carry over.
  if (current && moved && m_lastModelMatrix != glm::mat4(1.0f)) m_scaleBar.Repose(model);
  // Set last, because the moved test and the scale bar condition both need the previous frame's
  // value.
  m_lastModelMatrix = model;
}
