// PVR files uploaded on a real context (llvmpipe decodes S3TC).
#include "nqframework/nqtexture/nqpvrreader.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqtexture/pvrfile.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using testing::ElementsAre;
using testing_support::Compressed4x4;
using testing_support::DXT1Block;
using testing_support::Pixels;
using testing_support::PVRFile;
using testing_support::PVRLayout;

// Takes the size from the string, so zero bytes inside the file data do not cut it short. A
// temporary passed here lives until the end of the full expression, which covers a Read call in
// the same statement.
NQ::FileHandle InMemory(const std::string& bytes) {
  return NQ::FileHandle(new NQ::MemoryFile(bytes.data(), bytes.size()));
}

// The texture is bound to target but the level is queried through face: for a cube map these
// differ, for a 2D texture both are GL_TEXTURE_2D. The value starts at 0 because a failed query
// leaves it untouched.
GLint LevelParameter(GLenum target, GLuint texture, GLenum face, int level, GLenum name) {
  glBindTexture(target, texture);
  GLint value = 0;
  glGetTexLevelParameteriv(face, level, name, &value);
  glBindTexture(target, 0);
  return value;
}

GLint Parameter(GLenum target, GLuint texture, GLenum name) {
  glBindTexture(target, texture);
  GLint value = 0;
  glGetTexParameteriv(target, name, &value);
  glBindTexture(target, 0);
  return value;
}

// The pixel count must cover the whole level, since glGetTexImage writes without knowing the
// buffer's size. A 2x2 level needs 4 pixels, 16 bytes.
std::vector<unsigned char> ReadRGBA(GLenum target, GLuint texture, GLenum face, int level, size_t pixels) {
  std::vector<unsigned char> bytes(pixels * 4);
  glBindTexture(target, texture);
  glGetTexImage(face, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(target, 0);
  return bytes;
}

// The context is declared first and so destroyed last. Textures are locals of the test bodies and
// are released while it still exists. Logs and message boxes are recorded for the whole test.
class PVRReaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(context_.Valid()); }
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
};

// The same file read in place (memory) and through a copy (disk).
TEST_F(PVRReaderTest, RGBA8LevelsLoadFromMemoryAndFromDisk) {
  PVRLayout layout;
  layout.width = 2;
  layout.height = 2;
  layout.mips = 2;
  // These eight bytes stand between the header and the pixels. A reader that did not skip them
  // would take them for the first two pixels, and the colour checks would fail.
  layout.metadata = "12345678";
  // A 2x2 level holds four pixels and the next level one, each level in its own colour, so reading
  // the wrong level shows at once.
  const std::string file = PVRFile(layout, Pixels(4, 255, 0, 0) + Pixels(1, 0, 0, 255));
  testing_support::TempFolder folder;
  const auto path = folder.WriteFile("red.pvr", file);
  for (const NQ::FileHandle& handle :
       {InMemory(file), NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir)}) {
    NQ::TexturePtr texture = NQ::Texture::Create();
    ASSERT_TRUE(NQ::PVRReader::Read(*texture, handle, false));
    EXPECT_THAT(ReadRGBA(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, 0, 4),
                ElementsAre(255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255));
    EXPECT_THAT(ReadRGBA(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, 1, 1), ElementsAre(0, 0, 255, 255));
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    // With two levels present, the minifying filter is one that uses mipmaps.
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texture->GetHeader().width, 2u);
    EXPECT_EQ(texture->GetHeader().mipMapCount, 2u);
    EXPECT_FALSE(texture->IsCubeMap());
  }
  EXPECT_TRUE(log_.Calls().empty()) << log_.Text();
}

// One row of the table below: what goes in, and what OpenGL should report for every level of the
// result.
struct CompressedCase {
  uint32_t format;
  bool sRGB;
  GLenum internalFormat;
  GLint bytesPerLevel;
};

