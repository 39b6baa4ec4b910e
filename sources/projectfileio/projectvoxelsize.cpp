#include "projectfileio/projectvoxelsize.h"

#include <stdexcept>

#include "nqframework/nqbase/nqlog.h"

glm::vec3 ReadProjectVoxelSize(const ProjectIO::DBAccessor& db, const char* what) {
  try {
    return db.GetVec3OrDefault("voxelSize", glm::vec3(1.0f));
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Using a voxel size of 1 for %s: %s", what, error.what());
    return glm::vec3(1.0f);
  }
}
