/*
 * Keeps one libtiff handle on a current page and describes or decodes that page, while a second,
 * raw reading of the directories finds how far into the file the pages reach. PageOffsets walks
 * the chain and leaves behind what ChainComplete and TruncationRefusal report; GoToPage then
 * selects the page that the layout, tag, size and decoding methods work on. Pages are decoded
 * whole through ScatterBlock or row by row from a kept strip buffer, and images stored behind a
 * single header are read straight from the file. DecodePage checks the claimed sizes before it
 * allocates.
 */
#include "foundation/voxels/readers/tiff/tifffile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/imagebounds.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// libtiff's per-handle message hooks: its errors and warnings become engine
// log information naming the file. They are the details behind the reader's
// own one-line reports (a file that cannot be read, a page that cannot be
// decoded), so that a damaged file is not a screenful of warnings.
int ForwardMessage(TIFF*, void* path, const char* module, const char* format, va_list args) {
  char message[512];
  // A message longer than 511 characters is cut there; vsnprintf still ends it with a zero.
  std::vsnprintf(message, sizeof message, format, args);
  Log(0, "TIFF %s: %s: %s", static_cast<const std::string*>(path)->c_str(), module ? module : "",
      message);
  // A nonzero return tells libtiff that the message is dealt with, so it does not go on to the
  // process-wide handler as well.
  return 1;
}

// T has to be the exact type libtiff stores for the tag, uint16_t for samples per pixel but
// uint32_t for the width: the pointer passes through variable arguments, where the compiler cannot
// check it, and a wrong size would write past `value` or fill only part of it.
template <typename T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value = fallback;
  return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

// An unsigned value of `bytes` bytes stored in the file's byte order.
uint64_t Word(const uint8_t* raw, size_t bytes, bool bigEndian) {
  uint64_t value = 0;
  for (size_t b = 0; b < bytes; ++b) {
    // The bytes 00 2A give 42 in a big-endian file, where the first byte is shifted by 8, and
    // 0x2A00 in a little-endian one, where the second is.
    value |= uint64_t(raw[b]) << (8 * (bigEndian ? bytes - 1 - b : b));
  }
  return value;
}

// Bytes of one value of a TIFF field type; 0 for a type not known, whose
// values are then not counted.
int64_t TypeBytes(uint64_t type) {
  switch (type) {
    case TIFF_BYTE: case TIFF_ASCII: case TIFF_SBYTE: case TIFF_UNDEFINED: return 1;
    case TIFF_SHORT: case TIFF_SSHORT: return 2;
    case TIFF_LONG: case TIFF_SLONG: case TIFF_FLOAT: case TIFF_IFD: return 4;
    case TIFF_RATIONAL: case TIFF_SRATIONAL: case TIFF_DOUBLE: case TIFF_LONG8:
    case TIFF_SLONG8: case TIFF_IFD8: return 8;
    default: return 0;
  }
}

// One strip or tile: where it lies in the page and which samples it holds.
struct Block {
  uint32_t x, y, width, height;  // width and height as stored (tiles may overhang)
  // For a planar page firstSample is the plane and samples is 1; for an interleaved page they are
  // 0 and the page's own sample count.
  int firstSample, samples;
};

}  // namespace

bool TIFFFile::Layout::Supported() const {
  // A sample count of 0 is also how CurrentLayout marks colour that is not read, and what a
  // default Layout holds, so both fail here.
  if (samples < 1 || samples > 4 || depth != 1) return false;
  switch (sampleFormat) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_INT: return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 32;
    case SAMPLEFORMAT_IEEEFP: return bitsPerSample == 16 || bitsPerSample == 32 || bitsPerSample == 64;
    default: return false;
  }
}

TIFFFile::TIFFFile(const std::string& path) : m_path(path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // The handle keeps this pointer and uses it for every later message, so m_path must neither move
  // nor die before TIFFClose. The deleted copy operations and the destructor, whose body runs
  // before the members are destroyed, see to that.
  TIFFOpenOptionsSetErrorHandlerExtR(options, ForwardMessage, &m_path);
  TIFFOpenOptionsSetWarningHandlerExtR(options, ForwardMessage, &m_path);
  // "m": strips are read with read(), not through a mapping of the file,
  // whose touched pages would count in the process's memory and fault once
  // per handle.
  m_tiff = TIFFOpenExt(path.c_str(), "rm", options);
  TIFFOpenOptionsFree(options);
  if (m_tiff) m_page = 0;  // opening reads the first directory
}

