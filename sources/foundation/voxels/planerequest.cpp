/*
 * Compares a request with the full plane extent and wraps plane numbers, so z = 7 among 5 planes
 * names plane 2.
 */
#include "foundation/voxels/planerequest.h"

bool IsWholePlaneRequest(const glm::ivec3& offset, const glm::ivec3& size, int width, int height) {
  return offset.x == 0 && offset.y == 0 && offset.z >= 0 && size.x == width && size.y == height &&
         size.z == 1;
}

int WrapPlaneIndex(int z, int planes) {
  if (planes <= 0 || z < 0) return -1;
  return z % planes;
}
