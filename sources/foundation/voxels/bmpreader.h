#pragma once
// BMPReader: a stack of bitmap pictures as an 8-bit grey volume, file i being
// plane z = i; every pixel becomes (red + green + blue) / 3. Width, height
// and the voxel size (from the first file's resolution) are taken once, when
// the list is opened. Only whole planes can be read; each read decodes its
// own file, so reads may run on several threads at once once OpenFiles is
// done.
#include <string>
#include <vector>

#include "foundation/voxels/dataprovider.h"

class BMPReader : public IReader {
 public:
  BMPReader() = default;

  // Keeps the list and reads its first file. A first file that cannot be
  // read logs "Failed to Read BMP" and leaves the reader empty: size
  // (0, 0, 0) and 0 channels.
  void OpenFiles(const std::vector<std::string>& files);

  using IReader::ReadBlock;
  // Plane offset.z (modulo the number of files) as R8; anything but a whole
  // plane is refused with an assertion and an empty Raster. A file that
  // cannot be read logs "Failed to Read BMP", and one of another size than
  // the first is refused with a warning; either gives a zero plane.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return glm::ivec3(m_width, m_height, m_fileCount); }
  int GetFrameCount() const override { return 1; }
  // Metres scaled to the unit of GetVoxelUnit; (1, 1, 1) when the first file
  // states no resolution.
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  using IReader::GetVoxelDimensions;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  // -1 before OpenFiles, 1 after it succeeded, 0 after it failed.
  ProjectIO::Channels GetChannelsCount() const override {
    return static_cast<ProjectIO::Channels>(m_channels);
  }
  bool HasSupportOfArbitraryReads() const override { return false; }
  std::string GetVoxelUnit() const override { return m_unit; }

 private:
  std::vector<std::string> m_files;
  int m_width = 0;
  int m_height = 0;
  int m_channels = -1;
  glm::vec3 m_voxelDimensions{0.0f};
  std::string m_unit;
  int m_fileCount = 0;
};

// A provider over a new BMPReader opened on `files`; nothing is checked.
DataProvider OpenBMPs(std::vector<std::string> files);
