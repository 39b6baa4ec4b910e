#include "foundation/voxels/imagesequencereader.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "foundation/voxels/planerequest.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqlog.h"

ImageSequenceReader::ImageSequenceReader(const Wording& wording)
    : ImageSequenceReader(wording, FileDescription{}) {}

ImageSequenceReader::ImageSequenceReader(const Wording& wording, FileDescription unopened)
    : m_wording(wording), m_first(std::move(unopened)) {}

void ImageSequenceReader::OpenFiles(const std::vector<std::string>& files) {
  m_files = files;
  m_first = m_files.empty() ? FileDescription{} : DescribeFile(m_files.front());
}

glm::ivec3 ImageSequenceReader::GetSize() const {
  // A plane count from a file header must not overflow the volume's depth.
  const int64_t planes = static_cast<int64_t>(m_files.size()) * std::max(m_first.planes, 1);
  return glm::ivec3(static_cast<int>(m_first.width), static_cast<int>(m_first.height),
                    static_cast<int>(std::min<int64_t>(planes, INT_MAX)));
}

Raster::DataType ImageSequenceReader::PlaneType() const {
  return ProjectIO::DataTypeAndChannelToRasterType(m_first.dataType, m_first.channels);
}

Raster ImageSequenceReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const glm::ivec3 volume = GetSize();
  const int z = PlaneIndexOfRequest(offset, size, volume.x, volume.y, volume.z);
  VQASSERT(z >= 0, "%s", m_wording.wholePlanesOnly);
  if (z < 0) return Raster();
  const Raster::DataType type = PlaneType();
  // Without a described first file there is no plane to decode into.
  if (Raster::GetLengthFor(type, size) == 0) return Raster::ConstructEmpty(type, size);
  const int planes = std::max(m_first.planes, 1);
  const std::string& path = m_files[z / planes];
  const Raster decoded = DecodePlane(path, z % planes);
  if (!decoded.Valid()) return Raster::ConstructEmpty(type, size);
  if (decoded.GetDataType() != type || decoded.GetSize() != size) {
    LOG_WARNING("%s file %s differs in %s from the first file; its plane stays empty",
                m_wording.format, path.c_str(), m_wording.mismatch);
    return Raster::ConstructEmpty(type, size);
  }
  return decoded;
}
