#pragma once
// The check shared by the readers that deliver whole image planes only (one
// picture per z): what a plane request must look like and which plane it
// names.
#include <glm/vec3.hpp>

// The plane a request names among `planes` planes of width x height: only
// offset (0, 0, z) with size (width, height, 1) and z >= 0 is a plane
// request, and z past the end wraps to the start. -1 for anything else or
// when there are no planes.
int PlaneIndexOfRequest(const glm::ivec3& offset, const glm::ivec3& size, int width, int height,
                        int planes);
