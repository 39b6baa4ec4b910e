#include "foundation/meshset/materialtextureimages.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/vec2.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "taskmanager/assemblythreads.h"
#include "foundation/voxels/raster/picturebounds.h"
#include "foundation/voxels/readers/imagesequence/jpegreader.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// The lower-cased extension of the last path component, blanks and tabs at
// its end dropped; "" without a dot.
std::string TextureImageExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = last.substr(dot);
  while (!extension.empty() && (extension.back() == ' ' || extension.back() == '\t')) extension.pop_back();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool IsTextureImageIntegerType(Raster::DataType type) {
  const int sample = Raster::GetSampleSize(type);
  return type <= Raster::RGBA32 && (sample == 1 || sample == 2);
}

double ReadTextureSample(const uint8_t* at, int sampleSize) {
  if (sampleSize == 1) return *at / 255.0;
  uint16_t value = 0;
  std::memcpy(&value, at, 2);
  return value / 65535.0;
}

void WriteTextureSample(uint8_t* at, int sampleSize, double value) {
  if (sampleSize == 1) {
    *at = static_cast<uint8_t>(value * 255.0 + 0.5);
    return;
  }
  const uint16_t wide = static_cast<uint16_t>(value * 65535.0 + 0.5);
  std::memcpy(at, &wide, 2);
}

// One pixel's samples in another layout: grey replicated, a missing alpha
// opaque, samples rescaled to the sample size.
void ConvertTexturePixel(const uint8_t* from, int fromChannels, int fromSample, uint8_t* to, int toChannels,
                         int toSample) {
  for (int c = 0; c < toChannels; ++c) {
    const bool alpha = c == 3 || (toChannels == 2 && c == 1);
    const bool sourceAlpha = fromChannels == 4 || fromChannels == 2;
    int take = std::min(c, fromChannels - 1);
    if (alpha) take = sourceAlpha ? fromChannels - 1 : -1;
    if (!alpha && fromChannels == 2) take = 0;
    const double value = take < 0 ? 1.0 : ReadTextureSample(from + take * fromSample, fromSample);
    WriteTextureSample(to + c * toSample, toSample, value);
  }
}

// The reader of an image of this extension; none for another extension.
std::unique_ptr<ImageSequenceReader> TextureImageReaderFor(const std::string& extension) {
  if (extension == ".png") return std::make_unique<PNGReader>();
  if (extension == ".jpg" || extension == ".jpeg") return std::make_unique<JPEGReader>();
  return nullptr;
}

uint32_t BigEndianAt(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

// The width and height a PNG (IHDR) or JPEG (its first frame header)
// claims, read from the file's first bytes; (0, 0) when none is found
// there (the reader then says what is wrong).
glm::ivec2 ClaimedTextureImageSize(const std::string& path) {
  constexpr size_t kHeadBytes = 64 << 10;
  std::vector<uint8_t> head(kHeadBytes);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return glm::ivec2(0);
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  if (head.size() >= 24 && std::memcmp(head.data() + 12, "IHDR", 4) == 0) {
    return glm::ivec2(int(std::min<uint32_t>(BigEndianAt(&head[16], 4), INT32_MAX)),
                      int(std::min<uint32_t>(BigEndianAt(&head[20], 4), INT32_MAX)));
  }
  // JPEG segments from the start-of-image marker: a frame header (SOF0 to
  // SOF15 but for DHT, JPG and DAC) holds precision, height, width.
  for (size_t at = 2; at + 9 <= head.size() && head[at] == 0xFF;) {
    const uint8_t marker = head[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return glm::ivec2(int(BigEndianAt(&head[at + 7], 2)), int(BigEndianAt(&head[at + 5], 2)));
    }
    at += 2 + BigEndianAt(&head[at + 2], 2);
  }
  return glm::ivec2(0);
}

// The picture at `path` through `reader`; invalid when it does not open
// (the reader's error says why) or when it claims more pixels or memory
// than a texture may take (logged). Any thread: the reader is this call's.
Raster OpenAndReadTextureImage(ImageSequenceReader& reader, const std::string& path) {
  // Opening decodes the whole picture: its claimed size is judged first.
  const glm::ivec2 claimed = ClaimedTextureImageSize(path);
  std::string reason;
  constexpr uint64_t kLargestTexel = 8;  // RGBA, 16 bits a sample
  if (claimed.x > 0 && claimed.y > 0 && !PictureBounds::Allowed(claimed.x, claimed.y, kLargestTexel, reason)) {
    Log(1, "Image file %s is not used as a texture: %s", path.c_str(), reason.c_str());
    return {};
  }
  reader.OpenFiles({path});
  const glm::ivec3 size = reader.GetSize();
  if (size.x <= 0 || size.y <= 0) return {};
  return reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
}

}  // namespace

