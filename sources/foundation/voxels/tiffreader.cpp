/*
 * Presents one or more TIFF files as a volume over time, read one whole plane at a time. Opening
 * describes the first page of the first file, and that description sets size, data type and
 * channels for everything after it. ReadBlock then maps a plane and frame to a file and page,
 * decodes the page and copies its samples, leaving the plane unfilled if the page does not match.
 * Page offsets are cached per file under a mutex, while each read opens its own file handle.
 */
#include "foundation/voxels/tiffreader.h"

#include <algorithm>
#include <cstdint>

#include "foundation/voxels/tifffile.h"
#include "foundation/voxels/voxelunit.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqlog.h"

namespace {

// Planar storage is not compared, because DecodePage delivers interleaved samples either way.
bool SameSamples(const TIFFFile::Layout& page, const TIFFReader::Description& first) {
  return page.width == first.width && page.height == first.height &&
         page.samples == first.samples && page.bitsPerSample == first.bitsPerSample &&
         page.sampleFormat == first.sampleFormat;
}

// Copies a decoded page (interleaved samples, rows unpadded) into the plane,
// keeping only the included samples when a selection is made.
void CopySamples(const std::vector<uint8_t>& pixels, const TIFFReader::Description& d,
                 const std::vector<int>& included, Raster& plane) {
  const uint64_t sampleBytes = d.bitsPerSample / 8;
  const uint64_t pixelBytes = sampleBytes * d.samples;
  const uint64_t outPixelBytes = sampleBytes * included.size();
  for (uint32_t y = 0; y < d.height; ++y) {
    const uint8_t* in = pixels.data() + uint64_t(y) * d.width * pixelBytes;
    uint8_t* out = plane.GetScanLinePtr(static_cast<int>(y));
    if (included.empty()) {
      std::copy_n(in, d.width * pixelBytes, out);
      continue;
    }
    for (uint32_t x = 0; x < d.width; ++x) {
      for (size_t k = 0; k < included.size(); ++k) {
        // With 16-bit samples, 3 per pixel and a selection of {2, 0}, pixel 1 copies its sample 2
        // from byte 10 to byte 4 and its sample 0 from byte 6 to byte 6.
        std::copy_n(in + x * pixelBytes + included[k] * sampleBytes, sampleBytes,
                    out + x * outPixelBytes + k * sampleBytes);
      }
    }
  }
}

}  // namespace

void TIFFReader::OpenFile(const std::string& path) { OpenFiles({path}, true); }

void TIFFReader::OpenFiles(std::vector<std::string> files, bool eachFileAFrame) {
  m_files = std::move(files);
  m_eachFileAFrame = eachFileAFrame;
  // A selection made for another source may name samples this one lacks.
  m_includedChannels.clear();
  {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    m_pageOffsets.clear();
  }
  DescribeFirstFile();
  // Has to follow DescribeFirstFile, which sets the page count. Only several files whose first one
  // has a single page can form a stack of planes; otherwise the pages are the planes and each file
  // is a frame.
  if (m_files.size() == 1 || m_description.pages > 1) m_eachFileAFrame = true;
}

void TIFFReader::DescribeFirstFile() {
  // Cleared first so that every early return below leaves a width of 0, which GetSize turns into a
  // volume without planes.
  m_description = {};
  m_voxelDimensions = glm::vec3(1.0f);
  m_unit.clear();
  if (m_files.empty()) return;
  TIFFFile file(m_files.front());
  if (!file.Valid()) {
    LOG_ERROR("Can not open TIFF file %s", m_files.front().c_str());
    return;
  }
  const std::vector<uint64_t> pages = file.PageOffsets();
  const TIFFFile::Layout layout = file.CurrentLayout();
  // Width and height are kept unsigned but handed out as int by GetSize, hence the upper bound.
  if (!layout.Supported() || layout.width == 0 || layout.height == 0 ||
      layout.width > uint32_t(INT32_MAX) || layout.height > uint32_t(INT32_MAX)) {
    LOG_ERROR("TIFF file %s has a layout that can not be read: %u x %u pixels, %d samples of %d bits, "
              "sample format %d",
              m_files.front().c_str(), layout.width, layout.height, layout.samples,
              layout.bitsPerSample, layout.sampleFormat);
    return;
  }
  if (!file.SizesPlausible(layout)) return;
  m_description = {layout.width, layout.height, static_cast<int>(pages.size()), layout.samples,
                   layout.bitsPerSample, layout.sampleFormat};
  {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    m_pageOffsets[0] = pages;
  }
  const TIFFFile::Resolution resolution = file.CurrentResolution();
  if (!resolution.stated) return;
  // Without metres the numbers only give the voxel's proportions, so the unit stays empty.
  if (!resolution.metres) {
    m_voxelDimensions = resolution.dimensions;
    return;
  }
  // Only x and y come from the file here. A stated depth above 0 is converted afterwards with the
  // same factor, so that all three axes share one unit.
  const VoxelUnit unit =
      VoxelUnit::FromMetres(resolution.dimensions.x, resolution.dimensions.y, 1.0f);
  m_voxelDimensions = unit.dimensions;
  if (resolution.dimensions.z > 0.0f) m_voxelDimensions.z = float(resolution.dimensions.z * unit.factor);
  m_unit = unit.unit;
}

