/*
 * Serves one TIFF file, or a series of them, as whole planes of a volume over time. Opening
 * describes the first file, checks the others against it and, on failure, clears the description
 * so that the volume has size zero. A read turns plane, frame and channel into a file and page,
 * decodes that page through the calling thread's own file handle and copies the wanted samples
 * into a raster. Mutexes guard just the page offsets and the handle table; the rest is read
 * without a lock, so opening files or changing the channel selection must not overlap with reads.
 */
#include "foundation/voxels/readers/tiff/tiffreader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/readers/shared/doublesamples.h"
#include "foundation/voxels/readers/shared/signedsamples.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Sample layouts must agree even where odd plane sizes are allowed, since the raster's type comes
// from the first file alone.
bool SameSamples(const TIFFFile::Layout& page, const TIFFReader::Description& first) {
  return page.samples == first.samples && page.bitsPerSample == first.bitsPerSample &&
         page.sampleFormat == first.sampleFormat;
}

bool SameSize(const TIFFFile::Layout& page, const TIFFReader::Description& first) {
  return page.width == first.width && page.height == first.height;
}

std::string SampleText(int bits, int format) {
  // Any format other than 2 and 3 is worded as unsigned.
  const char* kind = format == 3 ? "floating-point" : format == 2 ? "signed" : "unsigned";
  return std::to_string(bits) + "-bit " + kind;
}

std::string LayoutText(const TIFFFile::Layout& layout) {
  return std::to_string(layout.width) + " x " + std::to_string(layout.height) + " pixels of " +
         std::to_string(layout.samples) + " " +
         SampleText(layout.bitsPerSample, layout.sampleFormat) + " sample" +
         (layout.samples == 1 ? "" : "s");
}

// Why a layout cannot be read.
std::string UnsupportedLayout(const TIFFFile::Layout& layout) {
  // Called once a layout has been turned down. The reasons are tried in turn, and the sample type
  // is blamed when none of the earlier ones holds.
  if (layout.width == 0 || layout.height == 0) return "its first page has no pixels";
  // GetSize hands width and height out as ints, so larger values cannot be represented.
  if (layout.width > uint32_t(INT32_MAX) || layout.height > uint32_t(INT32_MAX)) {
    return "its pages are too large (" + LayoutText(layout) + ")";
  }
  if (layout.samples < 1 || layout.samples > 4) {
    return "it has " + std::to_string(layout.samples) +
           " samples per pixel; 1 to 4 are read";
  }
  if (layout.depth != 1) {
    return "its pages are volumes of " + std::to_string(layout.depth) +
           " planes each (ImageDepth, volumetric tiles), which are not read";
  }
  return SampleText(layout.bitsPerSample, layout.sampleFormat) +
         " samples are not supported (read: 8-, 16- and 32-bit integers, 16-, 32- and 64-bit "
         "floating point)";
}

bool IsDoubleLayout(int bitsPerSample, int sampleFormat) { return sampleFormat == 3 && bitsPerSample == 64; }

// One sample of `bytes` bytes from `in` to `out`; a double (`narrow`) is
// stored as a float.
void CopySample(const uint8_t* in, uint64_t bytes, bool narrow, uint8_t* out) {
  if (!narrow) {
    std::copy_n(in, bytes, out);
    return;
  }
  double value;
  // The bytes are copied rather than read through a double pointer, as a sample may start at an
  // address not aligned for a double.
  std::memcpy(&value, in, sizeof value);
  const float single = NarrowToFloat(value);
  std::memcpy(out, &single, sizeof single);
}

