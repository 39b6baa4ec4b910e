#include "misc/finiteposition.h"

#include <cmath>

#include "nqframework/nqbase/nqlog.h"

bool IsFinitePosition(const glm::vec3& position, const char* what) {
  if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) return true;
  LOG_ERROR("%s at (%g, %g, %g) is refused: a position must be finite", what, position.x, position.y, position.z);
  return false;
}
