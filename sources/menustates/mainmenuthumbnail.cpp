/*
 * Turns stored pictures into textures for list buttons in two separate steps. Decode touches no GL
 * state and returns plain pixels, which Upload later copies into a texture. UploadRaster skips
 * decoding because its raster already holds pixels. Failures travel as empty results: invalid
 * pixels from Decode become a null texture in Upload.
 */
#include "menustates/mainmenuthumbnail.h"

#include <epoxy/gl.h>
#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

#include "foundation/voxels/raster/raster.h"
#include "misc/base64.h"

namespace {

constexpr int kThumbnailChannels = 4;
// Library thumbnails are small pictures; anything larger is not one. The
// header is read first, so a picture claiming a huge size allocates nothing.
constexpr int kMaxThumbnailSide = 4096;

// Acts on the texture bound at the time, so call it between Bind and Unbind. The minifying filter
// must be set: GL's default one samples mipmaps, and the uploads here fill level 0 alone.
void SetThumbnailSampling(GLint filter, bool clamp) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  if (!clamp) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

}  // namespace

MainMenuThumbnail::Pixels MainMenuThumbnail::Decode(const std::string& base64Picture) {
  Pixels pixels;
  const std::string bytes = Base64Decode(base64Picture);
  // stb_image takes the length as an int, so a longer buffer could not be described to it.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return pixels;
  const auto* encoded = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(encoded, size, &width, &height, &channels) == 0 || width <= 0 || height <= 0 ||
      width > kMaxThumbnailSide || height > kMaxThumbnailSide) {
    return pixels;
  }
  const std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_memory(encoded, size, &width, &height, &channels, kThumbnailChannels), stbi_image_free);
  if (decoded == nullptr || width <= 0 || height <= 0) return pixels;
  // The decoder was asked for four channels, so the length uses that and not `channels`, which
  // reports the file's own count. The largest picture, 4096 x 4096, takes 67,108,864 bytes.
  const size_t length = static_cast<size_t>(width) * static_cast<size_t>(height) * kThumbnailChannels;
  pixels.rgba.assign(decoded.get(), decoded.get() + length);
  pixels.width = width;
  pixels.height = height;
  return pixels;
}

NQ::TexturePtr MainMenuThumbnail::Upload(const Pixels& pixels) {
  if (!pixels.Valid()) return nullptr;
  NQ::TexturePtr texture = NQ::Texture::Create();
  texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.rgba.data());
  SetThumbnailSampling(GL_LINEAR, false);
  texture->Unbind();
  return texture;
}

NQ::TexturePtr MainMenuThumbnail::UploadRaster(const Raster& picture) {
  if (!picture.Valid() || picture.GetDataType() != Raster::RGB8) return nullptr;
  const glm::ivec3 size = picture.GetSize();
  NQ::TexturePtr texture = NQ::Texture::Create();
  texture->Bind(0);
  // Rows of three bytes need not be four-byte aligned.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, size.x, size.y, 0, GL_RGB, GL_UNSIGNED_BYTE, picture.GetData());
  // The alignment is context-wide state; 4 is GL's default, which Upload relies on.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  SetThumbnailSampling(GL_NEAREST, true);
  texture->Unbind();
  return texture;
}