// Copies a decoded page (interleaved samples, rows unpadded, `page` wide
// and high) into the plane, sample `samples[k]` of each pixel into channel
// `firstChannel + k` (every sample when `samples` is empty). A page of
// another size is cropped or padded with zeros; doubles become floats.
void CopySamples(const std::vector<uint8_t>& pixels, const TIFFFile::Layout& page,
                 const std::vector<int>& samples, int firstChannel, Raster& plane) {
  const bool narrow = IsDoubleLayout(page.bitsPerSample, page.sampleFormat);
  const uint64_t sampleBytes = page.bitsPerSample / 8;
  const uint64_t outSampleBytes = narrow ? sizeof(float) : sampleBytes;
  // Input and output pixels have separate strides. Picking sample 2 from 16-bit RGB reads 2 bytes
  // at x * 6 + 4 and writes them at x * 2.
  const uint64_t pixelBytes = sampleBytes * page.samples;
  const uint64_t outPixelBytes = plane.GetBytesPerVoxel();
  const glm::ivec3 size = plane.GetSize();
  // Only the overlap of page and plane is written. What lies beyond it keeps its former content,
  // so the zero padding has to be in the plane the caller passes in.
  const uint32_t rows = std::min<uint32_t>(page.height, size.y);
  const uint32_t columns = std::min<uint32_t>(page.width, size.x);
  for (uint32_t y = 0; y < rows; ++y) {
    // The row offset is computed in 64 bits, as a large page can hold more bytes than 32 bits
    // count. Input rows step by the page's width, not the plane's, which matters when the two
    // differ.
    const uint8_t* in = pixels.data() + uint64_t(y) * page.width * pixelBytes;
    uint8_t* out = plane.GetScanLinePtr(static_cast<int>(y)) + firstChannel * outSampleBytes;
    if (samples.empty() && pixelBytes == outPixelBytes) {
      std::copy_n(in, columns * pixelBytes, out);
      continue;
    }
    const int count = samples.empty() ? page.samples : static_cast<int>(samples.size());
    for (uint32_t x = 0; x < columns; ++x) {
      for (int k = 0; k < count; ++k) {
        // k is the place in the output pixel and sample the place in the file's pixel; a selection
        // of {2, 0} puts sample 2 first.
        const int sample = samples.empty() ? k : samples[k];
        CopySample(in + x * pixelBytes + sample * sampleBytes, sampleBytes, narrow,
                   out + x * outPixelBytes + k * outSampleBytes);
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
  m_error.clear();
  m_warnings.clear();
  {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    // Offsets are kept by file index, so those of the former list would send reads to wrong places
    // in the new files.
    m_pageOffsets.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_handlesMutex);
    // ThreadFile compares file indices, not paths; a handle left from the former list would be
    // taken for the new file of the same index.
    m_handles.clear();
  }
  DescribeFirstFile();
  // Files stack as planes only when there are several and the first has a single page. Ten
  // one-page files can make ten planes, but if the first holds 20 pages, each file is a frame
  // whatever the caller asked for. The page count is known only after DescribeFirstFile.
  if (m_files.size() == 1 || m_description.pages > 1) m_eachFileAFrame = true;
  if (m_error.empty()) CheckOtherFiles();
  if (!m_error.empty()) {
    LOG_ERROR("%s", m_error.c_str());
    // With a width of 0 GetSize is zero in all three axes, so IsPlane refuses every later read.
    m_description = {};
  }
}

// Checked both when the series is opened and whenever a page is opened for reading, so it has to
// be set before opening files of mixed sizes.
void TIFFReader::SetOddPlanesAllowed(bool allowed) { m_oddPlanesAllowed = allowed; }

void TIFFReader::DescribeFirstFile() {
  m_description = {};
  // Reset first, so that a file that fails below does not leave the axes of the one before it.
  m_metadata = TIFFMetadata();
  if (m_files.empty()) return;
  const std::string& path = m_files.front();
  TIFFFile file(path);
  if (!file.Valid()) {
    m_error = path + ": not a readable TIFF file (truncated or damaged)";
    return;
  }
  const std::vector<uint64_t> pages = file.PageOffsets();
  const TIFFFile::Layout layout = file.CurrentLayout();
  if (!layout.Supported() || layout.width == 0 || layout.height == 0 ||
      layout.width > uint32_t(INT32_MAX) || layout.height > uint32_t(INT32_MAX)) {
    m_error = path + ": " + UnsupportedLayout(layout);
    return;
  }
  // Asked before the chain is judged, so a file with both problems is reported as truncated.
  const std::string truncation = file.TruncationRefusal();
  if (!truncation.empty()) {
    m_error = path + ": " + truncation;
    return;
  }
  if (!file.ChainComplete()) {
    // Pages count from 0, so the number of pages found is also the index of the first one that
    // could not be read.
    m_error = path + ": the file is damaged: page " + std::to_string(pages.size()) +
              " cannot be read";
    return;
  }
  m_metadata = TIFFMetadata::Parse(file.CurrentTags(), static_cast<int>(pages.size()),
                                   layout.samples);
  if (!m_metadata.Valid()) {
    m_error = path + ": " + m_metadata.GetError();
    return;
  }
  if (!m_metadata.GetIgnored().empty())
    LOG_WARNING("%s: %s; it is not used.", path.c_str(), m_metadata.GetIgnored().c_str());
  // The product fits an int: Parse has bounded it by the page count or, for images behind one
  // header, by the int limit. In the latter case it exceeds the single page, so no warning is
  // given.
  const int described = m_metadata.GetPageChannels() * m_metadata.GetPlanes() * m_metadata.GetFrames();
  if (described < static_cast<int>(pages.size()))
    LOG_WARNING("%s: its metadata describes %d of its %d pages; the others are left out.", path.c_str(),
                described, static_cast<int>(pages.size()));
  // All three texts are made before the loop starts, and the first that is not empty becomes the
  // error.
  for (const std::string& refusal :
       {file.CodecRefusal(), file.SizeRefusal(layout), ImagesBehindHeaderRefusal(file, layout)}) {
    if (!refusal.empty()) {
      m_error = path + ": " + refusal;
      return;
    }
  }
  // Filled only after every check has passed, so an error above leaves the description empty.
  m_description = {layout.width, layout.height, static_cast<int>(pages.size()), layout.samples,
                   layout.bitsPerSample, layout.sampleFormat};
  std::lock_guard<std::mutex> lock(m_pagesMutex);
  // Keeps the offsets already walked, so PageOffset need not open the first file again.
  m_pageOffsets[0] = pages;
}

std::string TIFFReader::ImagesBehindHeaderRefusal(TIFFFile& file, const TIFFFile::Layout& layout) {
  // A start of 0 stands for an ordinary file: ReadPage then goes through the page chain.
  m_imagesBehindHeaderStart = 0;
  const int images = m_metadata.GetImagesBehindOneHeader();
  if (images == 0) return "";
  if (m_files.size() > 1) return "its images follow a single page header, which is read only for a file alone";
  return file.ImagesBehindHeaderRefusal(layout, images, m_imagesBehindHeaderStart);
}

// Stands in for a page's own layout where there is none to ask, as for images behind a single
// header, and words the first file's side of a mismatch.
TIFFFile::Layout TIFFReader::DescribedLayout() const {
  return {m_description.width,         m_description.height, m_description.samples, m_description.bitsPerSample,
          m_description.sampleFormat,  false};
}

// Stops at the first file that does not fit. Only each file's first layout is compared here;
// OpenPage checks the page it reads again.
void TIFFReader::CheckOtherFiles() {
  const TIFFFile::Layout first = DescribedLayout();
  for (size_t i = 1; i < m_files.size(); ++i) {
    const std::string& path = m_files[i];
    TIFFFile file(path);
    const TIFFFile::Layout layout = file.CurrentLayout();
    const std::string unlike = ", unlike " + LayoutText(first) + " in " + m_files.front();
    // The offsets are dropped; the chain is walked so that damage met on the way can show in the
    // two checks that follow.
    file.PageOffsets();
    if (!file.Valid()) {
      m_error = path + ": not a readable TIFF file (truncated or damaged)";
    } else if (const std::string truncation = file.TruncationRefusal(); !truncation.empty()) {
      m_error = path + ": " + truncation;
    } else if (!SameSamples(layout, m_description)) {
      m_error = path + ": " + LayoutText(layout) + unlike;
    } else if (!layout.Supported()) {
      m_error = path + ": " + UnsupportedLayout(layout);
    } else if (SameSize(layout, m_description)) {
      // Only a file of the same size, or an odd one that is allowed, moves on to the next; every
      // other branch has set m_error and reaches the return below.
      continue;
    } else if (m_oddPlanesAllowed) {
      m_warnings.push_back(path + ": " + LayoutText(layout) + unlike +
                           "; cropped or padded with zeros");
      continue;
    } else {
      m_error = path + ": " + LayoutText(layout) + unlike +
                " (a series needs planes of one size)";
    }
    return;
  }
}

// Gives 0 when the page does not exist. That cannot be mistaken for a real page, as a TIFF file
// starts with its header at offset 0.
uint64_t TIFFReader::PageOffset(int index, int page) const {
  const auto offsetIn = [page](const std::vector<uint64_t>& pages) -> uint64_t {
    return page >= 0 && page < static_cast<int>(pages.size()) ? pages[page] : 0;
  };
  {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    auto known = m_pageOffsets.find(index);
    if (known != m_pageOffsets.end()) return offsetIn(known->second);
  }
  // Walked outside the lock: two threads may both walk a file the first
  // time, and store the same answer.
  TIFFFile file(m_files[index]);
  std::vector<uint64_t> pages = file.PageOffsets();
  // Taken before the list is moved into the cache below.
  const uint64_t offset = offsetIn(pages);
  // An unreadable file is not remembered, so a later call walks it again.
  if (file.Valid()) {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    m_pageOffsets[index] = std::move(pages);
  }
  return offset;
}

glm::ivec3 TIFFReader::GetSize() const {
  // Files that are frames have the planes their metadata states; otherwise each file is one plane.
  // Without a width the depth is 0 too, so a failed or empty open has no planes.
  const int planes = m_eachFileAFrame ? m_metadata.GetPlanes() : static_cast<int>(m_files.size());
  return glm::ivec3(static_cast<int>(m_description.width), static_cast<int>(m_description.height),
                    m_description.width == 0 ? 0 : planes);
}

int TIFFReader::GetFrameCount() const {
  // Three files of four frames each make 12 frames; files stacked as planes make one.
  return m_eachFileAFrame ? static_cast<int>(m_files.size()) * m_metadata.GetFrames() : 1;
}

glm::vec3 TIFFReader::GetVoxelDimensions() { return m_metadata.GetVoxelSize(); }

std::string TIFFReader::GetVoxelUnit() const { return m_metadata.GetUnit(); }

std::vector<glm::dvec2> TIFFReader::GetFloatDisplayRanges() const {
  const ProjectIO::DataType type = GetDataType();
  // Integer data gets an empty list here even when the metadata holds ranges.
  if (type != ProjectIO::FLOAT && type != ProjectIO::HALF_FLOAT) return {};
  return m_metadata.GetDisplayRanges();
}

std::string TIFFReader::GetWindowString() const {
  const std::vector<glm::dvec2>& ranges = m_metadata.GetDisplayRanges();
  if (ranges.empty()) return "";
  const double largest = DisplayWindow::FullRange(GetDataType());
  const auto text = [&](const glm::dvec2& range) {
    return DisplayWindow::Text(std::clamp(range.x, 0.0, largest), std::clamp(range.y, 0.0, largest), largest);
  };
  // A single range holds for all channels, so it is written once instead of once for each.
  if (ranges.size() == 1) return text(ranges.front());
  std::string window;
  for (int k = 0; k < static_cast<int>(GetChannelsCount()); ++k) {
    // Ranges follow the stored channels, so the selection is looked through: {2, 0} writes the
    // range of channel 2, then that of channel 0. A channel beyond the list takes the first range.
    const size_t channel = static_cast<size_t>(m_includedChannels.empty() ? k : m_includedChannels[k]);
    if (!window.empty()) window += ' ';
    window += text(channel < ranges.size() ? ranges[channel] : ranges.front());
  }
  return window;
}

int TIFFReader::GetStoredChannels() const {
  // Channels are either pages or samples, not both: Parse refuses a mix or counts matching samples
  // as one page channel.
  return m_metadata.GetPageChannels() > 1 ? m_metadata.GetPageChannels() : m_description.samples;
}

ProjectIO::SampleMapping TIFFReader::GetStoredSampleMapping() const {
  // GetDataType names an unsigned type for signed integers too, so the sign has to be passed on
  // separately.
  return SignedSampleMapping(GetDataType(), m_description.sampleFormat == 2);
}

ProjectIO::DataType TIFFReader::GetDataType() const {
  const bool floating = m_description.sampleFormat == 3;
  switch (m_description.bitsPerSample) {
    case 16: return floating ? ProjectIO::HALF_FLOAT : ProjectIO::UINT16;
    case 32: return floating ? ProjectIO::FLOAT : ProjectIO::UINT32;
    case 64: return ProjectIO::FLOAT;  // doubles, stored as floats
    default: return ProjectIO::UINT8;
  }
}

ProjectIO::Channels TIFFReader::GetChannelsCount() const {
  // An empty selection means all stored channels.
  const size_t count = m_includedChannels.empty() ? GetStoredChannels() : m_includedChannels.size();
  return static_cast<ProjectIO::Channels>(count);
}

// At most four channels, each within the stored ones. Order is kept and a channel may come twice;
// an empty list selects all again. A selection that does not fit leaves the earlier one in place.
void TIFFReader::SetIncludedChannels(const std::vector<int>& channels) {
  bool valid = channels.size() <= 4;
  for (int channel : channels) valid = valid && channel >= 0 && channel < GetStoredChannels();
  VQASSERT(valid, "The channel selection does not fit the %d channels of the TIFF file",
           GetStoredChannels());
  if (valid) m_includedChannels = channels;
}

// Takes exactly one z at full width and height, within the existing planes and frames.
bool TIFFReader::IsPlane(glm::ivec3 offset, glm::ivec3 size, int frame) const {
  const glm::ivec3 volume = GetSize();
  return offset.x == 0 && offset.y == 0 && size.x == volume.x && size.y == volume.y &&
         size.z == 1 && offset.z >= 0 && offset.z < volume.z && frame >= 0 &&
         frame < GetFrameCount();
}

// With four frames per file, frame 6 is time 2 of file 1. When files are planes, z picks the file
// and the page is that of plane 0 at time 0. The divisor is at least 1, as the metadata does not
// keep a smaller size.
TIFFReader::PagePlace TIFFReader::Locate(int z, int frame, int channel) const {
  const int framesPerFile = m_metadata.GetFrames();
  const int fileIndex = m_eachFileAFrame ? frame / framesPerFile : z;
  const int time = m_eachFileAFrame ? frame % framesPerFile : 0;
  const int plane = m_eachFileAFrame ? z : 0;
  return {fileIndex, m_metadata.PageOf(channel, plane, time)};
}

// The reference holds until the same thread asks for another file, which closes this one. The lock
// covers only the table lookup; the handle itself is used by its own thread alone.
TIFFFile& TIFFReader::ThreadFile(int index) {
  Handle* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_handlesMutex);
    handle = &m_handles[std::this_thread::get_id()];  // elements stay where they are
  }
  // The null test matters when an earlier open threw: the handle then still carries the old index
  // but has no file.
  if (handle->file != index || !handle->tiff) {
    handle->tiff.reset();  // one file open per thread
    handle->tiff = std::make_unique<TIFFFile>(m_files[index]);
    handle->file = index;
  }
  return *handle->tiff;
}

