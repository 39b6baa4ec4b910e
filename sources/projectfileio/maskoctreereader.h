#pragma once
// Reads the painted mask of a project's current experiment from its mask
// file (MaskFile, opened for reading: every check of the header and index
// before any block is read, nothing ever written); a file that fails is
// reported as "Vqk file is broken." and the reader then holds no blocks and
// its mask is not editable.
//
// Threads: one reader per thread, or serialised by its user; it holds its
// own file handle.
#include <cstdint>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/maskfile.h"

namespace ProjectIO {

class Project;

// One mask block as its image block sees it: 16-bit, one channel, the
// project's block size (MaskFile's block layout undone).
struct MaskBlock {
  Raster raster;
  glm::vec3 offset{0.0f};  // origin in full-resolution voxels
  int timepoint = 0;
  int32_t path = 0;        // node id
  // The block is stored but its record did not read: the raster is
  // invalid, and the voxels are not known.
  bool damaged = false;
};

class MaskOctreeReader {
 public:
  // Closed: no blocks.
  MaskOctreeReader() = default;

  // Opens the mask file of the project's current experiment. The project's
  // geometry replaces whatever the file's header says once the header has
  // been checked against it. False for a missing file (nothing logged) or a
  // broken one ("Vqk file is broken.").
  bool Init(const Project& project, DataType dataType, Channels channels,
            const glm::ivec3& blockSize, int frameCount, int pyramidHeight);
  // The same on an explicit path and tree arity (tools and tests).
  bool InitFromPath(const boost::filesystem::path& path, int treeK, const glm::ivec3& blockSize,
                    int frameCount, int pyramidHeight);

  bool IsOpen() const { return m_open; }
  // False once the file was found broken: its mask must not be edited.
  bool IsEditable() const { return m_editable; }
  bool GetHasBlocks() const;
  bool DoesBlockExist(int frame, int64_t node) const;
  // Some block of the frame is stored, at any level.
  bool HasBlocksInFrame(int frame) const;
  // Node of the block of `level` containing `point` (full-resolution voxels).
  int64_t GetLevelIndexByPoint(int frame, int level, const glm::vec3& point) const;
  // Origin of the node's block in full-resolution voxels.
  glm::vec3 GetBlockOffset(int frame, int level, int64_t node) const;
  // The stored block containing the point at `level` or, where none is
  // stored, at the nearest coarser level holding one (`level` is set to the
  // level found); an invalid raster when there is none at all, or when the
  // block found has a damaged record (`damaged` set).
  MaskBlock GetBlockByPoint(int frame, int& level, const glm::vec3& point);
  // The node's record as stored (the padded block size); invalid when none
  // is stored or its record is damaged.
  Raster ReadBlock(int frame, int64_t node);
  // The project's block size: the geometry of every block handed out.
  const glm::ivec3& GetBlockSize() const { return m_blockSize; }

 private:
  MaskFile m_file;  // opened for reading only
  glm::ivec3 m_blockSize{0};
  bool m_open = false;
  bool m_editable = true;
};

}  // namespace ProjectIO
