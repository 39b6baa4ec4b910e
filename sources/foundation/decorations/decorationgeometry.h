#pragma once
// DecorationGeometry: how arrows and boxes are made, scaled between voxel
// and project units, picked and compared.
//
// An arrow's head tip is `a`, its shaft ends at `b`; `length` is |a - b|
// over x, y, z. A box is axis-aligned from `min` to `max`. Positions are
// project units in memory and voxel units in the database (project units
// are voxels times the voxel size, per axis); the fourth components are 1.
//
// Stateless; any thread.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqrecords/staterecordtypes.h"

class DecorationGeometry {
 public:
  // A new arrow: threshold (0, 1), white when selected, tip radius 0.001.
  static StateRecords::Arrow MakeArrow(const glm::vec4& a, const glm::vec4& b, float radius, const glm::ivec4& color,
                                       int32_t id);
  // A new box spanning both corners, whatever their order; white when
  // selected.
  static StateRecords::Box MakeBox(const glm::vec4& corner1, const glm::vec4& corner2, float edgeRadius,
                                   const glm::ivec4& color, int32_t id);

  static float ArrowLength(const StateRecords::Arrow& arrow);
  // x, y and z of `a` and `b` (or `min` and `max`) multiplied by `factor`,
  // fourth components 1; every other field as given (the length too).
  static StateRecords::Arrow ScaledArrow(const StateRecords::Arrow& arrow, const glm::vec3& factor);
  static StateRecords::Box ScaledBox(const StateRecords::Box& box, const glm::vec3& factor);

  // True when `point` projects onto the arrow within its threshold (0 at
  // the tip, 1 at the shaft's end, both bounds in) and lies no farther
  // than the shaft radius from its line. An arrow of length 0 is never hit.
  static bool ArrowTouches(const StateRecords::Arrow& arrow, const glm::vec3& point);
  // Faces and edges count as inside.
  static bool BoxContains(const StateRecords::Box& box, const glm::vec3& point);

  // Whether two are the same one as the user made it: positions and colour
  // (exact comparison); the id and the selection mark are not looked at.
  static bool Same(const StateRecords::Arrow& x, const StateRecords::Arrow& y);
  static bool Same(const StateRecords::Box& x, const StateRecords::Box& y);

  // Whether a list received from the room replaces the own one: when the
  // lengths differ, or the last elements differ in their positions or
  // colour (exact comparison). Earlier elements are not looked at.
  static bool ShouldTakeOver(const std::vector<StateRecords::Arrow>& own,
                             const std::vector<StateRecords::Arrow>& received);
  static bool ShouldTakeOver(const std::vector<StateRecords::Box>& own,
                             const std::vector<StateRecords::Box>& received);
};
