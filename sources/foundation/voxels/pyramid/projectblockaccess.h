#pragma once
// Project block access: work with a project as if it were one large raster
// at any pyramid level. Find where a block lies, fetch the block that holds
// a point, and assemble any box of voxels from the blocks it overlaps.
//
// Positions and sizes are voxels of the level read: at level L the volume
// is 2^L blocks along each split axis (one block deep in z for K = 4).
// Pyramid paths are the breadth-first node ids of pyramidnumbering.h.
//
// Threads: any; these functions keep no state. A synchronous fetch reads
// on the caller's thread (after waiting in the project's MemoryReserver
// for the block's bytes); an asynchronous one has the project's loader
// read the block and waits a bounded time for it, then reads it itself
// (a block that cannot be read is then an error, never a retry loop).
#include <cstdint>
#include <functional>
#include <string>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/project.h"

// One block fetched from a project.
struct Block {
  Raster raster;
  glm::vec3 offset{0.0f};  // the block's first voxel in its level's grid
  int timepoint = 0;
};

// The offset of block `path` (the path within `level`) in the level's
// voxel grid; (0, 0, 0) for level 0 or less, and for a level deeper than
// the numbering holds (logged: paths of more than 64 bits, or offsets past
// an int). The frame does not matter.
glm::vec3 GetBlockOffset(ProjectIO::Project project, int frame, int level, int path);

// The block of `level` and `frame` holding `point` (level voxels). The
// raster is invalid (logged) when the block could not be read, or the
// level is not one of the project's (0 to GetPyramidHeight).
Block GetBlockContainingPoint(ProjectIO::Project project, int frame, int level,
                              const glm::vec3& point, bool synchronous);

namespace ProjectIO {

// Receives each overlapping piece: the block, the cropped piece (the
// block's own raster, shared, when the piece is the whole block; pieces
// are read, never written), the piece's first voxel and end (exclusive)
// inside the block, and the sample point that found the block. False stops
// the walk.
using PieceFunction = std::function<bool(const Block& block, const Raster& piece,
                                         const glm::vec3& start, const glm::vec3& end,
                                         const glm::vec3& sample)>;

// Visits every block of `level` that overlaps the box and hands over the
// overlapping piece of each. False when the piece function stopped the
// walk. Blocks that cannot be read are skipped (their part stays unvisited);
// a level outside 0 to GetPyramidHeight has no blocks to visit (logged).
bool AssembleCustomBlock(Project project, int frame, int level, const glm::vec3& offset,
                         const glm::vec3& size, bool synchronous, const PieceFunction& piece);

}  // namespace ProjectIO

// The box (offset and size truncated to whole voxels) as one raster of the
// project's voxel type; parts that no block covers are zero, as is the
// whole box at a level outside 0 to GetPyramidHeight (logged).
Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous = false);
// GetCustomBlock read on the caller's thread that does not take an
// unreadable block for zeros: an invalid raster, with `error` naming the
// first voxel of the box whose block cannot be read (damaged, lost from a
// file cut short) or saying the box does not fit in memory. For callers
// that hand the voxels on as data, such as the scripts' box reads.
Raster GetCustomBlockOrError(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                             const glm::vec3& size, std::string& error);
// GetCustomBlock into `result`, of the project's voxel type and the box's
// size: the voxels the blocks cover are written, the others keep what they
// held (so a caller reusing a raster zeroes it first). The blocks are read
// on the caller's thread and on a few pool workers at once (each into its
// own part of `result`); it returns when all are placed: false when a block
// the box needs could not be read (damaged, lost from a file cut short),
// whose voxels keep what they held too.
bool FillCustomBlock(Raster& result, ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                     const glm::vec3& size, bool synchronous = false);

// The largest byte in the box [start, end) of a single-channel 8-bit
// raster (x counts bytes); 0 for an empty box. The box is clipped to the
// raster.
uint8_t GetMaxValue(const Raster& raster, const glm::ivec3& start, const glm::ivec3& end);
