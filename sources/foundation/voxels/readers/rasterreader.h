#pragma once
// RasterReader: a reader over one raster already in memory, so that voxels a
// script computed (a NumPy array made a raster) convert into a project like
// any image. One frame; blocks reaching past the raster are zero there.
// Shares the raster's buffer, which must not change while the reader is in
// use; any thread may read.
#include "foundation/voxels/readers/ireader.h"

class RasterReader : public IReader {
 public:
  // An invalid raster gives a reader of size (0, 0, 0).
  explicit RasterReader(const Raster& raster);

  using IReader::ReadBlock;
  // The box of the raster at `offset`; `frame` is not looked at.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return m_type; }
  ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  Raster m_raster;
  ProjectIO::DataType m_type = ProjectIO::UINT8;
  ProjectIO::Channels m_channels = ProjectIO::SingleChannel;
};
