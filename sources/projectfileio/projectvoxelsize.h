#pragma once
// The voxel size an annotation store converts with: the vec3 under the
// plain project key "voxelSize", (1, 1, 1) when it is missing or damaged.
// A damaged value is warned about, naming `what` reads it ("the point
// traces"), and never thrown: the annotations still load. Any thread.
#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"

glm::vec3 ReadProjectVoxelSize(const ProjectIO::DBAccessor& db, const char* what);
