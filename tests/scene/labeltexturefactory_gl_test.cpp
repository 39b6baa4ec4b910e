// Label textures on a real context: the text lands in the middle of its
// background, the cache answers by text and style, and the oldest of more
// than a hundred labels goes first.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "core.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/restoredmounts.h"

namespace {

// The two colours use different scales: the text components run up to 255, the background
// components up to 1.
const glm::vec4 kWhite(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kBlue(0.0f, 0.0f, 1.0f, 1.0f);

class LabelTextureFactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    m_archive = testing_support::MountTestDataArchive();
    ASSERT_NE(m_archive, nullptr);
    Core::LoadFontStyles();
    ASSERT_TRUE(TextEngine::GetInstance().IsInitialised());
    // The program the application gives the text engine.
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    TextEngine::GetInstance().SetShader(
        NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
    m_labels.Init();
  }
  // The text engine is a singleton, so its shader and fonts would outlast this test. GoogleTest
  // calls this before the members are destroyed, while m_context still exists.
  void TearDown() override {
    TextEngine::GetInstance().SetShader(nullptr);
    TextEngine::GetInstance().Free();
  }

  NQ::TexturePtr Label(const std::string& text, const glm::vec4& background = kBlue) {
    return m_labels.GetLabelTexture(text, kWhite, background, 0, glm::ivec2(96, 32), false);
  }

  std::unique_ptr<testing_support::ScopedMount> m_archive;
  // Members are destroyed in reverse order, so m_labels goes while the context is still there.
  // Keep it declared below the context.
  testing_support::HiddenGLContext m_context;
  LabelTextureFactory m_labels;
};

TEST_F(LabelTextureFactoryTest, TextIsDrawnCentredOnTheBackground) {
  const NQ::TexturePtr texture = Label("HI");
  const testing_support::GLPixels pixels = testing_support::GLPixels::OfTexture(texture->GetId(), 96, 32);
  // The corners keep the background.
  for (auto [x, y] : {std::pair{1, 1}, {94, 1}, {1, 30}, {94, 30}}) {
    const testing_support::Rgba corner = pixels.At(x, y);
    EXPECT_LT(corner[0], 10) << x << "," << y;
    EXPECT_GT(corner[2], 245) << x << "," << y;
  }
  // White glyph pixels in the middle band, none near the left and right edges.
  int middle = 0, edges = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 96; ++x) {
      // Red tells the two apart: white text has it at 255, the blue background at 0.
      const bool text = pixels.At(x, y)[0] > 128;
      // Columns 28 to 67 are the 40 around the centre at 48. Glyphs may also reach 16 to 27 and 68
      // to 79, which neither counter looks at.
      if (text && x >= 28 && x < 68) ++middle;
      if (text && (x < 16 || x >= 80)) ++edges;
    }
  }
  EXPECT_GT(middle, 20);
  EXPECT_EQ(edges, 0);
}

TEST_F(LabelTextureFactoryTest, SameTextAndStyleIsServedFromTheCacheAnotherStyleIsNot) {
  const NQ::TexturePtr first = Label("Which color looks better?");
  EXPECT_EQ(Label("Which color looks better?"), first);
  EXPECT_NE(Label("Which color looks better?", glm::vec4(0.05f, 0.1f, 0.125f, 1.0f)), first);
  EXPECT_NE(m_labels.GetLabelTexture("Which color looks better?", kWhite, kBlue, 0, glm::ivec2(64, 32), false), first);
  // The entries are the blue label, the one on the dark background and the 64 x 32 one. The
  // repeated request added none.
  EXPECT_EQ(m_labels.GetCachedCount(), 3u);
}

TEST_F(LabelTextureFactoryTest, TheHundredAndFirstLabelEvictsTheFirstEvenIfItWasJustAskedFor) {
  const NQ::TexturePtr first = Label("label 0");
  for (int i = 1; i <= 100; ++i) {
    Label("label " + std::to_string(i));
    // Label 99 is the hundredth, so the cache is exactly full. This hit must not renew label 0: it
    // still goes when label 100 arrives.
    if (i == 99) {
      EXPECT_EQ(Label("label 0"), first) << "still cached";
    }
  }
  EXPECT_EQ(m_labels.GetCachedCount(), LabelTextureFactory::kCapacity);
  EXPECT_NE(Label("label 0"), first) << "rendered anew";
}

TEST_F(LabelTextureFactoryTest, AZeroSizeGivesAnEmptyTextureWithoutGLErrors) {
  // Each glGetError call returns and clears one recorded error. Emptying them first means the
  // check below sees only errors raised by the zero-size request.
  while (glGetError() != GL_NO_ERROR) {
  }
  const NQ::TexturePtr empty = m_labels.GetLabelTexture("nothing", kWhite, kBlue, 0, glm::ivec2(0, 0), false);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
