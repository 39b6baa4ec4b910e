#pragma once
// JPEGReader: a stack of JPEG pictures as a volume, file i being plane z = i,
// all taken to have the first file's width, height and components (8-bit
// samples: grey gives R8, colour RGB8). Only whole planes can be read. Each
// plane read decodes its own file into its own buffer, so reads may run on
// several threads at once; OpenFiles must be done before the first read.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/dataprovider.h"

class JPEGReader : public IReader {
 public:
  // What decoding a file tells of it; every field zero for a file that
  // cannot be opened or decoded. The pixels are not kept here.
  struct Description {
    ProjectIO::DataType dataType{};
    ProjectIO::Channels channels{};
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    uint16_t components = 0;
  };

  JPEGReader() = default;

  // Keeps the list and describes its first file. Call once, before reading.
  void OpenFiles(const std::vector<std::string>& files);

  using IReader::ReadBlock;
  // Plane offset.z (modulo the number of files); anything but a whole plane
  // is refused ("Reading arbitrary block from a sequence of jpegs is not
  // supported") with an empty Raster. A file that cannot be decoded, or
  // differs in geometry from the first, gives a zero plane.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return m_description.dataType; }
  ProjectIO::Channels GetChannelsCount() const override { return m_description.channels; }
  bool HasSupportOfArbitraryReads() const override { return false; }

 private:
  std::vector<std::string> m_files;
  Description m_description;
};
