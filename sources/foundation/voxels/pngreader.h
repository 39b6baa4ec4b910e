#pragma once
// PNGReader: a stack of PNG pictures as a volume, file i being plane z = i.
// Every plane is taken to have the first file's width, height and pixel
// format; the first file is described once, when the list is opened. Only
// whole planes can be read. Each plane read decodes its own file and shares
// nothing, so reads may run on several threads at once; OpenFiles must be
// done before the first read.
//
// Samples: 8- and 16-bit as stored (16-bit in host byte order), grey of 1, 2
// or 4 bits scaled so that full scale is 255, palette pictures as RGB8.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/dataprovider.h"

class PNGReader : public IReader {
 public:
  // What decoding a file tells of it; every field zero for a file that
  // cannot be opened or decoded.
  struct Description {
    ProjectIO::DataType dataType{};
    ProjectIO::Channels channels{};
    uint16_t channelCount = 0;  // 1 grey, 2 grey+alpha, 3 RGB (also palette), 4 RGBA
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int paletteCount = 0;
  };

  PNGReader() = default;

  // Keeps the list and describes its first file. Call once, before reading.
  void OpenFiles(const std::vector<std::string>& files);

  using IReader::ReadBlock;
  // Plane offset.z (modulo the number of files); anything but a whole plane
  // is refused with an assertion and an empty Raster. A file that cannot be
  // decoded, or differs in geometry from the first, gives a zero plane.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  // (width, height, number of files); (0, 0, n) when the first file failed.
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return m_description.dataType; }
  ProjectIO::Channels GetChannelsCount() const override { return m_description.channels; }
  bool HasSupportOfArbitraryReads() const override { return false; }

 private:
  std::vector<std::string> m_files;
  Description m_description;
};

// A provider over a new PNGReader opened on `files`. Nothing is checked: an
// unreadable list gives a reader of width and height 0.
DataProvider OpenPNGs(std::vector<std::string> files);