TEST_F(PVRReaderTest, DXTLevelsTakeWholeBlocks) {
  const CompressedCase cases[] = {
      {NQ::PVRFileHeader::kFormatDXT1, false, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8},
      {NQ::PVRFileHeader::kFormatDXT1, true, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 8},
      {NQ::PVRFileHeader::kFormatDXT5, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
      {NQ::PVRFileHeader::kFormatDXT5, true, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 16},
  };
  for (const CompressedCase& c : cases) {
    const PVRLayout layout = Compressed4x4(c.format, 3);
    NQ::TexturePtr texture = NQ::Texture::Create();
    // The levels are 4x4, 2x2 and 1x1, and each still takes one whole block. That makes 3 * 8 = 24
    // bytes for DXT1 and 3 * 16 = 48 for DXT5; sizes worked out from pixels alone would come out
    // too small for the last two levels.
    ASSERT_TRUE(NQ::PVRReader::Read(*texture, InMemory(PVRFile(layout, std::string(3 * c.bytesPerLevel, '\x11'))), c.sRGB));
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                c.bytesPerLevel)
          << c.format << " level " << level;
      EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT),
                static_cast<GLint>(c.internalFormat));
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PVRReaderTest, DXT1BlocksDecodeToTheirColour) {
  const PVRLayout layout = Compressed4x4(NQ::PVRFileHeader::kFormatDXT1, 1);
  NQ::TexturePtr texture = NQ::Texture::Create();
  // In the 5-6-5 colour of a DXT1 block, 0x07E0 sets all six green bits and nothing else, so all
  // sixteen pixels must decode to full green with alpha 255.
  ASSERT_TRUE(NQ::PVRReader::Read(*texture, InMemory(PVRFile(layout, DXT1Block(0x07E0))), false));
  const std::vector<unsigned char> pixels = ReadRGBA(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, 0, 16);
  for (size_t i = 0; i < pixels.size(); i += 4)
    EXPECT_THAT(std::vector<unsigned char>(pixels.begin() + i, pixels.begin() + i + 4), ElementsAre(0, 255, 0, 255));
}

