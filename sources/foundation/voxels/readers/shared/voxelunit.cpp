#include "foundation/voxels/readers/shared/voxelunit.h"

#include <algorithm>

VoxelUnit VoxelUnit::FromMetres(double x, double y, float z) {
  struct Scale {
    double below;
    double factor;
    const char* unit;
  };
  static constexpr Scale kScales[] = {{1e-6, 1e9, "nm"}, {0.001, 1e6, kMicrometreUnit}, {1.0, 1000.0, "mm"}};
  const double smaller = std::min(x, y);
  for (const Scale& scale : kScales) {
    if (smaller < scale.below) {
      return {glm::vec3(float(x * scale.factor), float(y * scale.factor), z), scale.unit,
              scale.factor};
    }
  }
  return {glm::vec3(float(x), float(y), z), "", 1.0};
}
