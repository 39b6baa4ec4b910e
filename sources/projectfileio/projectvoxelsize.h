#pragma once
// The voxel size a project converts with: the vec3 under the plain project
// key "voxelSize", (1, 1, 1) when it is missing, damaged (too short to
// read) or not a length on every side (an axis 0, negative or not finite:
// IsVoxelSize), which a damaged or hand-made project can hold and which
// every division by it would spread as infinities and NaNs. Never throws.
// Any thread.
#include <string>

#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"

// `why` is set to the reason the stored size was not used, emptied when it
// was.
glm::vec3 ReadProjectVoxelSize(const ProjectIO::DBAccessor& db, std::string& why);
// The same, warning about a stored size it does not use and naming `what`
// reads it ("the point traces"): the annotations still load.
glm::vec3 ReadProjectVoxelSize(const ProjectIO::DBAccessor& db, const char* what);
