#include "projectfileio/coordinateframe.h"

#include "nqframework/nqbase/nqlog.h"

namespace ProjectIO {

namespace {

// Origins and units are both 0 or 1; another number is refused (logged).
bool IsFrameChoice(int value, const char* what) {
  if (value == 0 || value == 1) return true;
  LOG_ERROR("%d is no coordinate %s", value, what);
  return false;
}

}  // namespace

CoordinateFrame::CoordinateFrame(const glm::vec3& voxelSize, const glm::vec3& dimensionsInVoxels)
    : m_voxelSize(voxelSize), m_dimensions(dimensionsInVoxels) {}

bool CoordinateFrame::SetOrigin(int origin) {
  if (!IsFrameChoice(origin, "origin (0: the volume's centre, 1: its corner)")) return false;
  m_origin = static_cast<Origin>(origin);
  return true;
}

bool CoordinateFrame::SetUnits(int units) {
  if (!IsFrameChoice(units, "unit (0: voxels, 1: physical units)")) return false;
  m_units = static_cast<Units>(units);
  return true;
}

glm::vec3 CoordinateFrame::FromCustomFrame(const glm::vec3& point, int origin, int units) const {
  return Convert(point, m_origin, m_units, origin, units);
}

glm::vec3 CoordinateFrame::ToCustomFrame(const glm::vec3& point, int origin, int units) const {
  return Convert(point, origin, units, m_origin, m_units);
}

float CoordinateFrame::FromCustomFrame(float length, int units) const {
  return Convert(length, m_units, units);
}

float CoordinateFrame::ToCustomFrame(float length, int units) const {
  return Convert(length, units, m_units);
}

// The origin shift is counted in voxels; it is scaled to physical units only
// when neither side is in voxels, so a voxel-to-voxel or mixed conversion
// never multiplies and divides by the voxel size around it.
glm::vec3 CoordinateFrame::Convert(const glm::vec3& point, int fromOrigin, int fromUnits,
                                   int toOrigin, int toUnits) const {
  glm::vec3 shift(0.0f);
  if (fromOrigin == BottomLeft && toOrigin == Center) shift = -m_dimensions * 0.5f;
  if (fromOrigin == Center && toOrigin == BottomLeft) shift = m_dimensions * 0.5f;
  if (fromUnits == PhysicalUnits && toUnits == PhysicalUnits) return point + shift * m_voxelSize;
  glm::vec3 voxels = fromUnits == PhysicalUnits ? point / m_voxelSize : point;
  voxels += shift;
  return toUnits == PhysicalUnits ? voxels * m_voxelSize : voxels;
}

float CoordinateFrame::Convert(float length, int fromUnits, int toUnits) const {
  const float meanVoxelSize = (m_voxelSize.x + m_voxelSize.y + m_voxelSize.z) * 0.33333334f;
  if (fromUnits == PhysicalUnits && toUnits == Voxels) return length / meanVoxelSize;
  if (fromUnits == Voxels && toUnits == PhysicalUnits) return length * meanVoxelSize;
  return length;
}

}  // namespace ProjectIO
