/*
 * Turns an open PVR file into GL texture storage in one pass. The header is decoded, recorded in
 * the texture and checked; the image data is then consumed strictly in file order, level by level
 * and face by face within a level. ImageData is the cursor the uploads share, so each face must
 * take exactly its own size or all later faces shift. The first shortage ends the upload, but
 * sampling is still set and the texture unbound.
 */
#include "nqframework/nqtexture/nqpvrreader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtexture/nqpvrformat.h"

namespace NQ {

namespace {

// The image data after the metadata: in place when the file lives in
// memory, else copied.
class ImageData {
 public:
  // With a file in memory, m_bytes points into the file's own storage, so the file must stay open
  // as long as this object is used. A start beyond the end gives no bytes.
  ImageData(const FileHandle& file, size_t start) {
    const size_t size = file.GetSize();
    m_size = size > start ? size - start : 0;
    if (const char* memory = file.GetPointerConst()) {
      m_bytes = reinterpret_cast<const unsigned char*>(memory) + start;
      return;
    }
    m_copy.resize(m_size);
    size_t count = 0;
    file.Seek(start);
    file.Read(reinterpret_cast<char*>(m_copy.data()), m_size, &count);
    // Only bytes really read count, so after a short read Take refuses instead of handing out the
    // zeros left by resize.
    m_size = count;
    m_bytes = m_copy.data();
  }

  // The next `size` bytes, or null when fewer are left.
  const unsigned char* Take(uint64_t size) {
    // m_used never passes m_size, so the subtraction cannot wrap. The test is made before the cast
    // below, which could otherwise cut a saturated size down to a small one.
    if (size > m_size - m_used) return nullptr;
    const unsigned char* bytes = m_bytes + m_used;
    m_used += static_cast<size_t>(size);
    return bytes;
  }
  size_t Left() const { return m_size - m_used; }

 private:
  const unsigned char* m_bytes = nullptr;
  size_t m_size = 0;
  size_t m_used = 0;
  std::vector<unsigned char> m_copy;
};

void CheckHeader(const PVRFileHeader& header) {
  const uint32_t flags = header.flags;
  const uint32_t depth = header.depth;
  const uint32_t channelType = header.channelType;
  const uint32_t numSurfaces = header.numSurfaces;
  const uint32_t numFaces = header.numFaces;
  VQASSERT(flags == 0 || flags == 2, "Unsupported PVR flags %u", flags);
  VQASSERT(depth == 1, "Unsupported PVR depth %u", depth);
  VQASSERT(header.colourSpace == 1 || header.colourSpace == 0, "Unsupported PVR colour space %u",
           header.colourSpace);
  VQASSERT(channelType == 0, "Unsupported PVR channel type %u", channelType);
  VQASSERT(numSurfaces == 1, "Unsupported PVR surface count %u", numSurfaces);
  VQASSERT(numFaces == 1 || numFaces == 6, "Unsupported PVR face count %u", numFaces);
}

// Uploads one face of one level; false when the file holds too few bytes.
bool UploadFace(const Texture::Header& header, bool sRGB, GLenum target, GLint level, uint32_t width,
                uint32_t height, ImageData& data) {
  const uint64_t size = PVRLevelSize(header.pixelFormat, header.pixelFormatHigh, width, height);
  // Sides are at least 1 here, so 0 can only mean an unread format. No bytes are taken and true is
  // returned: the loop goes on and the report comes again for each face.
  if (size == 0) {
    VQASSERT(false, "Unsupported PVR pixel format %u", header.pixelFormat);
    return true;
  }
  const unsigned char* bytes = data.Take(size);
  if (!bytes) {
    LOG_WARNING("Error reading texture\nlevel %d needs %llu bytes, the file has %zu left\n", level,
                static_cast<unsigned long long>(size), data.Left());
    return false;
  }
  if (header.pixelFormatHigh != 0) {
    // Rows of 4-byte pixels are multiples of 4 long, so GL's default unpack alignment expects no
    // padding between them.
    glTexImage2D(target, level, sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    return true;
  }
  GLenum format = 0;
  // Other formats had size 0 and have already left, so the else branch can only be DXT5.
  if (header.pixelFormat == PVRFileHeader::kFormatDXT1)
    format = sRGB ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
  else
    format = sRGB ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  glCompressedTexImage2D(target, level, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         static_cast<GLsizei>(size), bytes);
  return true;
}

bool UploadLevels(const Texture::Header& header, bool cubeMap, bool sRGB, ImageData& data) {
  const int faces = cubeMap ? 6 : 1;
  for (uint32_t level = 0; level < header.mipMapCount; ++level) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test on the level. Sides stop
    // at 1: a 256 x 64 image is 2 x 1 at level 7.
    const uint32_t width = std::max(level < 32 ? header.width >> level : 0u, 1u);
    const uint32_t height = std::max(level < 32 ? header.height >> level : 0u, 1u);
    for (int face = 0; face < faces; ++face) {
      // GL numbers the six face targets consecutively, so adding the face index reaches each in
      // file order.
      const GLenum target = cubeMap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
      if (!UploadFace(header, sRGB, target, static_cast<GLint>(level), width, height, data)) return false;
    }
  }
  return true;
}

void SetSampling(bool cubeMap, uint32_t mipMapCount) {
  if (cubeMap) {
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return;
  }
  // A filter that reads MIP levels needs a full chain. GL's default is such a filter, so a
  // single-level texture must be given GL_LINEAR to be usable.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipMapCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace

bool PVRReader::Read(Texture& texture, const FileHandle& file, bool sRGB) {
  if (!file.Valid()) return false;
  unsigned char bytes[PVRFileHeader::kSize] = {};
  size_t count = 0;
  file.Seek(0);
  file.Read(reinterpret_cast<char*>(bytes), sizeof(bytes), &count);
  PVRFileHeader header;
  if (!header.Decode(bytes, count)) {
    LOG_WARNING("Error reading texture\nthe file holds %zu bytes, less than a header\n", count);
    return false;
  }
  Texture::Header& described = texture.GetHeader();
  // Filled in the member order of Texture::Header, and before the version check, so a file refused
  // from here on still leaves its description in the texture.
  described = {header.pixelFormat, header.pixelFormatHigh, header.colourSpace,
               header.height,      header.width,           header.mipMapCount};
  if (header.version != PVRFileHeader::kVersion) {
    LOG_WARNING("Error reading texture\n");
    return false;
  }
  CheckHeader(header);
  // Must come before Bind, whose target depends on it.
  texture.SetCubeMap(header.numFaces == 6);

  const size_t size = file.GetSize();
  // A full header was read, so the size is at least 52 and the subtraction does not wrap; adding
  // on the left instead could wrap in 32 bits.
  if (header.metadataSize > size - PVRFileHeader::kSize) {
    LOG_WARNING("Error reading texture\n%u bytes of metadata run past the end of the file\n", header.metadataSize);
    return false;
  }
  texture.Bind(0);
  ImageData data(file, PVRFileHeader::kSize + header.metadataSize);
  // An image one pixel wide gets its first level only. `described` refers to the texture's own
  // header, so the lowered count is also what later readers of the header see.
  if (described.width == 1) described.mipMapCount = 1;
  const bool complete = UploadLevels(described, texture.IsCubeMap(), sRGB, data);
  SetSampling(texture.IsCubeMap(), described.mipMapCount);
  texture.Unbind();
  return complete;
}

}  // namespace NQ
