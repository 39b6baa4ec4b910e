#pragma once
// A user's coordinate frame of a project: where the origin lies and what a
// unit is. Points convert between this frame and any other choice of
// origin and units of the same volume.
//
//   Origin: Center (0), the volume's centre; BottomLeft (1), its corner.
//           The two lie half the volume's dimensions apart.
//   Units:  Voxels (0), voxel indices; PhysicalUnits (1), voxel index times
//           the voxel size (per axis).
//
// A value type, read-only in use; any thread.
#include <glm/glm.hpp>

namespace ProjectIO {

class CoordinateFrame {
 public:
  enum Origin { Center = 0, BottomLeft = 1 };
  enum Units { Voxels = 0, PhysicalUnits = 1 };

  // Origin Center, units PhysicalUnits.
  CoordinateFrame(const glm::vec3& voxelSize, const glm::vec3& dimensionsInVoxels);

  // Hosts pass plain numbers: one that is no Origin or Units is refused
  // (false, logged) and the frame keeps what it had.
  bool SetOrigin(int origin);
  bool SetUnits(int units);

  // A point given in this frame, expressed with the given origin and units.
  glm::vec3 FromCustomFrame(const glm::vec3& point, int origin, int units) const;
  // A point given with the given origin and units, expressed in this frame.
  glm::vec3 ToCustomFrame(const glm::vec3& point, int origin, int units) const;
  // A length in this frame's units, in the given units; lengths in voxels
  // and in physical units differ by the mean voxel size.
  float FromCustomFrame(float length, int units) const;
  // A length in the given units, in this frame's units.
  float ToCustomFrame(float length, int units) const;

  Origin m_origin = Center;
  Units m_units = PhysicalUnits;
  glm::vec3 m_voxelSize;
  glm::vec3 m_dimensions;

 private:
  glm::vec3 Convert(const glm::vec3& point, int fromOrigin, int fromUnits, int toOrigin,
                    int toUnits) const;
  float Convert(float length, int fromUnits, int toUnits) const;
};

}  // namespace ProjectIO
