/*
 * Tests vectors for NaN and infinity through one shared check, whose failure is returned, logged
 * or thrown depending on the function called.
 */
#include "misc/finiteposition.h"

#include <cmath>
#include <stdexcept>

#include "nqframework/nqbase/nqlog.h"

bool AreCoordinatesFinite(const glm::vec3& position) {
  return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

bool IsFinitePosition(const glm::vec3& position, const char* what) {
  if (AreCoordinatesFinite(position)) return true;
  LOG_ERROR("%s at (%g, %g, %g) is refused: a position must be finite", what, position.x, position.y, position.z);
  return false;
}

glm::vec3 FiniteOrThrow(const glm::vec3& position) {
  if (!AreCoordinatesFinite(position)) throw std::invalid_argument("the position is not finite");
  return position;
}

bool IsVoxelSize(const glm::vec3& size) {
  // The finite check is needed beside the comparisons: infinity passes > 0, while NaN and -0.0
  // fail it.
  return AreCoordinatesFinite(size) && size.x > 0.0f && size.y > 0.0f && size.z > 0.0f;
}