MaterialTextureImages::MaterialTextureImages(SurfaceMesh& mesh, ProjectIO::DBAccessor& db,
                                             const boost::filesystem::path& meshFolder)
    : m_mesh(mesh), m_db(db), m_meshFolder(meshFolder) {}

bool MaterialTextureImages::Load(const std::vector<std::string>& images) {
  // Readers for the entries before the first of another extension, which
  // ends the step once those before it are reported.
  std::vector<std::unique_ptr<ImageSequenceReader>> readers(images.size());
  size_t usable = images.size();
  for (size_t i = 0; i < images.size() && usable == images.size(); ++i) {
    if (images[i].empty()) continue;
    readers[i] = TextureImageReaderFor(TextureImageExtension(images[i]));
    if (!readers[i]) usable = i;
  }
  // Opening a picture decodes it once to check it, reading it decodes it
  // again: the entries are opened and read several at once.
  std::vector<Raster> decoded(images.size());
  AssemblyThreads::Run(usable, AssemblyThreads::Count(0, usable, 2), [&](size_t i) {
    if (readers[i]) decoded[i] = OpenAndReadTextureImage(*readers[i], images[i]);
  });
  int first = -1;
  for (size_t i = 0; i < usable; ++i) {
    if (!readers[i]) continue;
    if (!decoded[i].Valid()) {
      Log(1, "Image file %s cannot be decoded: %s", images[i].c_str(), readers[i]->GetError().c_str());
      continue;
    }
    Log(0, "Image file %s decoded", boost::filesystem::path(images[i]).filename().string().c_str());
    if (first < 0) first = int(i);
  }
  if (usable < images.size()) return false;
  if (first < 0) {
    Log(0, "Image files not found, aborting");
    return false;
  }
  Raster texture = decoded[size_t(first)];
  if (decoded.size() > 1) {
    texture = Stack(decoded, texture.GetDataType());
    if (!texture.Valid()) return false;
    Log(0, "material texture images combined");
  }
  return m_mesh.SaveMaterials(texture, m_db, m_meshFolder);
}

Raster MaterialTextureImages::Stack(const std::vector<Raster>& images, Raster::DataType type) {
  glm::ivec3 size(1, 1, int(images.size()));
  for (const Raster& image : images) {
    if (!image.Valid()) continue;
    size.x = std::max(size.x, image.GetSize().x);
    size.y = std::max(size.y, image.GetSize().y);
  }
  size.x = (size.x + 3) / 4 * 4;
  std::string reason;
  if (!PictureBounds::Allowed(size.x, int64_t(size.y) * size.z, uint64_t(Raster::GetBytesPerVoxel(type)), reason)) {
    Log(1, "The %d texture images are not stacked: %s", size.z, reason.c_str());
    return {};
  }
  Raster texture = Raster::ConstructEmpty(type, size);
  for (size_t i = 0; i < images.size(); ++i) {
    if (!images[i].Valid() || images[i].GetLength() == 0) continue;
    // An image of the layer's size goes in as it is: scaling it to its own
    // size would copy it unchanged, at a float multiply-add per sample.
    const glm::ivec3 layerSize(size.x, size.y, 1);
    const Raster converted = ConvertToType(images[i], type);
    texture.Place(converted.GetSize() == layerSize ? converted : converted.Resize(layerSize, true),
                  glm::ivec3(0, 0, int(i)));
  }
  return texture;
}

Raster MaterialTextureImages::ConvertToType(const Raster& source, Raster::DataType type) {
  if (source.GetDataType() == type || !IsTextureImageIntegerType(type) ||
      !IsTextureImageIntegerType(source.GetDataType())) {
    return source;
  }
  Raster converted = Raster::ConstructEmpty(type, source.GetSize());
  const int fromChannels = Raster::GetChannelCount(source.GetDataType());
  const int fromSample = Raster::GetSampleSize(source.GetDataType());
  const int toChannels = Raster::GetChannelCount(type);
  const int toSample = Raster::GetSampleSize(type);
  const glm::ivec3 size = source.GetSize();
  // Row by row: rows are padded to 4 bytes, by another amount in each type.
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      const uint8_t* from = source.GetScanLinePtr(y, z);
      uint8_t* to = converted.GetScanLinePtr(y, z);
      for (int64_t p = 0; p < size.x; ++p) {
        ConvertTexturePixel(from + p * fromChannels * fromSample, fromChannels, fromSample,
                            to + p * toChannels * toSample, toChannels, toSample);
      }
    }
  }
  return converted;
}
