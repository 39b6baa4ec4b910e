#pragma once
// SWCImportReader: turns the skeleton files of the imports into the
// records the project stores (positions in voxels about the volume centre,
// radii in voxels), without touching the database.
//
// SWC text: "#" lines open the file ("# OFFSET x y z", single blanks, adds
// (x, y, z) to every position of that file); every later line, leading
// white space removed and split at each blank or tab, is a sample when it
// gives exactly seven fields (a trailing blank makes eight and skips the
// line; a trailing CR is ignored): id (a leading integer, 0 without one),
// type, x, y, z, radius, parent (-1 for none). Positions and radii are
// taken in the caller's frame; a radius converting to 0 becomes 1.
//
// Vaa3D text: after the "#" lines every non-empty line holds seven fields
// separated by single blanks; positions are voxels of a volume of the given
// size, y mirrored (size.y / 2 - y / voxel y), radii divided by the mean
// voxel size.
//
// Failures: a file that cannot be opened, a number the conversion rejects
// or a Vaa3D line of another shape gives false and one error line naming
// the file and the 1-based line; the records read so far stay. Stateless;
// any thread.
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "projectfileio/coordinateframe.h"
#include "swcmanager/swcgraph.h"

class SWCImportReader {
 public:
  struct Records {
    std::vector<SWCP::Vertex> vertices;
    std::vector<SWCP::Edge> edges;
  };

  // Ids and parents (other than -1) are shifted by `idOffset`.
  static bool ReadSWC(const std::string& path, int64_t idOffset, const ProjectIO::CoordinateFrame& frame,
                      Records& records);
  static bool ReadVaa3D(const std::string& path, const glm::vec3& size, const glm::vec3& voxelSize, Records& records);

 private:
  static bool ReadLines(const std::string& path, std::vector<std::string>& lines);
  // The position of the first line that does not start with "#".
  static size_t HeaderEnd(const std::vector<std::string>& lines);
  // The last "# OFFSET" of the header; `line` is left on the line read.
  static glm::vec3 ReadOffset(const std::vector<std::string>& lines, size_t headerEnd, size_t& line);
  static void ReadSWCSample(const std::vector<std::string>& fields, int64_t idOffset, const glm::vec3& offset,
                            const ProjectIO::CoordinateFrame& frame, Records& records);
  static void ReadVaa3DSample(const std::vector<std::string>& fields, const glm::vec3& size, const glm::vec3& voxelSize,
                              Records& records);
  static void Add(const SWCP::Vertex& vertex, int64_t parent, Records& records);
};
