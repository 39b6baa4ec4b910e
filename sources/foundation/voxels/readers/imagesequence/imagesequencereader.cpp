/*
 * Opening a list settles one description, m_first, and every later read is measured against it.
 * OpenFiles describes the first file and then walks the others; a step that refuses a file writes
 * m_error and returns, and OpenFiles looks at that string afterwards to decide whether the
 * description survives. ReadBlock turns a request into a file and a plane within it, lets the
 * derived class decode it, and passes on, fits or replaces the result so that its size and sample
 * type match the request. Reads change no members, which is why opening has to come first.
 */
#include "foundation/voxels/readers/imagesequence/imagesequencereader.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "foundation/voxels/readers/shared/planerequest.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using FileDescription = ImageSequenceReader::FileDescription;

const char* SampleText(ProjectIO::DataType type) {
  switch (type) {
    case ProjectIO::UINT8: return "8-bit";
    case ProjectIO::UINT16: return "16-bit";
    case ProjectIO::UINT32: return "32-bit";
    case ProjectIO::HALF_FLOAT: return "16-bit floating-point";
    default: return "32-bit floating-point";
  }
}

// "6 x 4 pixels of 1 8-bit sample", with the planes when a file has several.
std::string LayoutText(const FileDescription& file) {
  const int channels = static_cast<int>(file.channels);
  std::string text = std::to_string(file.width) + " x " + std::to_string(file.height) +
                     " pixels of " + std::to_string(channels) + " " + SampleText(file.dataType) +
                     " sample" + (channels == 1 ? "" : "s");
  if (file.planes > 1) text += " in " + std::to_string(file.planes) + " planes";
  return text;
}

// Width, height and voxel size are left out: CheckLaterFiles judges the first two separately,
// since odd planes may be allowed, and does not compare voxel sizes.
bool SameSamples(const FileDescription& a, const FileDescription& b) {
  return a.dataType == b.dataType && a.channels == b.channels && a.planes == b.planes;
}

}  // namespace

ImageSequenceReader::ImageSequenceReader(const Wording& wording)
    : ImageSequenceReader(wording, FileDescription{}) {}

ImageSequenceReader::ImageSequenceReader(const Wording& wording, FileDescription unopened)
    : m_wording(wording), m_first(std::move(unopened)) {}

void ImageSequenceReader::OpenFiles(const std::vector<std::string>& files) {
  m_files = files;
  m_error.clear();
  m_warnings.clear();
  // Drops the constructor's `unopened` description too, even when the new list is empty.
  m_first = FileDescription{};
  if (!m_files.empty()) DescribeFiles();
  if (m_error.empty()) return;
  LOG_ERROR("%s", m_error.c_str());
  // Width and height go back to 0, but m_files stays, so GetSize still reports the list's depth.
  m_first = FileDescription{};
}

std::optional<FileDescription> ImageSequenceReader::DescribeHeader(const std::string&) const {
  return std::nullopt;
}

std::string ImageSequenceReader::WhyNotDescribed(const std::string&) const { return ""; }

std::string ImageSequenceReader::CutShort(const std::string&) const { return ""; }

void ImageSequenceReader::DescribeFiles() {
  const std::string& path = m_files.front();
  m_first = DescribeFile(path);
  // Comes before the size test, so for a truncated file the message with the byte counts wins over
  // a decoder's general complaint.
  if (!Whole(path)) return;
  if (m_first.width == 0 || m_first.height == 0) {
    RefuseUndescribed(path, m_first);
  } else {
    CheckLaterFiles();
  }
}

bool ImageSequenceReader::Whole(const std::string& path) {
  const std::string cut = CutShort(path);
  if (cut.empty()) return true;
  m_error = path + ": " + cut;
  return false;
}

void ImageSequenceReader::RefuseUndescribed(const std::string& path,
                                            const FileDescription& file) {
  // The most specific reason wins: the description's own problem, then WhyNotDescribed, then the
  // generic text below.
  std::string why = file.problem.empty() ? WhyNotDescribed(path) : file.problem;
  if (why.empty()) {
    why = "cannot be decoded as " + std::string(m_wording.format) +
          " (the file is damaged or truncated)";
  }
  m_error = path + ": " + why;
}

void ImageSequenceReader::CheckLaterFiles() {
  const std::string unlike = ", unlike " + LayoutText(m_first) + " in " + m_files.front();
  for (size_t i = 1; i < m_files.size(); ++i) {
    const std::string& path = m_files[i];
    const std::optional<FileDescription> file = DescribeHeader(path);
    if (!Whole(path)) return;
    // An empty answer ends the whole loop, not just this file's turn, since it means the format
    // does not describe later files.
    if (!file) return;
    if (file->width == 0 || file->height == 0) {
      RefuseUndescribed(path, *file);
    } else if (!SameSamples(*file, m_first)) {
      m_error = path + ": " + LayoutText(*file) + unlike;
    } else if (file->width == m_first.width && file->height == m_first.height) {
      // Only a matching file or an accepted odd one continues; the other branches have set m_error
      // and fall through to the return, so the first refused file is the one named.
      continue;
    } else if (m_oddPlanesAllowed) {
      m_warnings.push_back(path + ": " + LayoutText(*file) + unlike +
                           "; cropped or padded with zeros");
      continue;
    } else {
      m_error = path + ": " + LayoutText(*file) + unlike + " (a series needs planes of one size)";
    }
    return;
  }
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
  // A negative z must not reach the index into m_files below.
  if (z < 0) return Raster();
  const Raster::DataType type = PlaneType();
  // Without a described first file there is no plane to decode into.
  if (Raster::GetLengthFor(type, size) == 0) return Raster::ConstructEmpty(type, size);
  const int planes = std::max(m_first.planes, 1);
  // With 3 planes per file, z = 7 is plane 1 of file 2.
  const std::string& path = m_files[z / planes];
  const Raster decoded = DecodePlane(path, z % planes);
  if (!decoded.Valid()) return Raster::ConstructEmpty(type, size);
  // Only a size difference can be fitted; another sample type falls through to the warning and a
  // zero plane, even with odd planes allowed.
  if (decoded.GetDataType() == type && decoded.GetSize() != size && m_oddPlanesAllowed) {
    return FitToPlane(decoded);
  }
  if (decoded.GetDataType() != type || decoded.GetSize() != size) {
    LOG_WARNING("%s file %s differs in %s from the first file; its plane stays empty",
                m_wording.format, path.c_str(), m_wording.mismatch);
    return Raster::ConstructEmpty(type, size);
  }
  return decoded;
}

Raster ImageSequenceReader::FitToPlane(const Raster& decoded) const {
  const glm::ivec3 volume = GetSize();
  Raster plane = Raster::ConstructEmpty(decoded.GetDataType(), glm::ivec3(volume.x, volume.y, 1));
  if (!plane.Valid()) return plane;
  const glm::ivec3 size = decoded.GetSize();
  // The smaller width bounds the copy on both sides. A file 4 pixels wide in a volume 6 wide, at 2
  // bytes per voxel, copies 8 bytes per row and leaves the last 4 zero. Rows start at the same
  // corner, so cropping and padding fall at the high x and y ends.
  const uint64_t rowBytes =
      decoded.GetBytesPerVoxel() * static_cast<uint64_t>(std::min(size.x, volume.x));
  for (int y = 0; y < std::min(size.y, volume.y); ++y) {
    std::copy_n(decoded.GetScanLinePtr(y), rowBytes, plane.GetScanLinePtr(y));
  }
  return plane;
}
