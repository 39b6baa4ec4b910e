#pragma once
// Checks shared by the readers that deliver whole image planes only (one
// picture or page per z): what a plane request must look like and which
// plane it names.
#include <glm/vec3.hpp>

// True for offset (0, 0, z) and size (width, height, 1) with z >= 0.
bool IsWholePlaneRequest(const glm::ivec3& offset, const glm::ivec3& size, int width, int height);

// The plane a request for z names among `planes`: z past the end wraps to the
// start. -1 when there are no planes or z is negative.
int WrapPlaneIndex(int z, int planes);
