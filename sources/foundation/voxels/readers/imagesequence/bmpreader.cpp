/*
 * Presents a sequence of bitmap files as 8-bit single-channel planes for ImageSequenceReader.
 * DescribeFile and DecodePlane each decode the file anew through BMPImage and share no state;
 * ReadBMP turns its exceptions into text that becomes the description's problem or a logged
 * warning. CutShort works apart from them, comparing the length that the header promises with the
 * real one from the first 34 bytes alone.
 */
#include "foundation/voxels/readers/imagesequence/bmpreader.h"

#include <algorithm>
#include <exception>
#include <string>

#include "foundation/voxels/readers/imagesequence/bmpimage.h"
#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Reads a file; "" when it was read, else why not.
std::string ReadBMP(const std::string& path, BMPImage& image) {
  try {
    image.ReadFromFile(path);
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

ImageSequenceReader::FileDescription Unopened() {
  ImageSequenceReader::FileDescription description;
  description.channels = static_cast<ProjectIO::Channels>(-1);
  description.voxelDimensions = glm::vec3(0.0f);
  return description;
}

}  // namespace

BMPReader::BMPReader()
    : ImageSequenceReader({"BMP", "Only whole planes can be read from a sequence of BMPs", "size"},
                          Unopened()) {}

// An uncompressed file's rows (padded to four bytes) follow its pixel
// offset; a compressed one promises the file size its header gives.
std::string BMPReader::CutShort(const std::string& path) const {
  const NQ::FileHandle file = OpenForCheck(path);
  constexpr size_t kHeaderBytes = 34;  // the file header and the core of the picture's
  const std::vector<uint8_t> header = BytesAt(file, 0, kHeaderBytes);
  const bool bitmap = header.size() >= 2 && header[0] == 'B' && header[1] == 'M';
  if (!bitmap) return "";  // the image reader names what the file is not
  // The signature is there but the fields below are not all present, so the header itself is the
  // missing part.
  if (header.size() < kHeaderBytes) return TruncationOf(file.GetSize(), kHeaderBytes);
  const auto u32 = [&](size_t at) {
    return uint64_t(header[at]) | uint64_t(header[at + 1]) << 8 | uint64_t(header[at + 2]) << 16 |
           uint64_t(header[at + 3]) << 24;
  };
  const uint64_t fileSize = u32(2), pixelOffset = u32(10), compression = u32(30);
  // The cast through int32_t brings the sign back: 0xFFFFFFCE is a height of -50, a top-down
  // picture of 50 rows.
  const int64_t width = static_cast<int32_t>(u32(18));
  const int64_t height = static_cast<int32_t>(u32(22));
  const int64_t bits = header[28] | header[29] << 8;
  // The same padding to 32-bit words as in BMPImage::Decode; a negative width counts as 0.
  const uint64_t stride = ClaimedBytes({(std::max<int64_t>(width, 0) * bits + 31) / 32, 4});
  const uint64_t promised =
      compression == 0 || compression == 3
          ? ClaimedEnd(pixelOffset, ClaimedBytes({int64_t(std::min<uint64_t>(stride, INT64_MAX)),
                                                  height < 0 ? -height : height}))
          : fileSize;
  return TruncationOf(file.GetSize(), promised);
}

glm::ivec3 BMPReader::GetSize() const {
  // A size without width is reported as zero on all axes, so callers need not meet a half-empty
  // one.
  const glm::ivec3 size = ImageSequenceReader::GetSize();
  return size.x == 0 ? glm::ivec3(0) : size;
}

ImageSequenceReader::FileDescription BMPReader::DescribeFile(const std::string& path) const {
  BMPImage image;
  FileDescription description;
  // The whole picture is decoded, not just its header, so missing pixel rows show up here as a
  // problem too.
  description.problem = ReadBMP(path, image);
  if (!description.problem.empty()) return description;
  description.width = static_cast<uint32_t>(image.Width());
  description.height = static_cast<uint32_t>(image.Height());
  description.dataType = ProjectIO::UINT8;
  description.channels = ProjectIO::SingleChannel;
  const int xResolution = image.XPixelsPerMetre(), yResolution = image.YPixelsPerMetre();
  // Without a resolution on both axes the division below would be by zero; the description keeps
  // its default voxel size and unit.
  if (xResolution == 0 || yResolution == 0) return description;
  // The header counts pixels per metre and the voxel size is the inverse: 2835 gives about
  // 0.000353 m.
  const VoxelUnit unit = VoxelUnit::FromMetres(1.0 / xResolution, 1.0 / yResolution, 1.0f);
  description.voxelDimensions = unit.dimensions;
  description.voxelUnit = unit.unit;
  return description;
}

std::optional<ImageSequenceReader::FileDescription> BMPReader::DescribeHeader(
    const std::string& path) const {
  // Costs a full decode. The optional always holds a description, and a failure is told by its
  // problem.
  return DescribeFile(path);
}

Raster BMPReader::DecodePlane(const std::string& path, int plane) const {
  BMPImage image;
  const std::string problem = ReadBMP(path, image);
  if (!problem.empty()) {
    LOG_WARNING("BMP file %s: %s", path.c_str(), problem.c_str());
    return Raster();
  }
  Raster result = Raster::ConstructEmpty(Raster::R8, glm::ivec3(image.Width(), image.Height(), 1));
  if (!result.Valid()) return result;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = result.GetScanLinePtr(y);
    for (int x = 0; x < image.Width(); ++x) {
      const BMPImage::Pixel pixel = image.GetPixel(x, y);
      // Grey is the plain mean of the channels. The sum is made as an int and does not wrap: (200
      // + 100 + 50) / 3 = 116.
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
