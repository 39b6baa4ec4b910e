#pragma once
// Mask ids of one frame at any full-resolution voxel, read through a mask
// reader. The surface cubes on a mask block's last layers reach into the
// neighbouring blocks; the few blocks met last are kept, since a block's
// seam asks the same neighbours voxel after voxel.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/maskoctreereader.h"

class MaskIdLookup {
 public:
  // `level` is the finest level asked for; a voxel whose block is not
  // stored there is read from the nearest coarser stored one.
  MaskIdLookup(ProjectIO::MaskOctreeReader& reader, int frame, int level, const glm::ivec3& dimensions, int treeK,
               int pyramidHeight);

  // The id at the full-resolution point; 0 outside the volume or where no
  // block holds it.
  uint16_t IdAt(const glm::vec3& point);

 private:
  struct Kept {
    int64_t node = -1;
    ProjectIO::MaskBlock block;
    glm::vec3 scale{1.0f};
  };
  const Kept& BlockFor(const glm::vec3& point);
  glm::vec3 ScaleOfLevel(int level) const;

  ProjectIO::MaskOctreeReader& m_reader;
  int m_frame;
  int m_level;
  glm::ivec3 m_dimensions;
  int m_treeK;
  int m_pyramidHeight;
  std::vector<Kept> m_kept;  // the one used last at the back
};