std::vector<uint64_t> TIFFReader::PageOffsets(int index) const {
  {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    auto known = m_pageOffsets.find(index);
    if (known != m_pageOffsets.end()) return known->second;
  }
  // Walked outside the lock: two threads may both walk a file the first
  // time, and store the same answer.
  TIFFFile file(m_files[index]);
  std::vector<uint64_t> pages = file.PageOffsets();
  // The offsets of a file that could not be opened are not stored, so a later call tries it again.
  if (file.Valid()) {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    m_pageOffsets[index] = pages;
  }
  return pages;
}

glm::ivec3 TIFFReader::GetSize() const {
  const int planes = m_eachFileAFrame ? m_description.pages : static_cast<int>(m_files.size());
  return glm::ivec3(static_cast<int>(m_description.width), static_cast<int>(m_description.height),
                    m_description.width == 0 ? 0 : planes);
}

int TIFFReader::GetFrameCount() const {
  return m_eachFileAFrame ? static_cast<int>(m_files.size()) : 1;
}

ProjectIO::DataType TIFFReader::GetDataType() const {
  const bool floating = m_description.sampleFormat == 3;
  switch (m_description.bitsPerSample) {
    case 16: return floating ? ProjectIO::HALF_FLOAT : ProjectIO::UINT16;
    case 32: return floating ? ProjectIO::FLOAT : ProjectIO::UINT32;
    // Also the answer for 0 bits, when no file has been described.
    default: return ProjectIO::UINT8;
  }
}

ProjectIO::Channels TIFFReader::GetChannelsCount() const {
  const size_t count = m_includedChannels.empty() ? m_description.samples : m_includedChannels.size();
  return static_cast<ProjectIO::Channels>(count);
}

void TIFFReader::SetIncludedChannels(const std::vector<int>& channels) {
  bool valid = channels.size() <= 4;
  // An empty list passes and means all samples. Order and repeats are kept as given, and a list
  // that fails leaves the earlier selection in place.
  for (int channel : channels) valid = valid && channel >= 0 && channel < m_description.samples;
  VQASSERT(valid, "The channel selection does not fit the %d channels of the TIFF file",
           m_description.samples);
  if (valid) m_includedChannels = channels;
}

Raster TIFFReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const glm::ivec3 volume = GetSize();
  // Checks the frame and plane as well, since both are used as indices into the files and pages
  // below.
  const bool plane = offset.x == 0 && offset.y == 0 && size.x == volume.x && size.y == volume.y &&
                     size.z == 1 && offset.z >= 0 && offset.z < volume.z && frame >= 0 &&
                     frame < GetFrameCount();
  VQASSERT(plane, "Only whole planes of existing frames can be read from TIFF files");
  if (!plane) return Raster();
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount()), size);
  if (!result.Valid()) return result;
  // With a file per frame, frame 1 and z = 3 read page 3 of file 1; in a stack, z = 3 reads page 0
  // of file 3.
  const int fileIndex = m_eachFileAFrame ? frame : offset.z;
  const int page = m_eachFileAFrame ? offset.z : 0;
  const std::string& path = m_files[fileIndex];
  const std::vector<uint64_t> pages = PageOffsets(fileIndex);
  TIFFFile file(path);
  if (page >= static_cast<int>(pages.size()) || !file.GoToPage(pages[page])) {
    LOG_WARNING("TIFF file %s has no page %d; the plane stays empty", path.c_str(), page);
    // From here on a failure returns a valid raster of the requested size, not the invalid one
    // returned for a bad request.
    return result;
  }
  const TIFFFile::Layout layout = file.CurrentLayout();
  // CopySamples steps through the pixels with the first page's sizes, so a smaller page would make
  // it read past the decoded buffer.
  if (!SameSamples(layout, m_description)) {
    LOG_WARNING("Page %d of TIFF file %s differs in size or samples from the first page; "
                "the plane stays empty", page, path.c_str());
    return result;
  }
  std::vector<uint8_t> pixels;
  if (!file.DecodePage(layout, pixels)) return result;
  CopySamples(pixels, m_description, m_includedChannels, result);
  // GetDataType reports signed integers as the unsigned type of the same width, so signed samples
  // need this step once they are in place.
  if (m_description.sampleFormat == 2) result.FixSigned();
  return result;
}
