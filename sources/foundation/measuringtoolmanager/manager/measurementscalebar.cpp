/*
 * Turns the size of a box handle into a round length with its text, and draws that as three tubes
 * and a billboard. PlaceAt attaches UpdateLabel to the handle and sets its pose; from then on pose
 * changes lead through UpdateLabel, which picks the length, renders the text, snaps the handle and
 * last derives the pose in the project. Draw reads only those results, and Repose carries the
 * project pose back into the room.
 */
#include "foundation/measuringtoolmanager/manager/measurementscalebar.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "foundation/measuringtoolmanager/manager/measuredproject.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivecuboiddualtransformation.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"
#include "scene/scalebar.h"

namespace {

constexpr float kScaleBarTubeSize = 0.002f;
const glm::ivec4 kScaleBarTubeColours[3] = {{50, 255, 255, 255}, {255, 50, 255, 255}, {255, 255, 50, 255}};
// The billboard point grows with the handle.
constexpr float kScaleBarTextPointPerSize = 0.003f;
const glm::ivec4 kScaleBarTextPointColour(255, 255, 255, 255);
const glm::vec4 kScaleBarTextColour(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kScaleBarTextBackground(0.0f);
constexpr int kScaleBarTextDpi = 96;
// The text sits halfway along the x tube, pushed back along z.
constexpr float kScaleBarTextAlong = 0.5f;
constexpr float kScaleBarTextBack = 0.15f;

}  // namespace

MeasurementScaleBar::MeasurementScaleBar() : m_handle(std::make_shared<InteractiveCuboidDualTransformation>()) {}

MeasurementScaleBar::~MeasurementScaleBar() { m_handle->SetTransformCallback(nullptr); }

void MeasurementScaleBar::Init(const MeasuredProject* project, LabelTextureFactory* labels) {
  const glm::vec3 corner =
      project != nullptr
          ? glm::vec3(project->GetMeasuredModelMatrix() * glm::vec4(project->GetMeasuredBounds().minimum, 1.0f))
          : glm::vec3(0.0f);
  PlaceAt(project, labels, corner);
}

void MeasurementScaleBar::PlaceAt(const MeasuredProject* project, LabelTextureFactory* labels,
                                  const glm::vec3& position) {
  // A null project is stored too, which makes UpdateLabel and Repose do nothing even if an earlier
  // callback is still attached.
  m_project = project;
  m_labels = labels;
  if (m_project == nullptr) return;
  // Attached before the pose is set, so that the pose change below can already produce the first
  // label.
  m_handle->SetTransformCallback([this] { UpdateLabel(); });
  m_handle->SetSize(glm::vec3(1.0f));
  m_handle->SetWorldTransform(glm::translate(glm::mat4(1.0f), position) *
                              glm::scale(glm::mat4(1.0f), glm::vec3(kStartSize)));
}

void MeasurementScaleBar::UpdateLabel() {
  if (m_project == nullptr) return;
  const float scale = m_project->GetMeasuredScale();
  if (!(scale > 0.0f)) return;
  const std::string unit = m_project->GetProjectUnit();
  // Room size divided by room units per project unit gives project units, then metres: a handle of
  // 0.1 at 0.001 room units per μm spans 100 μm, which is 0.0001 m.
  const float metres = m_handle->GetScale() * ScaleBar::MetresPerUnit(unit) / scale;
  const ScaleBar::Label label = ScaleBar::MakeLabel(metres, unit.empty());
  m_text = label.text;
  RenderText();
  // The ratio brings the handle to the length the text shows. It has to be applied before
  // UpdateSecondTransform, which reads the handle's scale for the pose in the project.
  m_handle->SetScale(m_handle->GetScale() * label.ratio);
  UpdateSecondTransform(scale);
}

void MeasurementScaleBar::RenderText() {
  // The text in m_text has changed by now even if this returns early; the texture and its size
  // then stay those of the last rendered label.
  if (m_labels == nullptr || !HasCurrentGLContext()) return;
  // Measured at 96 dots per inch whatever the display's setting, which is
  // put back for the text drawn after.
  TextEngine& engine = TextEngine::GetInstance();
  const glm::ivec2 dpi = engine.GetDPI();
  engine.SetDPI(kScaleBarTextDpi, kScaleBarTextDpi);
  const int font = engine.GetFontIndex("Large");
  m_textSize = engine.MeasureString(m_text, glm::ivec4(kScaleBarTextColour), font);
  m_texture = m_labels->GetLabelTexture(m_text, kScaleBarTextColour, kScaleBarTextBackground, font, m_textSize, false);
  engine.SetDPI(dpi.x, dpi.y);
}

// The bar's pose in the project: the handle's room pose taken back through
// the project's model matrix, its axes brought to unit length.
void MeasurementScaleBar::UpdateSecondTransform(float scale) {
  const glm::mat4 inverseModel = glm::inverse(m_project->GetMeasuredModelMatrix());
  const glm::vec3 position = glm::vec3(inverseModel * glm::vec4(m_handle->GetPosition(), 1.0f));
  glm::mat4 rotation = inverseModel * m_handle->GetRotation();
  // The inverse model carries the inverse of the project's scale: at 0.001 room units per project
  // unit a unit axis comes out 1000 long, and dividing by the mean of the three lengths brings it
  // back to 1.
  const float meanAxis =
      (glm::length(glm::vec3(rotation[0])) + glm::length(glm::vec3(rotation[1])) + glm::length(glm::vec3(rotation[2]))) /
      3.0f;
  for (int column = 0; column < 3; ++column) rotation[column] = glm::vec4(glm::vec3(rotation[column]) / meanAxis, 0.0f);
  // Drops the translation that came in with the inverse model; the position is passed on
  // separately.
  rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  m_handle->SetSecondTransform(position, rotation, m_handle->GetScale() / scale);
}

void MeasurementScaleBar::Draw(GeometryRenderer& renderer) const {
  if (m_texture == nullptr || !(m_handle->GetSecondLength() > 0.0f)) return;
  const glm::mat4 bar = m_handle->GetModelMatrix();
  const glm::vec3 origin(bar * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  glm::vec3 ends[3];
  for (int axis = 0; axis < 3; ++axis) {
    glm::vec4 unit(0.0f, 0.0f, 0.0f, 1.0f);
    unit[axis] = 1.0f;
    ends[axis] = glm::vec3(bar * unit);
    renderer.AddVertex(origin, kScaleBarTubeSize, kScaleBarTubeColours[axis]);
    renderer.AddVertex(ends[axis], kScaleBarTubeSize, kScaleBarTubeColours[axis]);
    renderer.EndTube();
  }
  // The tube directions are normalised first, so the offsets are plain fractions of the bar: a
  // length of 100 puts the text 50 along x and 15 back along z.
  const float length = m_handle->GetSecondLength();
  const glm::vec3 textPoint = origin + glm::normalize(ends[0] - origin) * kScaleBarTextAlong * length -
                              glm::normalize(ends[2] - origin) * kScaleBarTextBack * length;
  renderer.AddVertex(textPoint, m_handle->GetScale() * kScaleBarTextPointPerSize, kScaleBarTextPointColour);
  const glm::ivec2 half = m_textSize / 2;
  renderer.SetBillboardTexture(m_texture, half, half / 2);
  renderer.EndBillboards();
}

void MeasurementScaleBar::Repose(const glm::mat4& model) {
  // Before its first label the bar has no pose in the project to keep.
  if (m_project == nullptr || !(m_handle->GetSecondLength() > 0.0f)) return;
  // The handle's model matrix is its pose in the project, so the new model alone gives the room
  // pose. The pose change then runs the label update again.
  m_handle->SetWorldTransform(model * m_handle->GetModelMatrix());
}