TIFFFile& TIFFReader::OpenPage(const PagePlace& place, TIFFFile::Layout& layout) {
  const std::string& path = m_files[place.file];
  const std::string page = path + ": page " + std::to_string(place.page);
  const uint64_t offset = PageOffset(place.file, place.page);
  TIFFFile& file = ThreadFile(place.file);
  // The offset comes from the shared cache, while the seek moves only this thread's handle, so
  // threads can read different pages of one file at once.
  if (offset == 0 || !file.GoToPage(place.page, offset)) {
    throw std::runtime_error(page + " is missing (the file is truncated or has fewer pages than " +
                             m_files.front() + ")");
  }
  layout = file.CurrentLayout();
  // Opening looked only at first pages, so a later page of another layout is caught here, before
  // its bytes are copied as if they matched.
  if (!SameSamples(layout, m_description) ||
      (!SameSize(layout, m_description) && !m_oddPlanesAllowed)) {
    throw std::runtime_error(page + " has " + LayoutText(layout) + ", unlike the first page of " +
                             m_files.front());
  }
  return file;
}

Raster TIFFReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const bool plane = IsPlane(offset, size, frame);
  VQASSERT(plane, "Only whole planes of existing frames can be read from TIFF files");
  // A request that is no whole plane gets an invalid raster, whereas a page that cannot be read
  // throws.
  if (!plane) return Raster();
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount()), size);
  if (!result.Valid()) return result;
  // With one page channel, a single page holds all samples and the selection picks among them.
  if (m_metadata.GetPageChannels() == 1) {
    ReadPage(Locate(offset.z, frame, 0), m_includedChannels, 0, result);
  } else {
    // One page per channel, each of one sample.
    for (int k = 0; k < static_cast<int>(GetChannelsCount()); ++k) {
      const int channel = m_includedChannels.empty() ? k : m_includedChannels[k];
      // k is the raster's channel and channel the file's: a selection of {2, 0} reads the page of
      // channel 2 into raster channel 0. The empty list takes the page's only sample.
      ReadPage(Locate(offset.z, frame, channel), {}, k, result);
    }
  }
  // Done once, after the last channel is in place, because it is called on the whole raster.
  if (m_description.sampleFormat == 2) result.FixSigned();
  return result;
}

