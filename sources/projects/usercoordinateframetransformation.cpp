/*
 * Places a project in the room by an offset, a rotation and a uniform scale, which
 * GetLocalTransform multiplies so that a point is scaled, then turned, then moved. Mirror mode
 * puts the pivot's translation in front of that product, and the per-axis scale correction enters
 * only through GetCorrectedTransform. The setters and Decompose write the parts and the getters
 * build their matrices anew on each call, so there is no cached matrix to refresh. The point, ray
 * and length conversions rest on the inverse of the corrected transform or on FromRoomToPivot.
 */
#include "projects/usercoordinateframetransformation.h"

#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Where Reset puts the project's centre, and the seat pivot of mirror mode
// (room metres).
constexpr glm::vec3 kDefaultCentre(0.0f, 0.25f, 1.4f);
constexpr glm::vec3 kMirrorPivot(0.0f, 0.3f, 1.4f);
// The fit scale of an empty box.
constexpr float kEmptyFitScale = 0.01f;
// A box this large in the room (metres) is not drawn: it would only
// clutter the view.
constexpr float kLargestDrawnBox = 100.0f;
constexpr float kDashRoomLength = 0.1f;
constexpr float kBoxLineSize = 0.005f;

bool IsFinite(const glm::mat4& matrix) {
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      if (!std::isfinite(matrix[column][row])) return false;
  return true;
}

// A scale the frame can be inverted with. Below 0 it would turn the
// project inside out, and every size check that compares a scaled length
// with a limit would pass it.
bool IsUsableScale(float scale) { return std::isfinite(scale) && scale > 0.0f; }

}  // namespace

void UserCoordinateFrameTransformation::SetPosition(const glm::vec3& position) {
  if (!AreCoordinatesFinite(position)) {
    LOG_ERROR("Project position refused: (%g, %g, %g) is not a finite point", position.x, position.y, position.z);
    return;
  }
  // Stored relative to the pivot, which GetPosition adds again: with the pivot at (0, 0.3, 1.4),
  // position (0, 0.5, 1.4) is kept as (0, 0.2, 0).
  m_v3PositionOffset = position - m_v3Pivot;
}

void UserCoordinateFrameTransformation::SetScale(float scale) {
  if (!IsUsableScale(scale)) {
    LOG_ERROR("Project scale refused: %g is not a finite number above 0", scale);
    return;
  }
  m_v3Scale = glm::vec3(scale);
}

void UserCoordinateFrameTransformation::SetScaleCorrection(const glm::vec3& correction) {
  // One bad axis refuses all three, so a correction is never half applied.
  if (!IsUsableScale(correction.x) || !IsUsableScale(correction.y) || !IsUsableScale(correction.z)) {
    LOG_ERROR("Project scale correction refused: (%g, %g, %g) has an axis that is not a finite number above 0",
              correction.x, correction.y, correction.z);
    return;
  }
  m_v3ScaleCorrection = correction;
}

void UserCoordinateFrameTransformation::SetRotation(const glm::mat4& rotation) {
  m_matRotation = rotation * glm::inverse(m_matPivotRotation);
}

glm::mat4 UserCoordinateFrameTransformation::GetTransform() const {
  const glm::mat4 pivot = m_bMirrorMode ? glm::translate(glm::mat4(1.0f), m_v3Pivot) : glm::mat4(1.0f);
  return pivot * GetLocalTransform();
}

glm::mat4 UserCoordinateFrameTransformation::GetCorrectedTransform() const {
  // The correction stands rightmost and so acts along the project's own axes, before any rotation:
  // at scale 0.01, a correction of 3 in z makes 10 units of depth 0.3 m long.
  return GetTransform() * glm::scale(glm::mat4(1.0f), m_v3ScaleCorrection);
}

glm::mat4 UserCoordinateFrameTransformation::GetLocalTransform() const {
  return glm::translate(glm::mat4(1.0f), m_v3PositionOffset) * m_matRotation * glm::scale(glm::mat4(1.0f), m_v3Scale);
}

glm::mat4 UserCoordinateFrameTransformation::GetInverseTransform() const { return glm::inverse(GetTransform()); }

glm::mat4 UserCoordinateFrameTransformation::GetInverseCorrectedTransform() const {
  return glm::inverse(GetCorrectedTransform());
}

glm::mat4 UserCoordinateFrameTransformation::FromRoomToPivot() const {
  return glm::inverse(glm::translate(glm::mat4(1.0f), m_v3Pivot) * m_matPivotRotation);
}

void UserCoordinateFrameTransformation::SetTransform(const glm::mat4& transform) {
  // Expects a matrix without the scale correction, as GetTransform gives it; a corrected one would
  // have its correction averaged into the uniform scale.
  Decompose(FromRoomToPivot() * transform);
}