TEST_F(PVRReaderTest, AOnePixelWideTextureUploadsOneLevel) {
  PVRLayout layout;
  // The header claims three levels, but the data holds one pixel.
  layout.mips = 3;
  NQ::TexturePtr texture = NQ::Texture::Create();
  ASSERT_TRUE(NQ::PVRReader::Read(*texture, InMemory(PVRFile(layout, Pixels(1, 1, 2, 3))), false));
  // The stored header is corrected to the number of levels uploaded. Level 1 then reports width 0,
  // meaning it was never defined, and the filter is the plain linear one.
  EXPECT_EQ(texture->GetHeader().mipMapCount, 1u);
  EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
  EXPECT_EQ(Parameter(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(PVRReaderTest, CubeMapsUploadSixFacesPerLevelWithClampedSampling) {
  PVRLayout layout;
  layout.width = 2;
  layout.height = 2;
  layout.faces = 6;
  layout.mips = 2;
  std::string data;
  // The data runs level by level, with the six faces inside each level. Red carries the face (0 to
  // 200 in steps of 40) and green the level (0 or 200), so a mixed-up order gives a wrong colour
  // in the checks below.
  for (int level = 0; level < 2; ++level)
    for (uint8_t face = 0; face < 6; ++face) data += Pixels(level == 0 ? 4 : 1, face * 40, level * 200, 7);
  NQ::TexturePtr texture = NQ::Texture::Create();
  ASSERT_TRUE(NQ::PVRReader::Read(*texture, InMemory(PVRFile(layout, data)), false));
  ASSERT_TRUE(texture->IsCubeMap());
  for (int face = 0; face < 6; ++face) {
    // The six face targets are consecutive values in OpenGL, so adding the index picks the face.
    const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
    EXPECT_THAT(ReadRGBA(GL_TEXTURE_CUBE_MAP, texture->GetId(), target, 0, 4)[0], face * 40) << face;
    EXPECT_THAT(ReadRGBA(GL_TEXTURE_CUBE_MAP, texture->GetId(), target, 1, 1),
                ElementsAre(face * 40, 200, 7, 255)) << face;
  }
  for (GLenum name : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    EXPECT_EQ(Parameter(GL_TEXTURE_CUBE_MAP, texture->GetId(), name), GL_CLAMP_TO_EDGE);
  // Unlike the 2D texture with two levels, a cube map gets the plain linear filter here even
  // though its second level is uploaded.
  EXPECT_EQ(Parameter(GL_TEXTURE_CUBE_MAP, texture->GetId(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(Parameter(GL_TEXTURE_CUBE_MAP, texture->GetId(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

TEST_F(PVRReaderTest, DamagedFilesAreRefusedWithAReport) {
  // Three DXT5 levels need 48 bytes; the truncated case supplies 47, so only the last level is
  // short, by one byte.
  const PVRLayout dxt5 = Compressed4x4(NQ::PVRFileHeader::kFormatDXT5, 3);
  PVRLayout wrongVersion;
  wrongVersion.version = 0x03525651u;
  PVRLayout hugeMetadata;
  hugeMetadata.metadata = "ab";
  std::string metadataPastEnd = PVRFile(hugeMetadata, "");
  // Byte 48 is the low byte of the metadata size, the last field of the 52-byte header. The size
  // goes from 2 to 127 while just two bytes follow. The short header case likewise stops at 51 of
  // the 52 bytes.
  metadataPastEnd[48] = '\x7F';
  PVRLayout huge;
  // Width times height times four bytes a pixel does not fit in 64 bits, so a size check that let
  // the product wrap could not be relied on to refuse this file.
  huge.width = 0xFFFFFFFFu;
  huge.height = 0xFFFFFFFFu;
  const std::pair<const char*, std::string> files[] = {
      {"truncated level", PVRFile(dxt5, std::string(47, '\0'))},
      {"short header", PVRFile(PVRLayout{}, "").substr(0, 51)},
      {"wrong version", PVRFile(wrongVersion, Pixels(1, 0, 0, 0))},
      {"metadata past the end", metadataPastEnd},
      {"huge size", PVRFile(huge, Pixels(1, 0, 0, 0))},
  };
  for (const auto& [name, file] : files) {
    // A new capture for each file, so the report found below must come from this file and not from
    // the one before it.
    testing_support::LogCapture log;
    NQ::TexturePtr texture = NQ::Texture::Create();
    EXPECT_FALSE(NQ::PVRReader::Read(*texture, InMemory(file), false)) << name;
    EXPECT_TRUE(log.Contains("Error reading texture\n")) << name << ": " << log.Text();
    EXPECT_NE(texture->GetId(), 0xFFFFFFFFu);
  }
  NQ::TexturePtr texture = NQ::Texture::Create();
  // An empty handle is refused too, and the texture's header stays at its zero state.
  EXPECT_FALSE(NQ::PVRReader::Read(*texture, NQ::FileHandle(), false));
  EXPECT_EQ(texture->GetHeader().width, 0u);
}

TEST_F(PVRReaderTest, UnexpectedHeaderValuesAreReportedAndReadingGoesOn) {
  PVRLayout layout;
  // Fails the check on the flags field, which logs its condition and shows one message box. Read
  // still returns true and the pixel arrives unchanged.
  layout.flags = 1;
  NQ::TexturePtr texture = NQ::Texture::Create();
  EXPECT_TRUE(NQ::PVRReader::Read(*texture, InMemory(PVRFile(layout, Pixels(1, 9, 8, 7))), false));
  EXPECT_TRUE(log_.Contains("flags == 0 || flags == 2")) << log_.Text();
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_THAT(ReadRGBA(GL_TEXTURE_2D, texture->GetId(), GL_TEXTURE_2D, 0, 1), ElementsAre(9, 8, 7, 255));

  PVRLayout unknown;
  // With the high word at zero, the low word is a format number and not a description of the
  // channels. Only the logged message is checked here, not the result of Read.
  unknown.pixelFormatHigh = 0;
  unknown.pixelFormat = 3;
  NQ::TexturePtr other = NQ::Texture::Create();
  NQ::PVRReader::Read(*other, InMemory(PVRFile(unknown, Pixels(1, 0, 0, 0))), false);
  EXPECT_TRUE(log_.Contains("Unsupported PVR pixel format 3")) << log_.Text();
}

}  // namespace