void TIFFReader::ReadPage(const PagePlace& place, const std::vector<int>& samples,
                          int firstChannel, Raster& plane) {
  std::vector<uint8_t> pixels;
  // Images behind a single header have no page entries to seek to; they are found from the start
  // of the first and the image's index, with the layout of the first page.
  if (m_imagesBehindHeaderStart != 0) {
    const TIFFFile::Layout layout = DescribedLayout();
    if (!ThreadFile(place.file).ReadImageBehindHeader(layout, m_imagesBehindHeaderStart, place.page, pixels)) {
      throw std::runtime_error(m_files[place.file] + ": image " + std::to_string(place.page) +
                               " behind the page header cannot be read (the file is truncated or damaged)");
    }
    CopySamples(pixels, layout, samples, firstChannel, plane);
    return;
  }
  TIFFFile::Layout layout;
  // OpenPage fills the layout with that of this very page, which may differ in size from the
  // first; CopySamples then crops or pads it.
  TIFFFile& file = OpenPage(place, layout);
  if (!file.DecodePage(layout, pixels)) {
    throw std::runtime_error(m_files[place.file] + ": page " + std::to_string(place.page) +
                             " cannot be decoded (the file is truncated or damaged)");
  }
  CopySamples(pixels, layout, samples, firstChannel, plane);
}

