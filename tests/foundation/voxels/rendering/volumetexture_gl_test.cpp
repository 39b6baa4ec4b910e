// Volume textures on a real context (Mesa's software rasteriser under Xvfb).
#include "foundation/voxels/rendering/volumetexture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "configsettings/configmanager.h"
#include "support/volumeglfixture.h"

namespace {

// Uploads rasters through VolumeTexture into a live OpenGL context, then asks the driver what the
// texture holds: format, swizzle, filters, depth and bytes. The three query helpers each bind the
// given name to GL_TEXTURE_3D, read one thing and bind 0 again, so a test never depends on what an
// earlier query left bound. Checks against the class's own getters stand beside these driver
// queries, so a wrong size or format shows even when the class agrees with itself.
GLint Level0(GLuint texture, GLenum name) {
  glBindTexture(GL_TEXTURE_3D, texture);
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, name, &value);
  glBindTexture(GL_TEXTURE_3D, 0);
  return value;
}

std::array<GLint, 4> Swizzle(GLuint texture) {
  std::array<GLint, 4> swizzle{};
  glBindTexture(GL_TEXTURE_3D, texture);
  glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, swizzle.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  return swizzle;
}

GLint Parameter(GLuint texture, GLenum name) {
  glBindTexture(GL_TEXTURE_3D, texture);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_3D, name, &value);
  glBindTexture(GL_TEXTURE_3D, 0);
  return value;
}

using VolumeTextureTest = testing_support::VolumeGLTest;

TEST_F(VolumeTextureTest, FormatAndSwizzleFollowTheRasterType) {
  struct Case {
    Raster::DataType type;
    GLenum internalFormat;
    std::array<GLint, 4> swizzle;
  };
  // One-channel types repeat red into green and blue and read alpha as zero: an R8 voxel of 0.5
  // samples as (0.5, 0.5, 0.5, 0). RG8 zeroes blue as well, and only the four-channel rows pass a
  // stored alpha through.
  const Case cases[] = {
      {Raster::R8, GL_R8, {GL_RED, GL_RED, GL_RED, GL_ZERO}},
      {Raster::R16, GL_R16, {GL_RED, GL_RED, GL_RED, GL_ZERO}},
      {Raster::RG8, GL_RG8, {GL_RED, GL_GREEN, GL_ZERO, GL_ZERO}},
      {Raster::RGB16, GL_RGB16, {GL_RED, GL_GREEN, GL_BLUE, GL_ZERO}},
      {Raster::RGBA8, GL_RGBA8, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
      {Raster::RF, GL_R32F, {GL_RED, GL_RED, GL_RED, GL_ZERO}},
      {Raster::RGBAHF, GL_RGBA16F, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeTexture::FormatOf(c.type).internalFormat, c.internalFormat) << c.type;
    VolumeTexture texture;
    texture.Create();
    texture.Upload(Raster::ConstructEmpty(c.type, glm::ivec3(8, 4, 2)));
    EXPECT_EQ(Level0(texture.GetTextureID(), GL_TEXTURE_INTERNAL_FORMAT),
              static_cast<GLint>(c.internalFormat))
        << c.type;
    EXPECT_EQ(Swizzle(texture.GetTextureID()), c.swizzle) << c.type;
  }
  EXPECT_EQ(VolumeTexture::FormatOf(Raster::RG32).pixelType, static_cast<uint32_t>(GL_UNSIGNED_INT));
  // A number cast to the enum still yields a usable format, GL_R8, instead of an empty one.
  EXPECT_EQ(VolumeTexture::FormatOf(static_cast<Raster::DataType>(42)).internalFormat,
            static_cast<uint32_t>(GL_R8));
}

TEST_F(VolumeTextureTest, UploadResetAndTheExplicitDataFlag) {
  VolumeTexture texture;
  EXPECT_EQ(texture.GetTextureID(), 0u);
  texture.Create();
  const GLuint name = texture.GetTextureID();
  // The size is 4 x 4 x 4 before anything is uploaded, so a size alone cannot tell the placeholder
  // from data; IsValid() can.
  EXPECT_EQ(texture.GetSize(), glm::ivec3(4));
  EXPECT_FALSE(texture.IsValid());
  texture.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(64, 64, 32)));
  EXPECT_EQ(texture.GetSize(), glm::ivec3(64, 64, 32));
  EXPECT_TRUE(texture.IsValid());
  EXPECT_EQ(Level0(name, GL_TEXTURE_DEPTH), 32);
  texture.Reset();
  // Reset keeps the GL name and drops only the content, so whoever holds the name can go on using
  // it.
  EXPECT_EQ(texture.GetTextureID(), name);
  EXPECT_EQ(texture.GetSize(), glm::ivec3(4));
  EXPECT_FALSE(texture.IsValid());
  // A genuine block of the placeholder's size holds data.
  texture.Upload(Raster::ConstructEmpty(Raster::R8, glm::ivec3(4)));
  EXPECT_TRUE(texture.IsValid());
  // Copies share the texture.
  const VolumeTexture copy = texture;
  EXPECT_EQ(copy.GetTextureID(), name);
}

TEST_F(VolumeTextureTest, RawBytesOfSixteenBitVoxelsAndTheUnpackAlignment) {
  // GL starts with an alignment of 4. Setting 1 first lets the later checks tell a restored value
  // from one simply put back to the default.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(10, 4, 4));
  // Voxel 0 of row 0 is 0x0201: little-endian bytes 1, 2.
  const uint16_t voxel = 0x0201;
  std::memcpy(raster.GetScanLinePtr(0, 0), &voxel, sizeof(voxel));
  VolumeTexture texture;
  texture.UploadBytes(raster);
  // Each 16-bit voxel becomes two one-byte texels along x, so a width of 10 turns into 20 while
  // height and depth stay 4.
  EXPECT_EQ(texture.GetSize(), glm::ivec3(20, 4, 4));
  EXPECT_TRUE(texture.IsValid());
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);
  std::vector<uint8_t> bytes(20 * 4 * 4);
  glBindTexture(GL_TEXTURE_3D, texture.GetTextureID());
  // Tight rows match the 20 * 4 * 4 = 320 bytes of the vector; a padded row would make GL write
  // past its end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  // Neighbouring texels are the low and high byte of one voxel, so blending them would give a
  // meaningless value.
  EXPECT_EQ(Parameter(texture.GetTextureID(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  // A whole upload restores the alignment it found.
  texture.Upload(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 3, 3)));
  // Rows of that RGB8 block take 9 bytes, which an alignment of 4 would read as 12, so this size
  // depends on the alignment during the upload.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(VolumeTextureTest, FiltersFollowTheSettingAtUpload) {
  ConfigManager::SetBoolVariable("interpolateVoxels", false);
  VolumeTexture hard;
  // Create() is not called here, so the upload itself has to make the texture.
  hard.Upload(Raster::ConstructEmpty(Raster::R8, glm::ivec3(8)));
  ConfigManager::SetBoolVariable("interpolateVoxels", true);
  VolumeTexture smooth;
  smooth.Upload(Raster::ConstructEmpty(Raster::R8, glm::ivec3(8)));
  // The setting is already true again at this point: the first texture stays at GL_NEAREST because
  // changing the setting does not touch textures uploaded before.
  EXPECT_EQ(Parameter(hard.GetTextureID(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(Parameter(smooth.GetTextureID(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(Parameter(smooth.GetTextureID(), GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
}

}  // namespace
