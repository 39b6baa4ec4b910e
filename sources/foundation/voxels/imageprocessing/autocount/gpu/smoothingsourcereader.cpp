/*
 * Copies a box of one texture channel into a CPU raster for smoothing. Read first works out the
 * box, then asks GL for the texture's swizzle and red channel format, which decide the raster type
 * and the component to fetch. Constant channels and textures without an id are answered without
 * any pixel transfer.
 */
#include "foundation/voxels/imageprocessing/autocount/gpu/smoothingsourcereader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "foundation/voxels/rendering/volumetexture.h"

namespace {

// The pixel format that reads `component` (GL_RED ... GL_ALPHA); 0 for a
// constant (GL_ZERO, GL_ONE).
GLenum ReadFormatOf(GLint component) {
  switch (component) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA: return static_cast<GLenum>(component);
    default: return 0;
  }
}

// Full scale in every voxel: 1.0 for floats, all bits set for integers.
void FillWithFullScale(Raster& voxels) {
  // Setting all bits gives 255 in 8-bit voxels and 65535 in 16-bit ones; in a float the same bits
  // would be a NaN, so floats are filled by value.
  if (voxels.GetDataType() == Raster::RF)
    std::fill_n(reinterpret_cast<float*>(voxels.GetData()), voxels.GetLength() / sizeof(float), 1.0f);
  else
    std::memset(voxels.GetData(), 0xff, voxels.GetLength());
}

}  // namespace

TileSmoothing::Source SmoothingSourceReader::Read(const VolumeTexture& texture, int channel,
                                                  const glm::ivec3& origin, const glm::ivec3& size,
                                                  const glm::ivec3& kernelSize) {
  TileSmoothing::Source source;
  source.textureSize = texture.GetSize();
  glm::ivec3 boxSize;
  TileSmoothing::SourceBox(origin, size, kernelSize, source.textureSize, source.first, boxSize);
  const GLuint id = texture.GetTextureID();
  // These defaults stand when the texture has no id: they lead to an R8 raster that stays zero.
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  GLint redBits = 8;
  GLint redType = GL_UNSIGNED_NORMALIZED;
  if (id != 0) {
    glGetTextureParameteriv(id, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glGetTextureLevelParameteriv(id, 0, GL_TEXTURE_RED_SIZE, &redBits);
    glGetTextureLevelParameteriv(id, 0, GL_TEXTURE_RED_TYPE, &redType);
  }
  const bool floats = redType == GL_FLOAT;
  const Raster::DataType type = floats ? Raster::RF : redBits == 8 ? Raster::R8 : Raster::R16;
  source.voxels = Raster::ConstructEmpty(type, boxSize);
  // The swizzle entry names the stored component or constant a shader would see in this channel.
  // Clamping keeps the index inside the array: -1 reads entry 0 and 7 reads entry 3.
  const GLint component = swizzle[std::clamp(channel, 0, 3)];
  const GLenum format = ReadFormatOf(component);
  if (id == 0 || format == 0) {
    // A texture without data samples as 0, a constant channel as itself.
    if (component == GL_ONE) FillWithFullScale(source.voxels);
    return source;
  }
  // GL pads each row it writes to a multiple of 4 bytes: 5 voxels of R8 take 8 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTextureSubImage(id, 0, source.first.x, source.first.y, source.first.z, boxSize.x, boxSize.y, boxSize.z,
                       format, floats ? GL_FLOAT : type == Raster::R8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT,
                       static_cast<GLsizei>(source.voxels.GetLength()), source.voxels.GetData());
  return source;
}
