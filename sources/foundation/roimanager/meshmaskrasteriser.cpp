#include "foundation/roimanager/meshmaskrasteriser.h"

#include <algorithm>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"

namespace {

// Past a crossing by this share of the distance travelled (at least of one
// voxel step), so the next cast does not find the same face again.
constexpr float kRowCrossingNudge = 1e-4f;

// The ray parameters (in voxel steps from the row's first voxel) at which
// the row's ray crosses the mesh, ascending, beyond the row's end too. A
// ray crosses each face at most once: more casts than faces end the row.
std::vector<float> RowCrossings(const NQ::CollisionMesh& mesh, const glm::vec3& start, const glm::vec3& step) {
  std::vector<float> crossings;
  const size_t faces = mesh.GetIndices().size() / 3;
  float travelled = 0.0f;
  float distance = 0.0f;
  int count = 0;
  while (crossings.size() <= faces && mesh.RayIntersectCount(start + travelled * step, step, distance, count)) {
    travelled += distance;
    crossings.push_back(travelled);
    travelled += kRowCrossingNudge * std::max(1.0f, travelled);
  }
  return crossings;
}

void FillMaskRow(uint16_t* row, int width, const std::vector<float>& crossings, uint16_t id) {
  // A voxel is inside when an odd number of crossings lie beyond it.
  size_t beyond = 0;  // crossings at or before the voxel
  for (int x = 0; x < width; ++x) {
    while (beyond < crossings.size() && crossings[beyond] <= static_cast<float>(x)) ++beyond;
    if ((crossings.size() - beyond) % 2 == 1) row[x] = id;
  }
}

}  // namespace

bool MeshMaskRasteriser::Fill(Raster& raster, const NQ::CollisionMesh& mesh, const glm::mat4& transform,
                              uint16_t id, const std::atomic<bool>& stopping) {
  if (!raster.Valid() || raster.GetDataType() != Raster::R16) return false;
  const glm::ivec3 size = raster.GetSize();
  const glm::vec3 step(transform[0]);
  const glm::vec3 origin(transform[3]);
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      if (stopping.load(std::memory_order_relaxed)) return false;
      const glm::vec3 start = origin + static_cast<float>(y) * glm::vec3(transform[1]) +
                              static_cast<float>(z) * glm::vec3(transform[2]);
      const std::vector<float> crossings = RowCrossings(mesh, start, step);
      FillMaskRow(reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(y, z)), size.x, crossings, id);
    }
  }
  return true;
}
