#pragma once
// MeshMaskRasteriser: paints the voxels of a 16-bit mask raster whose
// centres lie inside a closed collision mesh with one id.
//
// Placement: voxel (x, y, z) sits at the transform's fourth column plus x,
// y and z times its first three columns (mesh coordinates). A voxel is
// inside when a ray from it along the first column crosses the mesh an odd
// number of times. Each row is cast once: the crossings along the row
// decide every voxel of it, so the cost grows with rows times crossings,
// not with voxels.
//
// Threads: any; the mesh is only read. `stopping` is polled between rows.
#include <atomic>
#include <cstdint>

#include <glm/mat4x4.hpp>

class Raster;
namespace NQ {
class CollisionMesh;
}

class MeshMaskRasteriser {
 public:
  // Sets the inside voxels of `raster` (R16) to `id` and leaves the others;
  // false, leaving the rest of the raster, once `stopping` is seen, and for
  // a raster of another type.
  static bool Fill(Raster& raster, const NQ::CollisionMesh& mesh, const glm::mat4& transform, uint16_t id,
                   const std::atomic<bool>& stopping);
};
