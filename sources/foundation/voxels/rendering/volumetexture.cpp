/*
 * Turns a Raster into a 3-D GL texture, with tables giving the GL formats and channel swizzle for
 * each raster type. Upload, UploadBytes and Reset share one path: they look up format and swizzle,
 * then TexImage redefines the whole texture. The size, byte count and data flag describe what was
 * last sent, and each VolumeTexture keeps its own, while the GL texture itself is shared between
 * copies.
 */
#include "foundation/voxels/rendering/volumetexture.h"

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "nqframework/nqtexture/nqtexture3d.h"

namespace {

const glm::ivec3 kPlaceholderSize(4, 4, 4);

// The zero placeholder, made on first use (a function-local static is safe
// against concurrent first use).
const Raster& Placeholder() {
  static const Raster placeholder = Raster::ConstructEmpty(Raster::RGBA8, kPlaceholderSize);
  return placeholder;
}

}  // namespace

VolumeTexture::Format VolumeTexture::FormatOf(Raster::DataType type) {
  switch (type) {
    case Raster::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case Raster::R16: return {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
    // The internal format is 16-bit while the pixel type still describes the 32-bit source, so GL
    // normalises on upload: 0xFFFFFFFF becomes 65535, which a shader samples as 1.0.
    case Raster::R32: return {GL_R16, GL_RED, GL_UNSIGNED_INT};
    case Raster::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case Raster::RG16: return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
    case Raster::RG32: return {GL_RG16, GL_RG, GL_UNSIGNED_INT};
    case Raster::RGB8: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case Raster::RGB16: return {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT};
    case Raster::RGB32: return {GL_RGB16, GL_RGB, GL_UNSIGNED_INT};
    case Raster::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Raster::RGBA16: return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
    case Raster::RGBA32: return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_INT};
    case Raster::RF: return {GL_R32F, GL_RED, GL_FLOAT};
    case Raster::RGF: return {GL_RG32F, GL_RG, GL_FLOAT};
    case Raster::RGBF: return {GL_RGB32F, GL_RGB, GL_FLOAT};
    case Raster::RGBAF: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case Raster::RHF: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case Raster::RGHF: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case Raster::RGBHF: return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT};
    case Raster::RGBAHF: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
  }
  // Reached for a value outside the cases above; one 8-bit channel agrees with SwizzleOf, which
  // also counts such a type as one channel.
  return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
}

void VolumeTexture::SwizzleOf(Raster::DataType type, int32_t swizzle[4]) {
  // A type outside the table reads as one channel.
  const int channels = Raster::GetChannelCount(type) == 0 ? 1 : Raster::GetChannelCount(type);
  swizzle[0] = GL_RED;
  swizzle[1] = channels >= 2 ? GL_GREEN : GL_RED;
  // Two channels fail both tests and get zero, while a single channel repeats red, so that it
  // shows as grey.
  swizzle[2] = channels >= 3 ? GL_BLUE : (channels == 1 ? GL_RED : GL_ZERO);
  // Without a swizzle GL would supply alpha 1 for a missing channel; here it reads as 0.
  swizzle[3] = channels >= 4 ? GL_ALPHA : GL_ZERO;
}

void VolumeTexture::Create() {
  m_texture = NQ::Texture3D::Create();
  Reset();
}

// The fields are cleared before the texture test, so an instance without a texture also reports
// the placeholder size and no data.
void VolumeTexture::Reset() {
  m_holdsData = false;
  m_dataBytes = 0;
  m_size = kPlaceholderSize;
  if (!m_texture) return;
  const Raster& placeholder = Placeholder();
  int32_t swizzle[4];
  SwizzleOf(placeholder.GetDataType(), swizzle);
  TexImage(kPlaceholderSize, FormatOf(placeholder.GetDataType()), swizzle,
           placeholder.GetScanLinePtr(0, 0), false);
}

// Needs a non-null m_texture, which its callers check or create first. Works through texture unit
// 0 and leaves the texture unbound.
void VolumeTexture::TexImage(const glm::ivec3& size, const Format& format, const int32_t swizzle[4],
                             const void* data, bool linear) {
  m_texture->Bind(0);
  glTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  GLint alignment = 4;
  // The alignment is state of the whole context, so it is saved here and put back after the
  // upload. With 4, an RGB8 row of 5 voxels is read as 15 bytes plus 1 of padding.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Raster rows are padded to multiples of 4 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(format.internalFormat), size.x, size.y, size.z,
               0, format.pixelFormat, format.pixelType, data);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  // Only level 0 is defined. GL's default minifying filter expects mipmaps and would leave the
  // texture incomplete, so a filter without mipmaps must be set.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  m_texture->Unbind();
}

void VolumeTexture::Upload(Raster raster) {
  // An invalid raster leaves the previous contents, size and flag as they were.
  if (!raster.Valid()) return;
  if (!m_texture) m_texture = NQ::Texture3D::Create();
  int32_t swizzle[4];
  SwizzleOf(raster.GetDataType(), swizzle);
  TexImage(raster.GetSize(), FormatOf(raster.GetDataType()), swizzle, raster.GetScanLinePtr(0, 0),
           ConfigManager::GetBoolVariable("interpolateVoxels"));
  m_size = raster.GetSize();
  m_dataBytes = Raster::GetLengthFor(raster.GetDataType(), m_size);
  m_holdsData = true;
}

void VolumeTexture::UploadBytes(Raster raster) {
  if (!raster.Valid()) return;
  if (!m_texture) m_texture = NQ::Texture3D::Create();
  // An RGBA16 raster 10 voxels wide has 8 bytes per voxel and becomes 80 texels wide. The bytes in
  // a row, and so its padding, stay the same, which lets the buffer be passed on without
  // repacking.
  const glm::ivec3 size(raster.GetSize().x * static_cast<int>(raster.GetBytesPerVoxel()),
                        raster.GetSize().y, raster.GetSize().z);
  int32_t swizzle[4];
  SwizzleOf(Raster::R8, swizzle);
  // Always nearest filtering, whatever the setting: neighbouring texels can be bytes of the same
  // value, and blending them would give meaningless numbers.
  TexImage(size, FormatOf(Raster::R8), swizzle, raster.GetScanLinePtr(0, 0), false);
  m_size = size;
  m_dataBytes = Raster::GetLengthFor(Raster::R8, size);
  m_holdsData = true;
}

void VolumeTexture::Bind(int unit) {
  if (m_texture) m_texture->Bind(unit);
}

void VolumeTexture::Unbind() {
  if (m_texture) m_texture->Unbind();
}

unsigned VolumeTexture::GetTextureID() const { return m_texture ? m_texture->GetId() : 0u; }
