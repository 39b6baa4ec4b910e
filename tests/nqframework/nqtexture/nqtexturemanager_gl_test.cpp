// The weak texture cache over files in a temporary resource folder.
#include "nqframework/nqtexture/nqtexturemanager.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <vector>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqtexture/pvrfile.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"

namespace {

using NQ::TextureManager;
using testing_support::HiddenGLContext;
using testing_support::Pixels;
using testing_support::PVRFile;
using testing_support::PVRLayout;

// Writes one-pixel PVR files into a temporary folder, loads them through the process-wide
// TextureManager and reads colour and format back from GL. The fixtures add the folder to the
// search path first, and a texture can be loaded only while a GL context exists. The manager
// outlives each test, so every test uses file names of its own.
std::vector<unsigned char> FirstPixel(const NQ::TexturePtr& texture) {
  // glGetTexImage writes the whole of level 0, so four bytes are enough for a 1 x 1 image only.
  std::vector<unsigned char> pixel(4);
  glBindTexture(GL_TEXTURE_2D, texture->GetId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixel;
}

GLint InternalFormat(const NQ::TexturePtr& texture) {
  glBindTexture(GL_TEXTURE_2D, texture->GetId());
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glBindTexture(GL_TEXTURE_2D, 0);
  return format;
}

// Texture files in a temporary resource folder; the tests make their
// contexts themselves.
class TextureFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    NQ::FileSystem::AddResourcesSearchPath(folder_.Path());
    // Names given to the manager are relative to this root: "cache/a.pvr" is the file WriteTexture
    // puts at "Textures/cache/a.pvr".
    TextureManager::GetInstance().SetRootPath("Textures/");
  }
  void WriteTexture(const std::string& name, uint8_t red) {
    boost::filesystem::create_directories((folder_ / ("Textures/" + name)).parent_path());
    // The default layout is one RGBA8 pixel and alpha defaults to 255, so red 10 reads back as 10,
    // 0, 0, 255.
    folder_.WriteFile("Textures/" + name, PVRFile(PVRLayout{}, Pixels(1, red, 0, 0)));
  }

  testing_support::RestoredMounts mounts_;
  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
};

class TextureManagerTest : public TextureFilesTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    TextureFilesTest::SetUp();
  }

  // Textures held by a test body are its locals and go before this member, so they are released
  // while their context still exists.
  HiddenGLContext context_;
};

TEST_F(TextureManagerTest, LiveTexturesAreSharedAndReleasedOnesReadAgain) {
  WriteTexture("cache/a.pvr", 10);
  NQ::TexturePtr first = TextureManager::GetInstance().GetTexture("cache/a.pvr", false);
  // The flag differs from the first request, yet the live texture comes back in the format it
  // already has; the flag counts only when the file is read.
  NQ::TexturePtr second = TextureManager::GetInstance().GetTexture("cache/a.pvr", true);
  EXPECT_EQ(first, second);
  EXPECT_EQ(InternalFormat(second), GL_RGBA8);
  EXPECT_THAT(FirstPixel(first), testing::ElementsAre(10, 0, 0, 255));

  WriteTexture("cache/a.pvr", 20);
  // Both pointers must go, since either one would keep the cached texture alive and the rewritten
  // file unread.
  first.reset();
  second.reset();
  NQ::TexturePtr reread = TextureManager::GetInstance().GetTexture("cache/a.pvr", true);
  EXPECT_THAT(FirstPixel(reread), testing::ElementsAre(20, 0, 0, 255));
  EXPECT_EQ(InternalFormat(reread), GL_SRGB8_ALPHA8);
  EXPECT_TRUE(log_.Calls().empty()) << log_.Text();
}

TEST_F(TextureManagerTest, AMissingFileIsReportedAndGivesAnEmptyTexture) {
  NQ::TexturePtr texture = TextureManager::GetInstance().GetTexture("cache/missing.pvr", false);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture->GetId(), 0xFFFFFFFFu);
  EXPECT_TRUE(log_.Contains("file.Valid()")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Texture 'cache/missing.pvr' can not be found.")) << log_.Text();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  // The empty texture is cached under the missing name too, for as long as somebody holds it.
  EXPECT_EQ(TextureManager::GetInstance().GetTexture("cache/missing.pvr", false), texture);
}

// A texture belongs to the context that made its name.
using TextureContextTest = TextureFilesTest;

TEST_F(TextureContextTest, ATextureHeldAcrossContextsIsReadAgainInPlaceWhenNextAskedFor) {
  WriteTexture("context/a.pvr", 30);
  // Declared outside the block so that it outlives the first context.
  NQ::TexturePtr held;
  {
    HiddenGLContext context;
    ASSERT_TRUE(context.Valid());
    held = TextureManager::GetInstance().GetTexture("context/a.pvr", false);
    EXPECT_TRUE(held->IsOfCurrentContext());
  }
  HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  EXPECT_FALSE(held->IsOfCurrentContext());
  // The object stays the same while its GL texture is made anew, so pointers held elsewhere remain
  // usable.
  EXPECT_EQ(TextureManager::GetInstance().GetTexture("context/a.pvr", false), held);
  EXPECT_TRUE(held->IsOfCurrentContext());
  EXPECT_TRUE(glIsTexture(held->GetId()));
  EXPECT_THAT(FirstPixel(held), testing::ElementsAre(30, 0, 0, 255));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureContextTest, ATextureOfAnEarlierContextReleasedLaterLeavesTheTexturesOfTheNextAlone) {
  WriteTexture("context/b.pvr", 40);
  NQ::TexturePtr earlier;
  {
    HiddenGLContext context;
    ASSERT_TRUE(context.Valid());
    earlier = NQ::Texture::Create();
  }
  HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  // The new context hands out the earlier context's small names again.
  NQ::TexturePtr texture = TextureManager::GetInstance().GetTexture("context/b.pvr", false);
  // Its name was made in the first context and may now number a texture of the second, so deleting
  // by name alone could destroy the one just loaded.
  earlier.reset();
  EXPECT_TRUE(glIsTexture(texture->GetId()));
  EXPECT_THAT(FirstPixel(texture), testing::ElementsAre(40, 0, 0, 255));
}

}  // namespace