TIFFFile::~TIFFFile() {
  if (m_tiff) TIFFClose(m_tiff);
}

std::vector<uint64_t> TIFFFile::PageOffsets() {
  std::vector<uint64_t> offsets;
  m_promisedEnd = 0;
  if (!m_tiff || !TIFFSetDirectory(m_tiff, 0)) return offsets;
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile(m_path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  RawDirectory raw;
  do {
    // Each turn records the directory that is current, the first one having been loaded by
    // TIFFSetDirectory. A valid file therefore gives at least one offset, and the index of an
    // offset is its page number.
    offsets.push_back(TIFFCurrentDirOffset(m_tiff));
    raw = ReadRawDirectory(file, offsets.back());
    // This has to come before the TIFFReadDirectory in the loop condition, which replaces the
    // directory that CurrentBlocksEnd asks about.
    m_promisedEnd = std::max({m_promisedEnd, raw.end, CurrentBlocksEnd()});
  } while (offsets.size() < uint64_t(std::numeric_limits<int>::max()) && TIFFReadDirectory(m_tiff));
  // libtiff's view and the file's own next offset must both say that the chain ends here. An
  // offset that libtiff could not follow may be forgotten by it but is still in raw.next. Both
  // refer to the last directory walked, so this must precede the return to page 0.
  m_chainComplete = TIFFLastDirectory(m_tiff) != 0 && raw.next == 0;
  // The directory that could not be reached counts towards the promised end too; otherwise a file
  // cut off just before it would look complete.
  if (raw.next != 0) m_promisedEnd = std::max(m_promisedEnd, ReadRawDirectory(file, raw.next).end);
  // With -1 the next GoToPage cannot rely on the handle's position and jumps by offset instead.
  m_page = TIFFSetDirectory(m_tiff, 0) ? 0 : -1;
  return offsets;
}

// Compares the file's present size with the end gathered by PageOffsets. Before that call the
// promised end is still 0.
std::string TIFFFile::TruncationRefusal() const {
  return TruncationOf(NQ::Storage::Current().Stat(m_path).size, m_promisedEnd);
}

uint64_t TIFFFile::CurrentBlocksBytes() const {
  uint64_t bytes = 0;
  const uint32_t blocks = TIFFNumberOfStrips(m_tiff);
  for (uint32_t block = 0; block < blocks; ++block) {
    bytes = ClaimedEnd(bytes, TIFFGetStrileByteCount(m_tiff, block));
  }
  return bytes;
}

uint64_t TIFFFile::CurrentBlocksEnd() const {
  uint64_t end = 0;
  const uint32_t blocks = TIFFNumberOfStrips(m_tiff);
  for (uint32_t block = 0; block < blocks; ++block) {
    end = std::max(end, ClaimedEnd(TIFFGetStrileOffset(m_tiff, block),
                                   TIFFGetStrileByteCount(m_tiff, block)));
  }
  return end;
}

TIFFFile::RawDirectory TIFFFile::ReadRawDirectory(const NQ::FileHandle& file,
                                                  uint64_t offset) const {
  const bool big = TIFFIsBigTIFF(m_tiff) != 0;
  const bool bigEndian = TIFFIsBigEndian(m_tiff) != 0;
  // A classic entry is tag 2, type 2, count 4 and value 4 bytes, 12 in all; in BigTIFF the count
  // and the value take 8 each, which makes 20. Offsets have the size of the value word.
  const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, wordBytes = big ? 8 : 4;
  RawDirectory directory;
  // The end is raised before each read, not after it, so that a directory cut off by the end of
  // the file still reports how far it should have reached.
  directory.end = ClaimedEnd(offset, countBytes);
  std::vector<uint8_t> bytes(countBytes);
  file.Seek(offset);
  if (!file.Valid() || !file.Read(reinterpret_cast<char*>(bytes.data()), countBytes)) return directory;
  const uint64_t entries = Word(bytes.data(), countBytes, bigEndian);
  // The table is read together with the next offset behind it: 10 classic entries take 10 * 12 + 4
  // = 124 bytes, with the offset at byte 120.
  const uint64_t tableBytes = ClaimedEnd(ClaimedBytes({int64_t(entries), int64_t(entryBytes)}), wordBytes);
  directory.end = ClaimedEnd(directory.end, tableBytes);
  // A classic directory holds at most 65535 entries; a larger count of a
  // BigTIFF one is no directory this file holds.
  if (entries > 0xFFFF) return directory;
  bytes.resize(tableBytes);
  if (!file.Read(reinterpret_cast<char*>(bytes.data()), tableBytes)) return directory;
  for (uint64_t e = 0; e < entries; ++e) {
    const uint8_t* entry = bytes.data() + e * entryBytes;
    const uint64_t type = Word(entry + 2, 2, bigEndian);
    const uint64_t count = Word(entry + 4, wordBytes, bigEndian);
    // The count is capped so that the cast to a signed number cannot turn negative. A type that
    // TypeBytes does not know contributes 0 bytes and so never moves the end.
    const uint64_t valueBytes = ClaimedBytes({int64_t(std::min<uint64_t>(count, INT64_MAX)),
                                              TypeBytes(type)});
    // Values that fit the word are stored in the entry itself; for larger ones the word is an
    // offset. In a classic file two SHORTs (4 bytes) are inline, three (6 bytes) lie elsewhere.
    if (valueBytes > wordBytes) {
      const uint64_t at = Word(entry + 4 + wordBytes, wordBytes, bigEndian);
      directory.end = std::max(directory.end, ClaimedEnd(at, valueBytes));
    }
  }
  // Only a directory whose whole table was read gets here. The early returns leave next at 0, so a
  // caller must look at end as well to notice a directory cut short.
  directory.next = Word(bytes.data() + entries * entryBytes, wordBytes, bigEndian);
  return directory;
}

bool TIFFFile::GoToPage(int page, uint64_t offset) {
  if (!m_tiff) return false;
  // From page 2 to page 5 this reads three directories. If one cannot be read, m_page stays at the
  // last page reached and the jump below is tried.
  if (m_page >= 0 && m_page < page) {
    while (m_page < page && TIFFReadDirectory(m_tiff)) ++m_page;
    if (m_page == page && TIFFCurrentDirOffset(m_tiff) == offset) return true;
  }
  // The offset is compared as well as the number, so that a page number alone is never taken as
  // proof that the right directory is loaded.
  if (m_page != page || TIFFCurrentDirOffset(m_tiff) != offset) {
    // Set before the jump, because a failed one leaves the handle on no known page; the next call
    // then has to jump again.
    m_page = -1;
    if (TIFFSetSubDirectory(m_tiff, offset) != 1) return false;
  }
  m_page = page;
  return true;
}

TIFFFile::Layout TIFFFile::CurrentLayout() {
  Layout layout;
  // The default layout has no samples, so Supported() refuses it and a caller needs no separate
  // test for an unopened file.
  if (!m_tiff) return layout;
  layout.width = Field<uint32_t>(m_tiff, TIFFTAG_IMAGEWIDTH, 0);
  layout.height = Field<uint32_t>(m_tiff, TIFFTAG_IMAGELENGTH, 0);
  layout.samples = Field<uint16_t>(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  layout.bitsPerSample = Field<uint16_t>(m_tiff, TIFFTAG_BITSPERSAMPLE, 1);
  layout.sampleFormat = Field<uint16_t>(m_tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  // With a single sample both arrangements store the same bytes, yet the flag still follows the
  // tag; ImagesBehindHeaderRefusal therefore looks at the sample count too.
  layout.planar = Field<uint16_t>(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ==
                  PLANARCONFIG_SEPARATE;
  layout.depth = Field<uint32_t>(m_tiff, TIFFTAG_IMAGEDEPTH, 1);
  const bool jpeg = Field<uint16_t>(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_JPEG;
  if (Field<uint16_t>(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == PHOTOMETRIC_YCBCR) {
    // The JPEG codec converts to RGB for us; other subsampled colour is not
    // read, so the layout is marked unsupported.
    if (jpeg) TIFFSetField(m_tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    else layout.samples = 0;
  }
  return layout;
}

std::string TIFFFile::CodecRefusal() const {
  const uint16_t scheme = Field<uint16_t>(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (TIFFIsCODECConfigured(scheme)) return "";
  return "its compression scheme " + std::to_string(scheme) + " cannot be decoded";
}

TIFFMetadata::Tags TIFFFile::CurrentTags() const {
  TIFFMetadata::Tags tags;
  if (!m_tiff) return tags;
  const char* text = nullptr;
  if (TIFFGetField(m_tiff, TIFFTAG_IMAGEDESCRIPTION, &text) == 1 && text) tags.description = text;
  float x = 0.0f, y = 0.0f;
  // The resolution is taken only when both tags are present; one alone leaves both fields of
  // `tags` as they were.
  if (TIFFGetField(m_tiff, TIFFTAG_XRESOLUTION, &x) == 1 &&
      TIFFGetField(m_tiff, TIFFTAG_YRESOLUTION, &y) == 1) {
    tags.xResolution = x;
    tags.yResolution = y;
  }
  tags.resolutionUnit = Field<uint16_t>(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  ReadImageJTags(tags);
  return tags;
}

// libtiff keeps tags it does not know as counted arrays of their stored
// type; only the types ImageJ writes are taken.
void TIFFFile::ReadImageJTags(TIFFMetadata::Tags& tags) const {
  tags.bigEndian = TIFFIsBigEndian(m_tiff) != 0;
  const TIFFField* const data = TIFFFindField(m_tiff, kImageJMetadataTag, TIFF_ANY);
  const TIFFField* const counts = TIFFFindField(m_tiff, kImageJByteCountsTag, TIFF_ANY);
  // The stored type is checked first because TIFFGetField hands back an untyped array. Byte counts
  // stored as SHORT but read through a uint32_t pointer would run to twice their length.
  if (data == nullptr || counts == nullptr || TIFFFieldDataType(counts) != TIFF_LONG) return;
  const TIFFDataType dataType = TIFFFieldDataType(data);
  if (dataType != TIFF_BYTE && dataType != TIFF_UNDEFINED) return;
  uint32_t dataCount = 0, countCount = 0;
  const uint8_t* bytes = nullptr;
  const uint32_t* words = nullptr;
  if (TIFFGetField(m_tiff, kImageJMetadataTag, &dataCount, &bytes) != 1 || bytes == nullptr ||
      TIFFGetField(m_tiff, kImageJByteCountsTag, &countCount, &words) != 1 || words == nullptr)
    return;
  // The arrays belong to libtiff and last only as long as the current directory, so their contents
  // are copied out here.
  tags.imageJMetadata.assign(bytes, bytes + dataCount);
  tags.imageJByteCounts.assign(words, words + countCount);
}

namespace {

// Copies the stored samples of `block` (from `buffer`, laid out block row by
// block row) into their places among the page's interleaved pixels.
void ScatterBlock(const TIFFFile::Layout& layout, const Block& block, const uint8_t* buffer,
                  uint8_t* pixels) {
  const uint64_t sampleBytes = layout.SampleBytes();
  const uint64_t pixelBytes = sampleBytes * layout.samples;
  const uint64_t blockPixelBytes = sampleBytes * block.samples;
  // Tiles at the right and bottom edges overhang the page. With a page 100 wide and tiles of 64,
  // the tile at x = 64 keeps min(64, 100 - 64) = 36 columns.
  const uint32_t rows = std::min(block.height, layout.height - block.y);
  const uint32_t columns = std::min(block.width, layout.width - block.x);
  for (uint32_t r = 0; r < rows; ++r) {
    // The step between input rows is the stored block width, overhang included, not the clipped
    // number of columns; using the latter would shear every edge tile.
    const uint8_t* in = buffer + uint64_t(r) * block.width * blockPixelBytes;
    uint8_t* out = pixels + (uint64_t(block.y + r) * layout.width + block.x) * pixelBytes +
                   block.firstSample * sampleBytes;
    // The block holds whole pixels, so a row is copied in one piece. A planar page with one sample
    // also comes this way.
    if (block.samples == layout.samples) {
      std::copy_n(in, columns * pixelBytes, out);
      continue;
    }
    // One plane's samples go into every pixel at their own place. With three 16-bit samples, plane
    // 1 starts at byte 2 of the row and steps by 6: bytes 2, 8, 14.
    for (uint32_t c = 0; c < columns; ++c) {
      std::copy_n(in + c * blockPixelBytes, blockPixelBytes, out + c * pixelBytes);
    }
  }
}

// The largest decoded-to-stored ratio of a TIFF compression scheme.
uint64_t MaxRatio(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return ImageBounds::kRatioRaw;
    case COMPRESSION_PACKBITS: return ImageBounds::kRatioPackBits;
    case COMPRESSION_LZW: return ImageBounds::kRatioLZW;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return ImageBounds::kRatioDeflate;
    // Schemes without a listed ratio, JPEG among them, are not held to one.
    default: return ImageBounds::kRatioUnbounded;
  }
}

}  // namespace

std::string TIFFFile::SizeRefusal(const Layout& layout, uint64_t blockBytes) const {
  // The products saturate, so that huge claimed dimensions cannot wrap round to a small page that
  // would pass the check.
  const uint64_t pageBytes = ImageBounds::SaturatingProduct(
      ImageBounds::SaturatingProduct(layout.width, layout.height),
      uint64_t(layout.samples) * layout.SampleBytes());
  // The page decodes from its strips or tiles only: what they hold in the
  // file bounds it, not the whole file (whose other pages or padding
  // would let a page claim far more than it stores).
  const uint64_t fileBytes = std::min(NQ::Storage::Current().Stat(m_path).size, CurrentBlocksBytes());
  const uint64_t ratio = MaxRatio(Field<uint16_t>(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
  std::string reason;
  // The block is tested apart from the page because a tile can be far larger than the page it
  // belongs to: a page of 10 x 10 pixels may claim tiles of 4096 x 4096, and DecodePage allocates
  // a buffer for a whole tile.
  if (ImageBounds::Plausible(pageBytes, fileBytes, ratio, reason) &&
      ImageBounds::Plausible(blockBytes, fileBytes, ratio, reason)) {
    return "";
  }
  return "a page of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
         " pixels is refused (its strips or tiles hold " + std::to_string(fileBytes) + " bytes): " + reason;
}

bool TIFFFile::SizesPlausible(const Layout& layout, uint64_t blockBytes) const {
  const std::string refusal = SizeRefusal(layout, blockBytes);
  if (refusal.empty()) return true;
  LOG_WARNING("TIFF %s: %s", m_path.c_str(), refusal.c_str());
  return false;
}

bool TIFFFile::DecodePage(const Layout& layout, std::vector<uint8_t>& pixels) {
  const bool tiled = TIFFIsTiled(m_tiff);
  uint32_t blockWidth = layout.width, blockHeight = layout.height;
  if (tiled) {
    blockWidth = Field<uint32_t>(m_tiff, TIFFTAG_TILEWIDTH, 0);
    blockHeight = Field<uint32_t>(m_tiff, TIFFTAG_TILELENGTH, 0);
  } else {
    // A file without this tag gets libtiff's default, the largest 32-bit number, meaning one strip
    // for the whole page; the cap turns that into the page height.
    blockHeight = std::min(Field<uint32_t>(m_tiff, TIFFTAG_ROWSPERSTRIP, layout.height), layout.height);
  }
  // A zero step would keep the loops below from ever advancing. A strip page without width or
  // height ends here as well.
  if (blockWidth == 0 || blockHeight == 0) {
    LOG_WARNING("TIFF %s has strips or tiles without pixels", m_path.c_str());
    return false;
  }
  // Three planar samples take three passes over the page with one sample each; interleaved ones
  // take a single pass with all three.
  const int planes = layout.planar ? layout.samples : 1;
  const int blockSamples = layout.planar ? 1 : layout.samples;
  const uint64_t blockBytes = uint64_t(blockWidth) * blockHeight * blockSamples * layout.SampleBytes();
  // Must stay ahead of both allocations below, whose sizes come straight from the file's tags.
  if (!SizesPlausible(layout, blockBytes)) return false;
  try {
    pixels.assign(uint64_t(layout.width) * layout.height * layout.samples * layout.SampleBytes(), 0);
    std::vector<uint8_t> buffer(blockBytes);
    for (int plane = 0; plane < planes; ++plane) {
      for (uint32_t y = 0; y < layout.height; y += blockHeight) {
        for (uint32_t x = 0; x < layout.width; x += blockWidth) {
          const uint16_t sample = static_cast<uint16_t>(plane);
          // A strip spans the page, so for strips the x loop runs once. The last strip may have
          // fewer rows than the buffer has room for; libtiff then decodes only what the strip
          // holds, and ScatterBlock clips to the page.
          const tmsize_t read =
              tiled ? TIFFReadEncodedTile(m_tiff, TIFFComputeTile(m_tiff, x, y, 0, sample),
                                          buffer.data(), tmsize_t(blockBytes))
                    : TIFFReadEncodedStrip(m_tiff, TIFFComputeStrip(m_tiff, y, sample),
                                           buffer.data(), tmsize_t(blockBytes));
          if (read < 0) {
            LOG_WARNING("TIFF %s: can not decode the %s at (%u, %u)", m_path.c_str(),
                        tiled ? "tile" : "strip", x, y);
            // `pixels` then holds the blocks decoded so far and zeros elsewhere, so a caller must
            // not use it after false.
            return false;
          }
          ScatterBlock(layout, Block{x, y, blockWidth, blockHeight, plane, blockSamples},
                       buffer.data(), pixels.data());
        }
      }
    }
  } catch (const std::bad_alloc&) {
    LOG_WARNING("TIFF %s: a page of %u x %u pixels does not fit in memory", m_path.c_str(),
                layout.width, layout.height);
    return false;
  }
  return true;
}

bool TIFFFile::HasInterleavedStrips(const Layout& layout) {
  return m_tiff && !layout.planar && !TIFFIsTiled(m_tiff);
}

bool TIFFFile::DecodeRows(const Layout& layout, const RowSink& row) {
  const uint32_t rowsPerStrip =
      std::min(Field<uint32_t>(m_tiff, TIFFTAG_ROWSPERSTRIP, layout.height), layout.height);
  if (rowsPerStrip == 0) {
    LOG_WARNING("TIFF %s has strips without pixels", m_path.c_str());
    return false;
  }
  const uint64_t rowBytes = uint64_t(layout.width) * layout.samples * layout.SampleBytes();
  try {
    // The buffer only grows, so pages of the same size allocate once. It can be longer than the
    // present page needs, which is why the code below goes by `wanted` and not by its size.
    if (m_strip.size() < rowBytes * rowsPerStrip) m_strip.resize(rowBytes * rowsPerStrip);
  } catch (const std::bad_alloc&) {
    LOG_WARNING("TIFF %s: a strip of %u rows does not fit in memory", m_path.c_str(), rowsPerStrip);
    return false;
  }
  for (uint32_t y = 0; y < layout.height; y += rowsPerStrip) {
    // With 100 rows in strips of 32, the strips start at 0, 32, 64 and 96, and the last has 4
    // rows.
    const uint32_t rows = std::min(rowsPerStrip, layout.height - y);
    const uint64_t wanted = rowBytes * rows;
    const tmsize_t read = TIFFReadEncodedStrip(m_tiff, TIFFComputeStrip(m_tiff, y, 0), m_strip.data(),
                                               tmsize_t(wanted));
    if (read < 0) {
      LOG_WARNING("TIFF %s: can not decode the strip at (0, %u)", m_path.c_str(), y);
      return false;
    }
    // A short strip leaves its missing pixels zero, not the last page's.
    std::fill(m_strip.begin() + read, m_strip.begin() + wanted, uint8_t{0});
    // The pointer leads into m_strip, which the next strip overwrites; a sink that needs the row
    // later has to copy it.
    for (uint32_t r = 0; r < rows; ++r) row(y + r, m_strip.data() + r * rowBytes);
  }
  return true;
}

std::string TIFFFile::ImagesBehindHeaderRefusal(const Layout& layout, int images, uint64_t& firstByte) const {
  // The later images have no directory of their own, so their places can only be computed, which
  // takes raw samples in one unbroken run. One planar sample is the same as an interleaved one and
  // is let through.
  if (Field<uint16_t>(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) != COMPRESSION_NONE || TIFFIsTiled(m_tiff) ||
      (layout.planar && layout.samples > 1)) {
    return "its images follow a single page header, which is read only for uncompressed pages in strips";
  }
  const uint64_t imageBytes = uint64_t(layout.width) * layout.height * layout.samples * layout.SampleBytes();
  const uint32_t strips = TIFFNumberOfStrips(m_tiff);
  // Written before the remaining checks, so the caller may use it only when the returned text is
  // empty.
  firstByte = strips > 0 ? TIFFGetStrileOffset(m_tiff, 0) : 0;
  uint64_t next = firstByte;
  for (uint32_t strip = 0; strip < strips; ++strip) {
    // Strips at 8 and 1008 of 1000 bytes each follow on: 8 + 1000 = 1008. A gap would mean that
    // the images behind could not be found by counting either.
    if (TIFFGetStrileOffset(m_tiff, strip) != next) return "the strips of its first image do not follow each other";
    next += TIFFGetStrileByteCount(m_tiff, strip);
  }
  // Padding or a missing row in the first image would shift all those after it, so the sum must
  // match exactly.
  if (strips == 0 || next - firstByte != imageBytes) return "its first image's strips do not hold one image";
  // Saturated, so that a header claiming images beyond 64 bits of bytes
  // ends past any file rather than wrapping round to a small end.
  const uint64_t span = ImageBounds::SaturatingProduct(imageBytes, uint64_t(images));
  const uint64_t end = span > std::numeric_limits<uint64_t>::max() - firstByte ? span : span + firstByte;
  const uint64_t size = NQ::Storage::Current().Stat(m_path).size;
  if (end > size) {
    return "the file is truncated: it ends at byte " + std::to_string(size) + "; the header promises " +
           std::to_string(end);
  }
  return "";
}

bool TIFFFile::ReadImageBehindHeader(const Layout& layout, uint64_t firstByte, int image,
                                     std::vector<uint8_t>& pixels) const {
  const uint64_t imageBytes = uint64_t(layout.width) * layout.height * layout.samples * layout.SampleBytes();
  // A handle of its own for each call leaves libtiff's position in the file alone.
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(m_path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  try {
    pixels.resize(imageBytes);
  } catch (const std::bad_alloc&) {
    LOG_WARNING("TIFF %s: no memory for an image of %llu bytes", m_path.c_str(),
                static_cast<unsigned long long>(imageBytes));
    return false;
  }
  // With a first byte of 8 and images of 2000 bytes, image 3 starts at 8 + 3 * 2000 = 6008. The
  // image number must lie within the count that ImagesBehindHeaderRefusal accepted, as it is not
  // checked again here.
  if (file.Valid()) file.Seek(firstByte + imageBytes * uint64_t(image));
  if (!file.Valid() || !file.Read(reinterpret_cast<char*>(pixels.data()), imageBytes)) {
    LOG_WARNING("TIFF %s: image %d behind the page header cannot be read", m_path.c_str(), image);
    return false;
  }
  // libtiff swaps samples when it decodes, but these bytes were read past it. 8-bit samples have
  // no byte order and stay as they are.
  if (TIFFIsByteSwapped(m_tiff) && layout.SampleBytes() == 2) {
    TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(pixels.data()), static_cast<tmsize_t>(imageBytes / 2));
  } else if (TIFFIsByteSwapped(m_tiff) && layout.SampleBytes() == 4) {
    TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(pixels.data()), static_cast<tmsize_t>(imageBytes / 4));
  }
  return true;
}
