/*
 * Serves a list of bitmap files as the planes of a one-channel volume. OpenFiles must run first:
 * it fixes the plane size and the voxel size from the first file. ReadBlock then decodes the file
 * of the wanted plane anew on each call, holds it against that size and changes no member.
 */
#include "foundation/voxels/bmpreader.h"

#include <exception>

#include "foundation/voxels/bmpimage.h"
#include "foundation/voxels/planerequest.h"
#include "foundation/voxels/voxelunit.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqlog.h"

namespace {

// Reads a file; on failure logs "Failed to Read BMP" with the reason.
bool ReadBMP(const std::string& path, BMPImage& image) {
  try {
    image.ReadFromFile(path);
    return true;
  } catch (const std::exception& error) {
    LOG_ERROR("Failed to Read BMP");
    Log(2, "%s: %s", path.c_str(), error.what());
    return false;
  }
}

}  // namespace

void BMPReader::OpenFiles(const std::vector<std::string>& files) {
  m_files = files;
  m_fileCount = static_cast<int>(files.size());
  BMPImage image;
  if (files.empty() || !ReadBMP(files.front(), image)) {
    // The file count is zeroed along with the size, although m_files keeps the list, so that
    // GetSize answers (0, 0, 0).
    m_width = m_height = m_fileCount = m_channels = 0;
    return;
  }
  m_width = image.Width();
  m_height = image.Height();
  m_channels = 1;
  const int xResolution = image.XPixelsPerMetre(), yResolution = image.YPixelsPerMetre();
  if (xResolution == 0 || yResolution == 0) {
    m_voxelDimensions = glm::vec3(1.0f);
    m_unit.clear();
    return;
  }
  // The file states pixels per metre, so the pixel's side is the reciprocal: 4000 pixels per metre
  // give 0.00025 m.
  const VoxelUnit unit = VoxelUnit::FromMetres(1.0 / xResolution, 1.0 / yResolution, 1.0f);
  m_voxelDimensions = unit.dimensions;
  m_unit = unit.unit;
}

Raster BMPReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const int index = PlaneIndexOfRequest(offset, size, m_width, m_height, m_fileCount);
  VQASSERT(index >= 0, "Only whole planes can be read from a sequence of BMPs");
  if (index < 0) return Raster();
  Raster result = Raster::ConstructEmpty(Raster::R8, size);
  BMPImage image;
  if (!result.Valid() || !ReadBMP(m_files[index], image)) return result;
  // The loop below runs over the first file's width and height, so a smaller picture would be read
  // past its edge.
  if (image.Width() != m_width || image.Height() != m_height) {
    LOG_WARNING("BMP file %s differs in size from the first file; its plane stays empty",
                m_files[index].c_str());
    return result;
  }
  for (int y = 0; y < m_height; ++y) {
    uint8_t* row = result.GetScanLinePtr(y);
    for (int x = 0; x < m_width; ++x) {
      const BMPImage::Pixel pixel = image.GetPixel(x, y);
      // The remainder is dropped: (10, 20, 31) sums to 61 and gives 20.
      row[x] = static_cast<uint8_t>((pixel.red + pixel.green + pixel.blue) / 3);
    }
  }
  return result;
}

DataProvider OpenBMPs(std::vector<std::string> files) {
  auto reader = std::make_shared<BMPReader>();
  reader->OpenFiles(files);
  return DataProvider(reader);
}