// Hands rows on as they are decoded, without a raster between. False means that no row was sent
// and the plane has to be read with ReadBlock.
bool TIFFReader::ReadPlaneRows(int z, int frame, const RowSink& sink) {
  const glm::ivec3 volume = GetSize();
  // The sink gets the bytes as the file stores them, so whatever needs a change on the way is
  // turned down: a channel selection, signed samples, doubles, channels on separate pages and
  // images behind one header.
  if (!IsPlane(glm::ivec3(0, 0, z), glm::ivec3(volume.x, volume.y, 1), frame) ||
      !m_includedChannels.empty() || m_description.sampleFormat == 2 ||
      IsDoubleLayout(m_description.bitsPerSample, m_description.sampleFormat) ||
      m_metadata.GetPageChannels() != 1 || m_imagesBehindHeaderStart != 0) {
    return false;
  }
  const PagePlace place = Locate(z, frame, 0);
  TIFFFile::Layout layout;
  TIFFFile& file = OpenPage(place, layout);
  // A page of odd size would need cropping or padding, which is not done here.
  if (!SameSize(layout, m_description) || !file.HasInterleavedStrips(layout)) return false;
  if (!file.DecodeRows(layout, [&sink](uint32_t y, const uint8_t* row) {
        sink(static_cast<int>(y), row);
      })) {
    // Thrown rather than returned as false, since the sink may already have received some rows.
    throw std::runtime_error(m_files[place.file] + ": page " + std::to_string(place.page) +
                             " cannot be decoded (the file is truncated or damaged)");
  }
  return true;
}
