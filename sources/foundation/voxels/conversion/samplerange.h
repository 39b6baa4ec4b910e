#pragma once
// SampleRange: the range a volume's samples span, channel by channel,
// gathered from the finest blocks of a conversion as they are written. It
// is the display window of a source that suggests none: the samples of a
// 12-bit camera in a plain 16-bit TIFF stack fill a sixteenth of the type's
// range and would open almost black, and a signed stack stored shifted
// would open as a grey box.
//
// Only voxels inside the volume count, never the padding of edge blocks.
// Blocks that are all zero are not written, so fewer finest blocks than the
// frames hold means some voxels are 0.
//
// Integer samples of 16 and 32 bits only: 8-bit sources span their range as
// a rule, and float samples have no range of their own to fill.
//
// Threads: Add from any thread (it locks); WindowText once every block is
// in.
#include <cstdint>
#include <mutex>
#include <string>

#include <glm/vec4.hpp>

#include "foundation/voxels/pyramid/pyramidgeometry.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/raster.h"

class SampleRange {
 public:
  SampleRange(const PyramidGeometry& geometry, int frames, ProjectIO::DataType type, int channels);

  // Takes a block of any level; only those of the finest level count.
  void Add(uint64_t node, const Raster& block);

  // One "lower upper" pair per channel (DisplayWindow's text), a channel of
  // one value taking the full range. Empty for other sample types, when no
  // channel's samples rise, and when a block was not of the type.
  std::string WindowText() const;

 private:
  bool Counts() const;
  // The voxels of a finest block at `cell` inside the volume.
  glm::ivec3 InsideExtent(const glm::ivec3& cell) const;
  template <typename Sample>
  void Scan(const Raster& block, const glm::ivec3& extent, glm::u64vec4& least, glm::u64vec4& most) const;

  PyramidGeometry m_geometry;
  ProjectIO::DataType m_type;
  int m_channels;
  uint64_t m_finestBlocks;  // of all frames, padding-only blocks left out

  mutable std::mutex m_mutex;
  glm::u64vec4 m_least{UINT64_MAX};  // guarded by m_mutex
  glm::u64vec4 m_most{0};            // guarded by m_mutex
  uint64_t m_blocksSeen = 0;         // guarded by m_mutex
  bool m_mismatched = false;         // guarded by m_mutex: a block of another type
};
