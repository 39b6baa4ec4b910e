/*
 * Turns rasters into OpenGL textures and adds or removes the preview's images in the renderer and
 * the object scene. ResetTextures must make the textures before UploadInto can fill one, and
 * UploadInto binds it for UploadRaster, which works on whatever 2D texture is bound. ShowImage and
 * RemoveImagesOfType are counterparts that keep scene and renderer in step. Update starts a
 * requested reload only while the preview is active, so a request made earlier waits.
 */
#include "presentations/preview.h"

#include <epoxy/gl.h>

#include "capture/imagerender.h"
#include "core.h"
#include "foundation/voxels/raster/raster.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/objectscene.h"

namespace {

// Adding and removing must name the same scene, or removed images would leave their objects
// behind.
constexpr const char* kScene = "Default";

struct PreviewUploadFormat {
  GLint internalFormat;
  GLenum format;
  GLenum type;
};

PreviewUploadFormat PreviewFormatOf(Raster::DataType type) {
  switch (type) {
    case Raster::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case Raster::R16: return {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
    case Raster::R32: return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT};
    case Raster::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case Raster::RG16: return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
    case Raster::RG32: return {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT};
    // The sRGB formats make OpenGL convert 8-bit colour to linear values when it is sampled; alpha
    // is not converted.
    case Raster::RGB8: return {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case Raster::RGB16: return {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT};
    case Raster::RGB32: return {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT};
    case Raster::RGBA8: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Raster::RGBA16: return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
    case Raster::RGBA32: return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT};
    case Raster::RF: return {GL_R16F, GL_RED, GL_FLOAT};
    case Raster::RGF: return {GL_RG32F, GL_RG, GL_FLOAT};
    case Raster::RGBF: return {GL_RGB32F, GL_RGB, GL_FLOAT};
    case Raster::RGBAF: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case Raster::RHF: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case Raster::RGHF: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case Raster::RGBHF: return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT};
    case Raster::RGBAHF: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
  }
  return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace

Preview::~Preview() = default;

void Preview::Update() {
  if (m_active && m_reloadRequested) Reload();
}

void Preview::UploadRaster(Raster picture) {
  if (!picture.Valid()) return;
  const PreviewUploadFormat format = PreviewFormatOf(picture.GetDataType());
  const glm::ivec3 size = picture.GetSize();
  GLint alignment = 4;
  // The alignment is global OpenGL state, so it is kept and put back after the upload. With 4, an
  // RGB8 row of 5 pixels is read as 16 bytes, not 15.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Raster rows are padded to multiples of 4 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, size.x, size.y, 0, format.format, format.type,
               picture.GetData());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  // Grey pictures (with or without alpha) come as one or two channels:
  // their grey shows in all three colours.
  const int channels = Raster::GetChannelCount(picture.GetDataType());
  const GLint grey[4] = {GL_RED, GL_RED, GL_RED, channels == 2 ? GL_GREEN : GL_ONE};
  const GLint colour[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  // Set for colour pictures too, since a texture filled earlier with a grey one would keep its
  // swizzle.
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, channels <= 2 ? grey : colour);
  // Only level 0 is uploaded, and the default minifying filter needs mipmaps, without which the
  // texture would be incomplete. The integer formats also need nearest filtering.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

void Preview::ResetTextures(size_t count) {
  m_textures.resize(count);
  m_sizes.resize(count);
  // Textures kept by the resize are replaced as well, so no old picture shows through; each is
  // empty until UploadInto fills it.
  for (NQ::TexturePtr& texture : m_textures) texture = NQ::Texture::Create();
}

void Preview::RemoveImagesOfType(int type) const {
  ImageRender* images = m_core->GetImageRender();
  if (images == nullptr) return;
  ObjectScene* scene = m_core->GetObjectScene();
  for (const ImageRender::Entry& entry : images->GetImagesOfType(type)) {
    // The object leaves the scene while the image still gives access to it. Without a scene the
    // image is still removed.
    if (scene != nullptr && entry.image->GetInteractive() != nullptr) {
      scene->RemoveObject(entry.image->GetInteractive(), kScene);
    }
    images->RemoveImage(entry.image);
  }
}

void Preview::ShowImage(const RenderImagePtr& image) const {
  if (ObjectScene* scene = m_core->GetObjectScene()) scene->AddObject(image->GetInteractive(), kScene);
  if (ImageRender* images = m_core->GetImageRender()) images->AddImage(image);
}

void Preview::UploadInto(size_t index, const Raster& picture) {
  m_textures[index]->Bind(0);
  UploadRaster(picture);
  m_textures[index]->Unbind();
}
