#pragma once
// Small project data files written in temporary folders for the container
// tests, with helpers to damage them.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/projectfileformat.h"
#include "support/tempfolder.h"

namespace testing_support {

// Whether two blocks hold the same voxels: both valid, of one type and
// size, byte for byte.
bool SameBytes(const Raster& a, const Raster& b);

struct ProjectSpec {
  int treeK = 8;
  int pyramidHeight = 1;
  int frames = 1;
  glm::ivec3 blockSize{8, 8, 8};
  ProjectIO::DataType dataType = ProjectIO::UINT16;
  ProjectIO::Channels channels = ProjectIO::SingleChannel;
  // When true the index and trailer are written (a finished file).
  bool finish = true;
};

class ProjectFixture {
 public:
  // Writes "<name>.vqg" in a fresh temporary folder: every node of every
  // frame holds a distinct pattern, except the last node of each frame,
  // which is all zero and so has no record.
  explicit ProjectFixture(const ProjectSpec& spec = {}, const std::string& name = "fixture");

  const boost::filesystem::path& Path() const { return m_path; }
  const TempFolder& Folder() const { return m_folder; }
  const ProjectSpec& Spec() const { return m_spec; }
  ProjectIO::Format::FileHeader Header() const;
  // The raster written for (frame, node); a zero raster for omitted nodes.
  Raster Expected(int frame, int64_t node) const;
  uint64_t NodesPerFrame() const;

  std::string Bytes() const;
  void SetBytes(const std::string& bytes) const;
  void FlipByte(uint64_t offset) const;
  void Truncate(uint64_t size) const;
  void PutU32(uint64_t offset, uint32_t value) const;
  void PutU64(uint64_t offset, uint64_t value) const;
  uint64_t Size() const;
  // Offset of the index record, read from the trailer.
  uint64_t IndexOffset() const;

  static Raster Pattern(const ProjectSpec& spec, int frame, int64_t node);

 private:
  TempFolder m_folder;
  ProjectSpec m_spec;
  boost::filesystem::path m_path;
};

}  // namespace testing_support
