/*
 * Reads the stored voxel size and falls back to 1 on each axis when the read throws or IsVoxelSize
 * refuses the value. One overload hands the reason back, the other calls it and logs the reason.
 */
#include "projectfileio/projectvoxelsize.h"

#include <cstdio>
#include <stdexcept>

#include "misc/finiteposition.h"
#include "nqframework/nqbase/nqlog.h"

glm::vec3 ReadProjectVoxelSize(const ProjectIO::DBAccessor& db, std::string& why) {
  why.clear();
  glm::vec3 size(1.0f);
  try {
    size = db.GetVec3OrDefault("voxelSize", glm::vec3(1.0f));
  } catch (const std::runtime_error& error) {
    why = error.what();
    return glm::vec3(1.0f);
  }
  if (IsVoxelSize(size)) return size;
  char text[160];
  std::snprintf(text, sizeof text, "the stored size %g x %g x %g is not a length on every side", size.x, size.y,
                size.z);
  why = text;
  return glm::vec3(1.0f);
}

glm::vec3 ReadProjectVoxelSize(const ProjectIO::DBAccessor& db, const char* what) {
  std::string why;
  const glm::vec3 size = ReadProjectVoxelSize(db, why);
  // An empty reason means the size was accepted, so nothing is logged.
  if (!why.empty()) LOG_WARNING("Using a voxel size of 1 for %s: %s", what, why.c_str());
  return size;
}
