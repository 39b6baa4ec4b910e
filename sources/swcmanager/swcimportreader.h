#pragma once
// SWCImportReader: turns the skeleton files of the imports into the
// records the project stores (positions in voxels about the volume centre,
// radii in voxels), without touching the database.
//
// Both kinds are SWC text as SWCSampleReader reads it (runs of white space,
// seven or more fields, comments anywhere, checked as a tree).
//
// SWC: "# OFFSET x y z" ahead of the first sample adds (x, y, z) to every
// position of that file. Positions and radii are taken in the caller's
// frame; a radius converting to 0 becomes 1. Files read one after another
// into the same records keep apart: each file's ids (and parents) are
// shifted by the number of samples read before it, or further when that
// would meet an id already read or -1 (SWCSampleReader::ShiftApart).
//
// Vaa3D: positions are voxels of a volume of the given size, y mirrored
// (size.y / 2 - y / voxel y), radii divided by the mean voxel size.
//
// Failures: a file that cannot be opened, a line that cannot be read, a
// broken tree, a file without samples or ids that cannot be shifted apart
// within 64 bits gives false and one error line
// naming the file (and the line and sample); the records are left as they
// were before that file. A sample whose parent the file lacks is read as a
// root with one warning naming it. Stateless; any thread.
#include <cstdint>
#include <optional>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "projectfileio/coordinateframe.h"
#include "swcmanager/swcgraph.h"
#include "swcmanager/swcsamplereader.h"

class SWCImportReader {
 public:
  struct Records {
    std::vector<SWCP::Vertex> vertices;
    std::vector<SWCP::Edge> edges;
  };

  // Appends the file's samples to `records`.
  static bool ReadSWC(const std::string& path, const ProjectIO::CoordinateFrame& frame, Records& records);
  static bool ReadVaa3D(const std::string& path, const glm::vec3& size, const glm::vec3& voxelSize, Records& records);

 private:
  // The checked samples of the file; `kind` names it in the messages.
  static bool ReadSamples(const std::string& path, const char* kind, SWCSampleReader::Result& samples);
  // What the file's ids are shifted by to keep apart from `records`; none
  // when they cannot be.
  static std::optional<int64_t> IdOffset(const SWCSampleReader::Result& samples, const Records& records);
  static void Add(const SWCP::Vertex& vertex, int64_t parent, Records& records);
};
