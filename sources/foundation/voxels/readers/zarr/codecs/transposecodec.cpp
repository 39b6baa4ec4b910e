#include "foundation/voxels/readers/zarr/codecs/transposecodec.h"

#include <algorithm>

bool TransposeCodec::Configure(const std::vector<int>& order) {
  const int n = static_cast<int>(order.size());
  if (n < 3) return false;
  for (int i = 0; i < n - 3; ++i)
    if (order[i] != i) return false;
  // Stored C axis i (slowest first) is array C axis order[n - 3 + i]; raster
  // axis r is C axis 2 - r.
  glm::ivec3 from;
  for (int r = 0; r < 3; ++r) {
    const int spatial = order[n - 1 - r] - (n - 3);
    if (spatial < 0 || spatial > 2) return false;
    from[r] = 2 - spatial;
  }
  if (from.x == from.y || from.y == from.z || from.x == from.z) return false;
  m_storedFrom = from;
  return true;
}

glm::ivec3 TransposeCodec::StoredShape(const glm::ivec3& shape) const {
  return glm::ivec3(shape[m_storedFrom.x], shape[m_storedFrom.y], shape[m_storedFrom.z]);
}

bool TransposeCodec::Apply(Raster& raster) const {
  // Raster::Transpose gives result axis k the source axis order[k]: array
  // axis a comes from the stored axis r with m_storedFrom[r] = a.
  glm::ivec3 order;
  for (int r = 0; r < 3; ++r) order[m_storedFrom[r]] = r;
  if (order == glm::ivec3(0, 1, 2)) return true;
  raster = raster.Transpose(order);
  return raster.Valid();
}
