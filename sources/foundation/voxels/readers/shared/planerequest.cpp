/*
 * Maps a whole-plane request to its plane by modulo: z 12 of 10 planes names plane 2.
 */
#include "foundation/voxels/readers/shared/planerequest.h"

int PlaneIndexOfRequest(const glm::ivec3& offset, const glm::ivec3& size, int width, int height,
                        int planes) {
  const bool plane = offset.x == 0 && offset.y == 0 && offset.z >= 0 && size.x == width &&
                     size.y == height && size.z == 1;
  if (!plane || planes <= 0) return -1;
  return offset.z % planes;
}