void UserCoordinateFrameTransformation::Decompose(const glm::mat4& local) {
  // glm is column-major: row r of the upper block is (local[0][r], local[1][r], local[2][r]).
  float rowLengths = 0.0f;
  // The rows of a rotation have length 1, so under a uniform scale s each row here has length s.
  // Row lengths 1, 2 and 3 give the mean scale 2.
  for (int row = 0; row < 3; ++row) rowLengths += glm::length(glm::vec3(local[0][row], local[1][row], local[2][row]));
  const float scale = rowLengths * 0.33333334f;
  // Tested before the first write, so a refused matrix changes none of the placement. The scale
  // needs its own test because finite entries such as 1e20 overflow to infinity when squared for
  // the length.
  if (!IsFinite(local) || !std::isfinite(scale) || glm::determinant(glm::mat3(local)) == 0.0f) {
    // Compared bytewise: a NaN never equals itself.
    if (std::memcmp(&local, &m_refusedPlacement, sizeof(local)) != 0) {
      LOG_ERROR("Project placement refused: the matrix has no size along an axis or a value that is not a finite "
                "number; the project stays where it was");
    }
    // Only the latest refusal is kept, so two bad matrices offered in turn are both logged each
    // time. The initial identity is never refused itself, so it hides no first report.
    m_refusedPlacement = local;
    return;
  }
  m_v3PositionOffset = glm::vec3(local[3]);
  // Must precede the loop below, which divides by it.
  m_v3Scale = glm::vec3(scale);
  // Zeros clear the fourth row and column. The corner is then set to 1, without which the product
  // in GetLocalTransform would lose its translation.
  m_matRotation = glm::mat4(0.0f);
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) m_matRotation[column][row] = local[column][row] / m_v3Scale[row];
  m_matRotation[3][3] = 1.0f;
}

float UserCoordinateFrameTransformation::GetFitScale() const {
  const glm::vec3 size = m_bounds.maximum - m_bounds.minimum;
  // Makes the longest edge one metre: a box of 512 x 512 x 100 gets 1/512. A box without size
  // divides by zero, and the infinity selects the fallback.
  const float fit = 1.0f / std::max(size.x, std::max(size.y, size.z));
  return std::isinf(fit) ? kEmptyFitScale : fit;
}

void UserCoordinateFrameTransformation::Reset() {
  const float fit = GetFitScale();
  const glm::vec3 centre = (m_bounds.minimum + m_bounds.maximum) * 0.5f;
  // The offset is applied after scaling, so the centre is scaled before it is subtracted. A box
  // from 0 to 100 on each axis has fit 0.01 and centre 50, which gives the offset (-0.5, -0.25,
  // 0.9). It is written directly because SetPosition would subtract the old pivot.
  m_v3PositionOffset = m_bMirrorMode ? glm::vec3(0.0f) : kDefaultCentre - centre * fit;
  m_matRotation = glm::mat4(1.0f);
  m_v3Scale = glm::vec3(fit);
  SetPivot(m_bMirrorMode ? kMirrorPivot : glm::vec3(0.0f));
}

bool UserCoordinateFrameTransformation::SetMirrorMode(bool on) {
  if (on == m_bMirrorMode) return false;
  // Set before Reset, which picks the offset and pivot by it. A real change of mode thus discards
  // the current placement, while a repeated call leaves it alone.
  m_bMirrorMode = on;
  Reset();
  return true;
}

Ray UserCoordinateFrameTransformation::RayToPivotSpace(const Ray& ray) const {
  const glm::mat4 toPivot = FromRoomToPivot();
  // The start has w = 1 and the direction w = 0, so the pivot shifts only the start.
  return {glm::vec3(toPivot * glm::vec4(ray.first, 1.0f)), glm::vec3(toPivot * glm::vec4(ray.second, 0.0f))};
}

glm::vec3 UserCoordinateFrameTransformation::WorldToLocal(const glm::vec3& point) const {
  return glm::vec3(GetInverseCorrectedTransform() * glm::vec4(point, 1.0f));
}

glm::vec3 UserCoordinateFrameTransformation::LocalToWorld(const glm::vec3& point) const {
  return glm::vec3(GetCorrectedTransform() * glm::vec4(point, 1.0f));
}

glm::vec3 UserCoordinateFrameTransformation::PointToPivotSpace(const glm::vec3& point) const {
  return glm::vec3(FromRoomToPivot() * glm::vec4(point, 1.0f));
}

float UserCoordinateFrameTransformation::WorldLengthToLocal(float length) const {
  // Measured along the room's x axis, so with unequal scale corrections the result depends on how
  // the project is turned. At scale 0.5 without correction, length 1 becomes 2.
  return glm::length(GetInverseCorrectedTransform() * glm::vec4(length, 0.0f, 0.0f, 0.0f));
}

void UserCoordinateFrameTransformation::DrawBoundingBox(GeometryRenderer* renderer, const glm::ivec4& color) {
  const glm::vec3 diagonal = m_bounds.maximum - m_bounds.minimum;
  if (renderer == nullptr || glm::length(diagonal) * m_v3Scale.x >= kLargestDrawnBox ||
      m_bounds.minimum == m_bounds.maximum) {
    return;
  }
  const glm::mat4 transform = GetCorrectedTransform();
  if (std::isnan(transform[0][0]) || std::isnan(transform[1][1]) || std::isnan(transform[2][2])) {
    VQASSERT(false, "GetCorrectedTransform returned NaNs");
    return;
  }
  // The box corners are in project units, so the dash is converted to them as well: 0.1 m at scale
  // 0.01 is 10 units.
  const float dash = glm::length(glm::inverse(transform) * glm::vec4(kDashRoomLength, 0.0f, 0.0f, 0.0f));
  UserGeometrySync localSink;
  DrawWireBox(*renderer, localSink, m_bounds.minimum, m_bounds.maximum, glm::mat4(1.0f), dash, kBoxLineSize, color);
}
